#pragma once

// The demo's torus as its shaders read it.

#include "mesh/Mesh.h"

// Binds the mesh's vertex components where bump.vsh reads them (position
// and normal to their arrays, texture coordinates to unit 0, tangent to unit
// 1, binormal to unit 2) and uploads it to its buffers; without a current
// GL context the buffers are not made, as Mesh::createBuffers says.
void prepareForBumpShader(Mesh& mesh);

// makeTorus(1, 3, 30, 30) prepared for the bump shaders. The caller owns the
// mesh.
Mesh* makeDemoTorus();
