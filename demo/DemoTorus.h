#pragma once

// The demo's torus as its shaders read it.

#include "mesh/Mesh.h"

// makeTorus(1, 3, 30, 30) with its vertex components bound where bump.vsh
// reads them (position and normal to their arrays, texture coordinates to
// unit 0, tangent to unit 1, binormal to unit 2) and uploaded to its buffers.
// Needs a current GL context with the entry points loaded. The caller owns
// the mesh.
Mesh* makeDemoTorus();
