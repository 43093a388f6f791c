#include "mesh/TexCoordFrame.h"

#include <cmath>

namespace {

vec3 position(const Vertex& v)
{
    return vec3(v.pos.x, v.pos.y, v.pos.z);
}

// Any unit vector perpendicular to n: n crossed with the axis it leans on
// least.
vec3 perpendicular(const vec3& n)
{
    const vec3 ax(std::fabs(n.x), std::fabs(n.y), std::fabs(n.z));
    const vec3 axis = ax.x <= ax.y && ax.x <= ax.z ? vec3(1, 0, 0) : ax.y <= ax.z ? vec3(0, 1, 0) : vec3(0, 0, 1);
    vec3 p = n ^ axis;
    const float length = p.length();
    return length > 0 ? p * (1 / length) : vec3(1, 0, 0);
}

} // namespace

void alignFrameWithTexCoords(Mesh& mesh)
{
    if (mesh.vertices == nullptr || mesh.numVertices <= 0)
        return;
    // Per vertex, the sums of the surface's derivatives dp/du and dp/dv over
    // its faces, gathered in t and b themselves, which are rewritten from
    // them below. A face whose texture runs backwards across the whole map
    // (where a closed grid joins its last column to its first) has small
    // derivatives, so the ordinary faces beside it set the direction.
    for (int32_t i = 0; i < mesh.numVertices; i++) {
        mesh.vertices[i].t = vec3(0, 0, 0);
        mesh.vertices[i].b = vec3(0, 0, 0);
    }
    for (int32_t f = 0; f < mesh.numFaces; f++) {
        const int32_t* index = mesh.faces[f].index;
        bool inside = true;
        for (int k = 0; k < 3; k++)
            inside = inside && index[k] >= 0 && index[k] < mesh.numVertices;
        if (!inside)
            continue;
        Vertex& a = mesh.vertices[index[0]];
        Vertex& b = mesh.vertices[index[1]];
        Vertex& c = mesh.vertices[index[2]];
        const vec3 e1 = position(b) - position(a), e2 = position(c) - position(a);
        const float du1 = b.tex.x - a.tex.x, dv1 = b.tex.y - a.tex.y;
        const float du2 = c.tex.x - a.tex.x, dv2 = c.tex.y - a.tex.y;
        const float det = du1 * dv2 - du2 * dv1;
        const float r = 1 / det;
        if (det == 0 || !std::isfinite(r))
            continue;
        const vec3 u = (e1 * dv2 - e2 * dv1) * r;
        const vec3 v = (e2 * du1 - e1 * du2) * r;
        if (!std::isfinite(u.lengthSq()) || !std::isfinite(v.lengthSq()))
            continue;
        for (Vertex* corner : { &a, &b, &c }) {
            corner->t += u;
            corner->b += v;
        }
    }
    for (int32_t i = 0; i < mesh.numVertices; i++) {
        Vertex& vertex = mesh.vertices[i];
        vec3 n = vertex.n;
        const float nLength = n.length();
        n = nLength > 0 ? n * (1 / nLength) : vec3(0, 0, 1);
        const vec3 u = vertex.t;
        vec3 t = u - n * (u & n);
        const float tLength = t.length();
        t = tLength > 1e-20f && std::isfinite(tLength) ? t * (1 / tLength) : perpendicular(n);
        const vec3 b = n ^ t;
        vertex.b = (b & vertex.b) < 0 ? -b : b;
        vertex.t = t;
    }
}
