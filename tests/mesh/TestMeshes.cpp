#include "TestMeshes.h"

#include "mesh/TangentSpace.h"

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
    return (triangleNormal(mesh.vertices, f) & mesh.vertices[f.index[0]].n) > 0;
}
