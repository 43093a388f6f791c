#pragma once

// Small hand-made meshes for the mesh tests: every field defined.

#include "mesh/Mesh.h"

#include <gtest/gtest.h>

#include <vector>

Face plainFace(int32_t a, int32_t b, int32_t c);

// A mesh copied from the two lists.
Mesh* meshOf(std::vector<Vertex> vertices, std::vector<Face> faces);

// The orientation rule: a face's normal points to the side of the normal of
// its first vertex.
bool facesOutward(const Mesh& mesh, int32_t face);

// Every position, texture coordinate, vertex normal, tangent, binormal and
// face normal of the mesh is a finite number; the failure names the first
// that is not.
testing::AssertionResult allFinite(const Mesh& mesh);
