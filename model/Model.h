#pragma once

// Model files: Wavefront OBJ with its MTL materials, and glTF 2.0 (.gltf and
// .glb). Every file a model names is read through openFile relative to the
// model's own directory, so a model and what it needs may live on disk, in
// a registered folder or inside a ZIP or RAR archive.

#include "mesh/SceneNode.h"

// A new node that owns the whole model: each drawable part is one Mesh
// with its own Material, linked under the returned root. The reader is
// picked by the name's extension ("obj", "gltf", "glb", in any case). Null,
// with a one-line message on standard error naming the file and what is
// wrong, when the file cannot be read as a model.
SceneNode* loadModel(const char* fileName);

// The box around every mesh of the tree in the root's space, through every
// link's position and orientation; an empty BoundingBox (min above max)
// for a tree without vertices.
BoundingBox getModelBounds(SceneNode* root);
