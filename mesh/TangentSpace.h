#pragma once

// Face normals, vertex normals and per-vertex tangent space. The Mesh
// operations computeTangents, computeFaceNormals and computeVertexNormals
// live in TangentSpace.cpp beside these helpers.

#include "mesh/Mesh.h"

// Writes va's tangent t (along the first texture coordinate) and binormal b
// (along the second) from the triangle va, vb, vc by the plane-equation
// method. Reads va.n for the handedness: t is flipped when (t ^ b) & n < 0.
// Neither vector is normalised.
void computeTangentSpace(Vertex& va, const Vertex& vb, const Vertex& vc);

// Cross product of the x, y, z parts of two position differences, not
// normalised: its length is twice the area of the triangle they span.
vec3 triangleNormal(const vec4& d1, const vec4& d2);

// Unnormalised normal of a face in index order.
vec3 triangleNormal(const Vertex* vertices, const Face& face);
