#pragma once

// Wavefront OBJ models with their MTL material libraries.

#include "model/ModelLoad.h"

// Internal to the library (not installed).
namespace demokit::internal {

// The model of the file load names, read from bytes, into load.model: one
// mesh and one node per object, one primitive per material the object
// uses, in the order the file first uses them, each material and each
// image once. False, with one message naming the file, when it holds no
// face that can be drawn or passes the decode limit.
bool readObjModel(ModelLoad& load, const FileData& bytes);

} // namespace demokit::internal
