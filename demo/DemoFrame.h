#pragma once

// What the demo draws in one frame, shared by its GLUT callbacks and the
// frame-rate benchmark. Without a current GL context both functions do
// nothing and say so once through the message sink.

#include "glsl/ShaderProgram.h"
#include "math/Vector.h"
#include "mesh/Mesh.h"

#include <GL/gl.h>

// Hands the eye and light positions (world coordinates, w = 1) to the
// program; it is bound for the calls and unbound afterwards.
void setLightUniforms(ShaderProgram& program, const vec3& eye, const vec3& light);

// Clears the window, draws the white light marker with the fixed-function
// pipeline, then the torus turned by rot (degrees about x, y and z, in that
// order) with the texture array on unit 0 and the program bound. The caller
// swaps the buffers.
void drawDemoFrame(ShaderProgram& program, GLuint arrayTexture, Mesh& torus, const vec3& light, const vec3& rot);
