#pragma once

// glTF 2.0 files (.gltf with external or data: buffers and images, and the
// binary .glb) through tinygltf.

#include "model/ModelLoad.h"

// Internal to the library (not installed).
namespace demokit::internal {

// The model of the file load names, from its bytes (the .gltf text or the
// .glb container), into load.model: every node, mesh, material, texture,
// sampler, skin, animation, camera and light of the file at its own index;
// each image decoded once however many textures name it; primitives that
// name the same accessors share one Mesh. False, with one message naming
// the file, when the file is damaged, needs an extension the reader lacks,
// draws no triangle or passes the decode limit.
bool readGltfModel(ModelLoad& load, const FileData& bytes, bool binary);

} // namespace demokit::internal
