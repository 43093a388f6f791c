/*
 * Derives face normals, vertex normals and tangents from positions and texture coordinates. Vertex
 * normals sum the stored face normals, and tangents take their sign from the vertex normals, so
 * when all are computed here they must run in that order.
 */
#include "mesh/TangentSpace.h"

#include <cmath>

namespace {

// A zero vector (an unused vertex, a face of zero area) stays zero instead of
// becoming not-a-number.
void normalizeOrKeepZero(vec3& v)
{
    const float length = v.length();
    if (length > 0)
        v /= length;
}

} // namespace

void computeTangentSpace(Vertex& va, const Vertex& vb, const Vertex& vc)
{
    for (int k = 0; k < 3; k++) {
        const vec3 e1(vb.pos[k] - va.pos[k], vb.tex.x - va.tex.x, vb.tex.y - va.tex.y);
        const vec3 e2(vc.pos[k] - va.pos[k], vc.tex.x - va.tex.x, vc.tex.y - va.tex.y);
        // m is the normal of the plane through the corners in (position, u, v) space, so the
        // position changes by -m.y / m.x per unit of u. With e1 = (2, 1, 0) and e2 = (0, 0, 1), m
        // is (1, -2, 0) and t[k] becomes 2.
        const vec3 m = e1 ^ e2;
        if (std::fabs(m.x) > 0.0001f) {
            va.t[k] = -m.y / m.x;
            va.b[k] = -m.z / m.x;
        } else {
            va.t[k] = 0;
            va.b[k] = 0;
        }
    }
    if (((va.t ^ va.b) & va.n) < 0)
        va.t = -va.t;
}

vec3 triangleNormal(const vec4& d1, const vec4& d2)
{
    return vec3(d1.x, d1.y, d1.z) ^ vec3(d2.x, d2.y, d2.z);
}

vec3 triangleNormal(const Vertex* vertices, const Face& face)
{
    const vec4& p0 = vertices[face.index[0]].pos;
    return triangleNormal(vertices[face.index[1]].pos - p0, vertices[face.index[2]].pos - p0);
}

void Mesh::computeTangents()
{
    for (int32_t i = 0; i < numFaces; i++) {
        const int32_t* index = faces[i].index;
        // Only the first corner is written, so where several faces start at one vertex the last of
        // them decides.
        computeTangentSpace(vertices[index[0]], vertices[index[1]], vertices[index[2]]);
    }
}

void Mesh::computeFaceNormals()
{
    if (faces == nullptr || vertices == nullptr)
        return;
    for (int32_t i = 0; i < numFaces; i++) {
        faces[i].n = triangleNormal(vertices, faces[i]);
        normalizeOrKeepZero(faces[i].n);
    }
}

void Mesh::computeVertexNormals()
{
    for (int32_t i = 0; i < numVertices; i++)
        vertices[i].n = vec3(0, 0, 0);
    // Unit face normals count equally here; unnormalised ones weigh by area.
    for (int32_t i = 0; i < numFaces; i++)
        for (int j = 0; j < 3; j++)
            vertices[faces[i].index[j]].n += faces[i].n;
    for (int32_t i = 0; i < numVertices; i++)
        normalizeOrKeepZero(vertices[i].n);
}
