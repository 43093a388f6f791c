#pragma once

// Wavefront OBJ models with their MTL material libraries.

#include "files/FileData.h"
#include "mesh/SceneNode.h"

#include <string>

// The model in file, read under fileName (whose directory the material
// libraries and their images are looked up in): one mesh per material per
// object, each linked under the returned root in the order the file
// defines them. Null, with a one-line message naming fileName, when it
// holds no triangle or a part cannot make a sound mesh.
SceneNode* readObjModel(FileData* file, const std::string& fileName);
