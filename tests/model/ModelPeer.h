#pragma once

// What assimp, the independent peer, reads from a model file, and the same
// summary of a model loaded by loadModel, so the tests compare like with
// like: triangles, the positions their corners take in the root's space,
// the bounding box and each material's colour and texture file names.

#include "mesh/SceneNode.h"

#include <array>
#include <map>
#include <set>
#include <string>

struct MaterialSummary {
    std::array<float, 4> color{};
    // File names alone (no directory), empty for no map.
    std::string diffuse, normal, specular;
    bool operator==(const MaterialSummary& b) const
    {
        return color == b.color && diffuse == b.diffuse && normal == b.normal && specular == b.specular;
    }
};

struct ModelSummary {
    bool loaded = false;
    size_t triangles = 0;
    // Corner positions rounded to 1/1000.
    std::set<std::array<long, 3>> positions;
    std::array<float, 3> min{}, max{};
    // By material name; colours rounded to 1/1000.
    std::map<std::string, MaterialSummary> materials;
};

// assimp with aiProcess_Triangulate | aiProcess_JoinIdenticalVertices.
// Materials no mesh uses are left out, and so is assimp's own default
// material, which stands for "no material".
ModelSummary readWithAssimp(const std::string& path);

// The same from a loaded model (not deleted); materials without a name are
// left out like assimp's default.
ModelSummary summarize(SceneNode* root);

std::ostream& operator<<(std::ostream& out, const MaterialSummary& m);
