#pragma once

// A model reduced to what two readers of one file can be compared by (ours
// and assimp, the independent peer, or ours from disk and from an
// archive): the triangle count, every triangle corner in the root's space
// (with its texture coordinate when asked), each mesh's material (colour
// and map file names) and the box around the corners. Sets, so the order
// of meshes and vertices does not matter. ModelPeer.h gives assimp's side.

#include "mesh/SceneNode.h"

#include <array>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

struct ModelSummary {
    bool loaded = false;
    size_t triangles = 0;
    std::multiset<std::string> corners;
    // One a mesh, by materialText.
    std::multiset<std::string> materials;
    // The same by material name, once each; materials without a name are
    // left out.
    std::map<std::string, std::string> namedMaterials;
    BoundingBox box;
};

// Numbers rounded to 1/1000, as text.
std::string rounded(std::initializer_list<float> values);

// A corner's text: its position, and its texture coordinate when asked.
std::string cornerText(float x, float y, float z, float u, float v, bool texcoords);

// A material's text: its colour (R, G, B, alpha), then the file names
// (no folder) of its diffuse, normal and specular maps, empty for none.
std::string materialText(const std::array<float, 4>& color, const std::string& diffuse, const std::string& normal,
                         const std::string& specular);

// A loaded model (null: not loaded), every link applied as GL applies it
// (getHomMatrix). A map is named by its file name, or "*" for an image the
// model carries itself.
ModelSummary summarizeModel(const SceneNode* root, bool texcoords);

// One triangle corner in the root's space: position, unit normal (zero
// for a mesh without normals) and texture coordinate.
struct WorldCorner {
    vec3 position;
    vec3 normal;
    vec2 tex;
};

// Every triangle of a loaded model, its corners in the root's space as
// summarizeModel places them, unrounded; normals go through the inverse
// transpose of each placement.
std::vector<std::array<WorldCorner, 3>> worldTriangles(const SceneNode* root);

// Each item once.
std::set<std::string> distinct(const std::multiset<std::string>& items);

// One item a line, for failure messages.
std::string describe(const std::multiset<std::string>& items);
