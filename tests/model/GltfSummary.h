#pragma once

// A loaded model reduced to what two readers of one file can be compared
// by: the triangle count, every triangle corner in the root's space (with
// its texture coordinate), each mesh's material (colour and map file
// names) and the box around the corners. Sets, so the order of meshes and
// vertices does not matter.

#include "mesh/SceneNode.h"

#include <initializer_list>
#include <set>
#include <string>

struct GltfSummary {
    size_t triangles = 0;
    std::multiset<std::string> corners;
    std::multiset<std::string> materials;
    BoundingBox box;
};

// Numbers rounded to 1/1000, as text.
std::string rounded(std::initializer_list<float> values);

// Every link applied as GL applies it (getHomMatrix). A map is named by
// its file name, or "*" for an image the model carries itself.
GltfSummary summarizeGltf(const SceneNode* root, bool texcoords);

// One item a line, for failure messages.
std::string describe(const std::multiset<std::string>& items);
