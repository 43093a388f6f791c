#include "mesh/ShapeGenerators.h"

#include "mesh/TangentSpace.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// 2 pi rounded to single precision.
const float fullTurn = 6.2831855f;

// Every count a Mesh keeps is 32-bit, its edge table included (three per
// face).
bool countsFit(int64_t vertexCount, int64_t faceCount)
{
    return vertexCount <= INT32_MAX && faceCount <= INT32_MAX / 3;
}

// Fewer than three columns close around into faces without area, or into
// pairs of faces that cover each other back to back.
bool gridFits(int32_t rows, int32_t columns)
{
    if (rows < 1 || columns < 3)
        return false;
    const int64_t vertexCount = static_cast<int64_t>(rows) * columns;
    return countsFit(vertexCount, 2 * vertexCount);
}

void setFace(Face& face, const Vertex* vertices, int32_t i0, int32_t i1, int32_t i2)
{
    face.index[0] = i0;
    face.index[1] = i1;
    face.index[2] = i2;
    face.n = triangleNormal(vertices, face);
}

bool finite(const vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Fit to be drawn, lit and bump-mapped: every position, texture coordinate,
// normal and tangent frame a finite number, and every vertex of a face a
// normal. Not-a-number or infinite arguments, a repeated path point, up along
// the path, a half length of 0 or a negative power give numbers that are not
// finite; a vertex whose faces all lack area (a profile without size, on the
// axis or repeated at its start) gets no normal.
bool sound(const Mesh& mesh)
{
    for (int32_t i = 0; i < mesh.numVertices; i++) {
        const Vertex& v = mesh.vertices[i];
        if (!finite(vec3(v.pos.x, v.pos.y, v.pos.z)) || !std::isfinite(v.pos.w) ||
            !std::isfinite(v.tex.x) || !std::isfinite(v.tex.y) || !finite(v.n) || !finite(v.t) || !finite(v.b))
            return false;
    }
    for (int32_t f = 0; f < mesh.numFaces; f++) {
        const Face& face = mesh.faces[f];
        if (!finite(face.n))
            return false;
        for (int32_t index : face.index) {
            const vec3& n = mesh.vertices[index].n;
            if (n.x == 0 && n.y == 0 && n.z == 0)
                return false;
        }
    }
    return true;
}

// The mesh, or null (and the mesh deleted) when it is not sound.
Mesh* keepIfSound(Mesh* mesh)
{
    if (sound(*mesh))
        return mesh;
    delete mesh;
    return nullptr;
}

// Faces of the shared grid (two per cell, the last column joining column 0),
// then the mesh with its vertex normals and tangents. The tangents' handedness
// test reads the vertex normals, so those come first, from the generator's
// own (area-weighted) face normals. The vertices come from makeVertex, so
// those that are no face's first corner, which computeTangents leaves alone,
// keep a defined zero tangent and binormal.
Mesh* finishGridMesh(Vertex* vertices, int32_t rows, int32_t columns)
{
    const int32_t numFaces = 2 * (rows - 1) * columns;
    Face* faces = new Face[numFaces];
    Face* face = faces;
    for (int32_t i = 0; i + 1 < rows; i++) {
        for (int32_t j = 0; j < columns; j++) {
            const int32_t next = (j + 1) % columns;
            const int32_t row = columns * i;
            const int32_t nextRow = columns * (i + 1);
            setFace(*face++, vertices, row + j, nextRow + next, nextRow + j);
            setFace(*face++, vertices, row + j, row + next, nextRow + next);
        }
    }
    Mesh* mesh = new Mesh("mesh", vertices, rows * columns, faces, numFaces, false);
    mesh->computeVertexNormals();
    mesh->computeTangents();
    return keepIfSound(mesh);
}

bool facesOutward(const Vertex* vertices, const Face& face)
{
    return (face.n & vertices[face.index[0]].n) > 0;
}

} // namespace

