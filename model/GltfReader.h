#pragma once

// glTF 2.0 models, .gltf (JSON with its buffers and images beside it or in
// data: URIs) and .glb (the binary container).

#include "files/FileData.h"
#include "mesh/SceneNode.h"

#include <string>

// The model in file, read under fileName (whose directory the buffers and
// images are looked up in); binary for the .glb container. Null, with a
// one-line message naming fileName, when it cannot be read.
SceneNode* readGltfModel(FileData* file, const std::string& fileName, bool binary);
