#pragma once

// What assimp, the independent peer, reads from a model file, in the
// summary that ModelSummary.h makes of our reader's model, so the tests
// compare like with like.

#include "tests/model/ModelSummary.h"

#include <string>

struct aiMaterial;

// A material's text (materialText) as the format's reader would give it;
// the formats keep colours and maps under different assimp keys.
using PeerMaterialText = std::string (*)(const aiMaterial* material, bool assimpDefault);

// assimp's scene of the file, imported with these postprocess flags
// (aiProcess_Triangulate at least), every node's transform applied. Meshes
// without triangles are left out; namedMaterials leaves out assimp's own
// default material, which stands for "no material" (materialText is told
// when it is that one).
ModelSummary readWithAssimp(const std::string& path, unsigned flags, bool texcoords, PeerMaterialText materialText);
