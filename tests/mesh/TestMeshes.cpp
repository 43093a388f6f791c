/*
 * Builds faces and heap-allocated meshes from plain lists, and checks finished meshes for
 * orientation and for NaN or infinite values. The caller owns the mesh that meshOf returns.
 */
#include "TestMeshes.h"

#include "mesh/TangentSpace.h"

#include <cmath>

Face plainFace(int32_t a, int32_t b, int32_t c)
{
    Face f;
    f.index[0] = a;
    f.index[1] = b;
    f.index[2] = c;
    f.n = vec3(0, 0, 0);
    return f;
}

Mesh* meshOf(std::vector<Vertex> vertices, std::vector<Face> faces)
{
    return new Mesh("test", vertices.data(), static_cast<int32_t>(vertices.size()),
                    faces.data(), static_cast<int32_t>(faces.size()), true);
}

bool facesOutward(const Mesh& mesh, int32_t face)
{
    const Face& f = mesh.faces[face];
    // & is the dot product. The normal is worked out from the corner positions, not read from f.n,
    // and a zero-area face fails because 0 > 0 is false.
    return (triangleNormal(mesh.vertices, f) & mesh.vertices[f.index[0]].n) > 0;
}

namespace {

// Reads count floats in a row from values, so callers pass the address of a vector's first
// component and rely on the others following it without a gap.
bool finite(const float* values, int count)
{
    for (int k = 0; k < count; k++)
        if (!std::isfinite(values[k]))
            return false;
    return true;
}

} // namespace

testing::AssertionResult allFinite(const Mesh& mesh)
{
    for (int32_t i = 0; i < mesh.numVertices; i++) {
        const Vertex& v = mesh.vertices[i];
        const struct {
            const char* what;
            const float* values;
            int count;
        } parts[] = {
            { "position", &v.pos.x, 4 }, { "texture coordinate", &v.tex.x, 2 }, { "normal", &v.n.x, 3 },
            { "tangent", &v.t.x, 3 },    { "binormal", &v.b.x, 3 },
        };
        for (const auto& part : parts)
            if (!finite(part.values, part.count))
                return testing::AssertionFailure() << "vertex " << i << " has a " << part.what << " that is not finite";
    }
    for (int32_t f = 0; f < mesh.numFaces; f++)
        if (!finite(&mesh.faces[f].n.x, 3))
            return testing::AssertionFailure() << "face " << f << " has a normal that is not finite";
    return testing::AssertionSuccess();
}
