#pragma once

// glTF 2.0 files (.gltf with external or data: buffers and images, and the
// binary .glb) through tinygltf. The file is read and checked in full
// before a single GL object exists (readGltf); building the scene from that
// (readGltfModel) only makes meshes, materials and links of data already
// known to be sound.

#include "files/FileData.h"
#include "math/Matrix.h"
#include "mesh/SceneNode.h"
#include "model/ModelPart.h"
#include "texture/Texture.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

// One glTF node: its placement relative to its parent (rotation times scale
// in orientation), the parts of its mesh and its child nodes.
struct GltfNode {
    std::string name;
    vec3 position = vec3(0, 0, 0);
    mat3 orientation = mat3(1);
    std::vector<int> parts;    // into GltfScene::parts
    std::vector<int> children; // into GltfScene::nodes
};

struct GltfScene {
    // One part per drawable primitive of every mesh the scene uses; a mesh
    // placed by several nodes is listed once and copied for each.
    std::vector<ModelPart> parts;
    // Per part and map slot (diffuse, normal, third): the image the file
    // carries itself (a GLB buffer view or a data: URI) as a number into
    // images, or -1. Maps in files outside stay names in the part's material.
    std::vector<std::array<int, 3>> embeddedMaps;
    // Embedded images decoded from memory by the framework's decoders, by
    // the file's image number; null for images kept as names or not decoded.
    std::vector<std::unique_ptr<Texture>> images;
    std::vector<GltfNode> nodes;
    std::vector<int> roots; // nodes of the scene drawn
};

// Reads and checks the whole file; false with a one-line message naming
// fileName on standard error when the file is damaged or needs what the
// reader lacks. file holds the .gltf text or the .glb bytes (binary).
bool readGltf(FileData* file, const std::string& fileName, bool binary, GltfScene& scene);

// The model of the file: a root node linking every node of the scene, each
// part a Mesh from finishModelPart. Null, with the message, as readGltf.
SceneNode* readGltfModel(FileData* file, const std::string& fileName, bool binary);
