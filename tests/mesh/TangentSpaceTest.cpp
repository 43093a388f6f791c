// Tangent space by the plane-equation method, face and vertex normals.

#include "TestMeshes.h"

#include "mesh/TangentSpace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

void expectNear(const vec3& actual, const vec3& expected, const char* what, float tolerance = 1e-6f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

bool isNan(const vec3& v)
{
    return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z);
}

} // namespace

TEST(TangentSpace, TrianglesOfThePlaneEquation)
{
    struct Case {
        const char* what;
        vec3 pb, pc;     // pa is the origin
        vec2 ta, tb, tc;
        vec3 n;
        vec3 t, b;
    };
    const Case cases[] = {
        { "unit triangle", vec3(1, 0, 0), vec3(0, 1, 0), vec2(0, 0), vec2(1, 0), vec2(0, 1), vec3(0, 0, 1),
          vec3(1, 0, 0), vec3(0, 1, 0) },
        { "normal below flips t only", vec3(1, 0, 0), vec3(0, 1, 0), vec2(0, 0), vec2(1, 0), vec2(0, 1),
          vec3(0, 0, -1), vec3(-1, 0, 0), vec3(0, 1, 0) },
        { "equal texture coordinates", vec3(1, 0, 0), vec3(0, 1, 0), vec2(0.5f, 0.5f), vec2(0.5f, 0.5f),
          vec2(0.5f, 0.5f), vec3(0, 0, 1), vec3(0, 0, 0), vec3(0, 0, 0) },
        // Positions per texture unit: twice the size gives twice the length.
        { "not normalised", vec3(2, 0, 0), vec3(0, 2, 0), vec2(0, 0), vec2(1, 0), vec2(0, 1), vec3(0, 0, 1),
          vec3(2, 0, 0), vec3(0, 2, 0) },
        // |m.x| = 0.0001 exactly is not above the threshold: zeros.
        { "at the threshold", vec3(1, 0, 0), vec3(0, 1, 0), vec2(0, 0), vec2(0.0001f, 0), vec2(0, 1),
          vec3(0, 0, 1), vec3(0, 0, 0), vec3(0, 0, 0) },
        { "just above it", vec3(1, 0, 0), vec3(0, 1, 0), vec2(0, 0), vec2(0.0002f, 0), vec2(0, 1),
          vec3(0, 0, 1), vec3(5000, 0, 0), vec3(0, 1, 0) },
    };
    for (const Case& c : cases) {
        Vertex va = makeVertex(vec3(0, 0, 0), c.ta);
        const Vertex vb = makeVertex(c.pb, c.tb);
        const Vertex vc = makeVertex(c.pc, c.tc);
        va.n = c.n;
        computeTangentSpace(va, vb, vc);
        expectNear(va.t, c.t, c.what, 1e-6f * c.t.length() + 1e-6f);
        expectNear(va.b, c.b, c.what);
        expectNear(va.n, c.n, c.what, 0);
    }
}

TEST(TangentSpace, ComputeTangentsWritesOnlyFirstVertices)
{
    std::vector<Vertex> vertices = {
        makeVertex(vec3(0, 0, 0), vec2(0, 0)),
        makeVertex(vec3(1, 0, 0), vec2(1, 0)),
        makeVertex(vec3(0, 1, 0), vec2(0, 1)),
        makeVertex(vec3(1, 1, 0), vec2(1, 1)),
    };
    for (Vertex& v : vertices) {
        v.n = vec3(0, 0, 1);
        v.t = vec3(9, 9, 9);
        v.b = vec3(9, 9, 9);
    }
    // Vertex 0 is first in two faces, whose mappings differ: the second
    // one's result stays.
    vertices[3].tex = vec2(0.5f, 2);
    std::unique_ptr<Mesh> mesh(meshOf(vertices, { plainFace(0, 1, 2), plainFace(3, 2, 1), plainFace(0, 2, 3) }));
    mesh->computeTangents();

    Vertex last = vertices[0];
    computeTangentSpace(last, vertices[2], vertices[3]);
    expectNear(mesh->vertices[0].t, last.t, "vertex 0 t from its last face");
    expectNear(mesh->vertices[0].b, last.b, "vertex 0 b from its last face");
    EXPECT_GT((mesh->vertices[0].t - vec3(1, 0, 0)).length(), 0.5f);
    expectNear(mesh->vertices[1].t, vec3(9, 9, 9), "vertex 1 keeps t", 0);
    expectNear(mesh->vertices[2].b, vec3(9, 9, 9), "vertex 2 keeps b", 0);
    EXPECT_NE(mesh->vertices[3].t.x, 9);
}