Mesh* makeTorus(float tubeRadius, float ringRadius, int32_t rings, int32_t sides)
{
    // Written to refuse not-a-number too.
    if (!(tubeRadius > 0 && tubeRadius < ringRadius) || !std::isfinite(ringRadius) || rings < 3 || sides < 3)
        return nullptr;
    const int64_t vertexCount = (static_cast<int64_t>(rings) + 1) * (static_cast<int64_t>(sides) + 1);
    const int64_t faceCount = 2 * static_cast<int64_t>(rings) * sides;
    if (!countsFit(vertexCount, faceCount))
        return nullptr;
    const int32_t e = sides + 1;

    const float dPhi = fullTurn / rings;
    const float dPsi = fullTurn / sides;
    const float dTexRing = 1.0f / rings;
    const float dTexSide = 1.0f / sides;

    std::unique_ptr<Vertex[]> vertices(new Vertex[vertexCount]);
    for (int32_t i = 0; i <= rings; i++) {
        const float phi = i * dPhi;
        const float cphi = std::cos(phi);
        const float sphi = std::sin(phi);
        for (int32_t j = 0; j <= sides; j++) {
            const float psi = j * dPsi;
            const float cpsi = std::cos(psi);
            const float spsi = std::sin(psi);
            const float rho = tubeRadius * cpsi + ringRadius;
            Vertex& v = vertices[i * e + j];
            v.pos = vec4(cphi * rho, -sphi * rho, tubeRadius * spsi, 1);
            v.tex = vec2(j * dTexSide, i * dTexRing);
            v.color = vec4(1, 1, 1, 1);
            const float tx = -sphi * rho;
            const float ty = -cphi * rho;
            // Squaring would overflow for radii that the faces still fit.
            const float length = std::hypot(tx, ty);
            v.t = vec3(tx / length, ty / length, 0);
            v.n = vec3(cphi * cpsi, -sphi * cpsi, spsi);
            v.b = v.n ^ v.t;
        }
    }

    std::unique_ptr<Face[]> faces(new Face[faceCount]);
    int32_t k = 0;
    for (int32_t i = 0; i < rings; i++) {
        for (int32_t j = 0; j < sides; j++, k += 2) {
            setFace(faces[k], vertices.get(), e * i + j, e * (i + 1) + j + 1, e * (i + 1) + j);
            setFace(faces[k + 1], vertices.get(), e * i + j, e * i + j + 1, e * (i + 1) + j + 1);
            if (!facesOutward(vertices.get(), faces[k]) || !facesOutward(vertices.get(), faces[k + 1]))
                return nullptr;
        }
    }
    return keepIfSound(new Mesh("torus", vertices.release(), static_cast<int32_t>(vertexCount), faces.release(),
                                static_cast<int32_t>(faceCount), false));
}

Mesh* makeSpindle(float radius, float halfLength, int32_t slices, int32_t segments, float power)
{
    if (!gridFits(slices, segments))
        return nullptr;
    Vertex* vertices = new Vertex[static_cast<size_t>(slices) * segments];
    for (int32_t i = 0; i < slices; i++) {
        const float x0 = halfLength * 2 * i / slices;
        const float q = 1 - std::fabs(1 - x0 / halfLength);
        const float rad = std::pow(q, power) * radius;
        for (int32_t j = 0; j < segments; j++) {
            const float angle = j * fullTurn / segments;
            vertices[i * segments + j] =
                makeVertex(vec3(x0 - halfLength, rad * std::cos(angle), rad * std::sin(angle)),
                           vec2(static_cast<float>(i) / slices, static_cast<float>(j) / segments));
        }
    }
    return finishGridMesh(vertices, slices, segments);
}

Mesh* makeLathe(const vec2* profile, const float* texS, int32_t count, int32_t segments)
{
    if (!gridFits(count, segments))
        return nullptr;
    Vertex* vertices = new Vertex[static_cast<size_t>(count) * segments];
    for (int32_t i = 0; i < count; i++) {
        for (int32_t j = 0; j < segments; j++) {
            const float angle = j * fullTurn / segments;
            vertices[i * segments + j] =
                makeVertex(vec3(profile[i].x, profile[i].y * std::cos(angle), profile[i].y * std::sin(angle)),
                           vec2(texS[i], static_cast<float>(j) / segments));
        }
    }
    return finishGridMesh(vertices, count, segments);
}