TEST(TangentSpace, CoplanarFacesOfDifferentSizesGiveThePlaneNormal)
{
    // Two triangles in the plane x + y + z = 1 sharing vertex 0, one a
    // hundred times the other's area.
    const vec3 p0(1, 0, 0);
    const vec3 u = vec3(-1, 1, 0) * 0.1f;
    const vec3 w = vec3(-1, 0, 1) * 0.1f;
    std::unique_ptr<Mesh> mesh(meshOf({ makeVertex(p0), makeVertex(p0 + u), makeVertex(p0 + w),
                                        makeVertex(p0 - u * 10), makeVertex(p0 - w * 10) },
                                      { plainFace(0, 1, 2), plainFace(0, 3, 4) }));
    const float third = 1 / std::sqrt(3.0f);
    const vec3 planeNormal(third, third, third);

    // The generators' unnormalised normals, which weigh faces by area.
    for (int32_t f = 0; f < mesh->numFaces; f++)
        mesh->faces[f].n = triangleNormal(mesh->vertices, mesh->faces[f]);
    mesh->computeVertexNormals();
    expectNear(mesh->vertices[0].n, planeNormal, "from area-weighted face normals");

    mesh->computeFaceNormals();
    expectNear(mesh->faces[1].n, planeNormal, "unit face normal");
    mesh->computeVertexNormals();
    expectNear(mesh->vertices[0].n, planeNormal, "from unit face normals");
}

TEST(TangentSpace, UnusedVerticesAndZeroAreaFacesKeepZeroNormals)
{
    // Face 1 is a line: zero area. Vertex 3 only lies on it, vertex 5 on no
    // face at all.
    std::unique_ptr<Mesh> mesh(meshOf({ makeVertex(vec3(0, 0, 0)), makeVertex(vec3(1, 0, 0)),
                                        makeVertex(vec3(0, 1, 0)), makeVertex(vec3(2, 0, 0)),
                                        makeVertex(vec3(3, 0, 0)), makeVertex(vec3(5, 5, 5)) },
                                      { plainFace(0, 1, 2), plainFace(1, 3, 4) }));
    mesh->computeFaceNormals();
    expectNear(mesh->faces[0].n, vec3(0, 0, 1), "face 0");
    EXPECT_FALSE(isNan(mesh->faces[1].n));
    expectNear(mesh->faces[1].n, vec3(0, 0, 0), "zero-area face", 0);

    mesh->computeVertexNormals();
    expectNear(mesh->vertices[1].n, vec3(0, 0, 1), "vertex on both faces");
    expectNear(mesh->vertices[3].n, vec3(0, 0, 0), "vertex of the zero-area face only", 0);
    expectNear(mesh->vertices[5].n, vec3(0, 0, 0), "unused vertex", 0);
}

TEST(TangentSpace, FaceNormalsOfATetrahedronAreItsUnitOutwardNormals)
{
    // Corners at the origin and on the three axes, faces wound to face out;
    // face 3 is a line, whose normal stays zero.
    std::unique_ptr<Mesh> mesh(meshOf({ makeVertex(vec3(0, 0, 0)), makeVertex(vec3(2, 0, 0)),
                                        makeVertex(vec3(0, 3, 0)), makeVertex(vec3(0, 0, 4)),
                                        makeVertex(vec3(4, 0, 0)) },
                                      { plainFace(0, 2, 1), plainFace(0, 1, 3), plainFace(0, 3, 2),
                                        plainFace(1, 2, 3), plainFace(0, 1, 4) }));
    for (Face* face = mesh->faces; face != mesh->faces + mesh->numFaces; ++face)
        face->n = vec3(7, 7, 7);
    mesh->computeFaceNormals();
    // The slanted face 2x/2 + y/3 + z/4 = 1 has the normal (6, 4, 3) / sqrt(61).
    const float r = 1 / std::sqrt(61.0f);
    const vec3 expected[] = { vec3(0, 0, -1), vec3(0, -1, 0), vec3(-1, 0, 0), vec3(6 * r, 4 * r, 3 * r),
                              vec3(0, 0, 0) };
    for (int32_t f = 0; f < mesh->numFaces; f++)
        expectNear(mesh->faces[f].n, expected[f], ("face " + std::to_string(f)).c_str());
    // Vertex normals are not the face normals' business.
    expectNear(mesh->vertices[3].n, vec3(0, 0, 0), "vertex normal", 0);
}

TEST(TangentSpace, FaceNormalsWithoutAFaceOrVertexArrayChangeNothing)
{
    // Meshes whose caller took an array away and left its count: the call
    // must neither read through the missing array nor write anything.
    std::unique_ptr<Mesh> mesh(meshOf({ makeVertex(vec3(0, 0, 0)), makeVertex(vec3(1, 0, 0)),
                                        makeVertex(vec3(0, 1, 0)) },
                                      { plainFace(0, 1, 2) }));
    mesh->faces[0].n = vec3(7, 7, 7);
    Face* faces = mesh->faces;
    mesh->faces = nullptr;
    mesh->computeFaceNormals();
    mesh->faces = faces;
    expectNear(mesh->faces[0].n, vec3(7, 7, 7), "face normal without the face array", 0);

    Vertex* vertices = mesh->vertices;
    mesh->vertices = nullptr;
    mesh->computeFaceNormals();
    mesh->vertices = vertices;
    expectNear(mesh->faces[0].n, vec3(7, 7, 7), "face normal without the vertex array", 0);
}