Mesh* makeSweep(const vec3* path, int32_t pathCount, const vec2* profile, int32_t profileCount,
                const vec2& center, const vec3& up)
{
    if (pathCount < 2 || !gridFits(pathCount, profileCount))
        return nullptr;
    Vertex* vertices = new Vertex[static_cast<size_t>(pathCount) * profileCount];
    vec3 dir;
    for (int32_t i = 0; i < pathCount; i++) {
        // The last point keeps the direction that led to it.
        if (i + 1 < pathCount) {
            dir = path[i + 1] - path[i];
            dir.normalize();
        }
        vec3 side = up - dir * (dir & up);
        side.normalize();
        const vec3 third = dir ^ side;
        for (int32_t j = 0; j < profileCount; j++) {
            const vec3 g(profile[j].x - center.x, profile[j].y - center.y, 0);
            const vec3 m(g & dir, g & side, g & third);
            vertices[i * profileCount + j] =
                makeVertex(path[i] + m,
                           vec2(static_cast<float>(i) / pathCount, static_cast<float>(j) / profileCount));
        }
    }
    return finishGridMesh(vertices, pathCount, profileCount);
}

std::unique_ptr<Mesh> makeUniqueTorus(float tubeRadius, float ringRadius, int32_t rings, int32_t sides)
{
    return std::unique_ptr<Mesh>(makeTorus(tubeRadius, ringRadius, rings, sides));
}

std::unique_ptr<Mesh> makeUniqueSpindle(float radius, float halfLength, int32_t slices, int32_t segments,
                                        float power)
{
    return std::unique_ptr<Mesh>(makeSpindle(radius, halfLength, slices, segments, power));
}

std::unique_ptr<Mesh> makeUniqueLathe(const vec2* profile, const float* texS, int32_t count, int32_t segments)
{
    return std::unique_ptr<Mesh>(makeLathe(profile, texS, count, segments));
}

std::unique_ptr<Mesh> makeUniqueSweep(const vec3* path, int32_t pathCount, const vec2* profile,
                                      int32_t profileCount, const vec2& center, const vec3& up)
{
    return std::unique_ptr<Mesh>(makeSweep(path, pathCount, profile, profileCount, center, up));
}

Vertex* splitTexCoords(const Vertex* vertices, int32_t& outCount, Face* faces, const Face* texFaces,
                       int32_t numFaces, const vec2* texCoords, int32_t numVertices)
{
    outCount = 0;
    // Every corner may need a record of its own beyond the source vertices,
    // and the array grows by numVertices records at a time.
    if (numVertices < 0 || numFaces < 0 ||
        2 * static_cast<int64_t>(numVertices) + 3 * static_cast<int64_t>(numFaces) > INT32_MAX)
        return nullptr;
    for (int32_t f = 0; f < numFaces; f++)
        for (int k = 0; k < 3; k++)
            if (faces[f].index[k] < 0 || faces[f].index[k] >= numVertices)
                return nullptr;

    int32_t capacity = 2 * numVertices;
    Vertex* result = new Vertex[capacity];
    // Slots below numVertices mirror the source vertices; a slot no face uses
    // keeps its source record as it is.
    std::copy(vertices, vertices + numVertices, result);
    std::vector<bool> used(numVertices, false);
    int32_t next = numVertices;
    const vec4 white(1, 1, 1, 1);
    for (int32_t f = 0; f < numFaces; f++) {
        for (int k = 0; k < 3; k++) {
            const int32_t v = faces[f].index[k];
            const vec2& tex = texCoords[texFaces[f].index[k]];
            if (!used[v]) {
                used[v] = true;
                result[v].tex = tex;
                result[v].color = white;
            } else if (result[v].tex != tex) {
                if (next == capacity)
                    growVertexArray(result, next, capacity, numVertices);
                result[next] = vertices[v];
                result[next].tex = tex;
                result[next].color = white;
                faces[f].index[k] = next;
                next++;
            }
        }
    }
    outCount = next;
    return result;
}

bool growVertexArray(Vertex*& array, int32_t used, int32_t& capacity, int32_t step)
{
    Vertex* grown = new Vertex[static_cast<size_t>(capacity) + step];
    std::copy(array, array + used, grown);
    delete[] array;
    array = grown;
    capacity += step;
    return true;
}
