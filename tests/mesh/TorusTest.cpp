// makeTorus: the demo's torus record by record, the orientation of every face
// over a range of shapes, and the arguments it refuses.

#include "TestMeshes.h"

#include "mesh/ShapeGenerators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

void expectVec(const float* actual, std::initializer_list<float> expected, float tolerance, const char* what)
{
    int k = 0;
    for (float e : expected) {
        EXPECT_NEAR(actual[k], e, tolerance) << what << " component " << k;
        k++;
    }
}

} // namespace

TEST(Torus, DemoTorusVerticesAndFaces)
{
    std::unique_ptr<Mesh> torus(makeTorus(1, 3, 30, 30));
    ASSERT_NE(torus, nullptr);
    EXPECT_EQ(torus->name, "torus");
    EXPECT_EQ(torus->numVertices, 961);
    EXPECT_EQ(torus->numFaces, 1800);

    const Vertex& v0 = torus->vertices[0];
    expectVec(v0.pos, { 4, 0, 0, 1 }, 1e-6f, "vertex 0 pos");
    expectVec(v0.n, { 1, 0, 0 }, 1e-6f, "vertex 0 n");
    expectVec(v0.t, { 0, -1, 0 }, 1e-6f, "vertex 0 t");
    expectVec(v0.b, { 0, 0, -1 }, 1e-6f, "vertex 0 b");
    expectVec(v0.tex, { 0, 0 }, 0, "vertex 0 tex");
    expectVec(v0.color, { 1, 1, 1, 1 }, 0, "vertex 0 color");

    expectVec(torus->vertices[31].tex, { 0, 1.0f / 30 }, 1e-7f, "vertex 31 tex");
    // The duplicated seam: the same place as vertex 0 with the texture
    // coordinate at its far end.
    expectVec(torus->vertices[30].pos, { 4, 0, 0, 1 }, 1e-5f, "vertex 30 pos");
    expectVec(torus->vertices[30].tex, { 1, 0 }, 1e-6f, "vertex 30 tex");

    const int32_t expectedFaces[2][3] = { { 0, 32, 31 }, { 0, 1, 32 } };
    for (int f = 0; f < 2; f++) {
        const Face& face = torus->faces[f];
        EXPECT_EQ(face.index[0], expectedFaces[f][0]) << "face " << f;
        EXPECT_EQ(face.index[1], expectedFaces[f][1]) << "face " << f;
        EXPECT_EQ(face.index[2], expectedFaces[f][2]) << "face " << f;
        EXPECT_GT(face.n.x, 0) << "face " << f;
        EXPECT_GT(face.n & v0.n, 0) << "face " << f;
    }
}

TEST(Torus, DemoTorusEdgeTable)
{
    std::unique_ptr<Mesh> torus(makeTorus(1, 3, 30, 30));
    ASSERT_NE(torus, nullptr);
    EXPECT_EQ(torus->numEdges, 2760);
    int reversed = 0;
    int single = 0;
    for (int32_t i = 0; i < torus->numEdges; i++) {
        const int32_t face1 = torus->edges[i].face1;
        if (face1 == -1)
            single++;
        else if (face1 & edgeReversed)
            reversed++;
    }
    // Consistent winding: every shared edge runs the other way in its second
    // face; only the duplicated seams have edges of one face.
    EXPECT_EQ(reversed, 2640);
    EXPECT_EQ(single, 120);
}

TEST(Torus, DemoTorusBoundingBox)
{
    std::unique_ptr<Mesh> torus(makeTorus(1, 3, 30, 30));
    ASSERT_NE(torus, nullptr);
    // Both angles step by 12 degrees: x reaches +-4 at 0 and 180 degrees,
    // y and z come closest to their bounds at 84 degrees.
    const float s = std::sin(84 * 3.14159265f / 180);
    expectVec(torus->bbox.min, { -4, -4 * s, -s }, 1e-5f, "bbox min");
    expectVec(torus->bbox.max, { 4, 4 * s, s }, 1e-5f, "bbox max");
}

TEST(Torus, EveryFaceFacesOutwardWithARightHandedBasis)
{
    struct Shape {
        float tubeRadius, ringRadius;
        int32_t rings, sides;
    };
    const Shape shapes[] = {
        { 0.5f, 1, 3, 3 },
        { 1, 3, 30, 30 },
        { 0.99f, 1, 5, 7 },
        { 0.01f, 100, 64, 3 },
        { 2, 2.5f, 3, 200 },
        // Squares of the radii leave single precision; the tangents must not.
        { 2e19f, 6e19f, 30, 30 },
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(testing::Message() << "makeTorus(" << s.tubeRadius << ", " << s.ringRadius << ", "
                                        << s.rings << ", " << s.sides << ")");
        std::unique_ptr<Mesh> torus(makeTorus(s.tubeRadius, s.ringRadius, s.rings, s.sides));
        ASSERT_NE(torus, nullptr);
        EXPECT_EQ(torus->numVertices, (s.rings + 1) * (s.sides + 1));
        EXPECT_EQ(torus->numFaces, 2 * s.rings * s.sides);
        for (int32_t f = 0; f < torus->numFaces; f++)
            EXPECT_TRUE(facesOutward(*torus, f)) << "face " << f;
        for (int32_t i = 0; i < torus->numVertices; i++) {
            const Vertex& v = torus->vertices[i];
            const vec3 tb = v.t ^ v.b;
            EXPECT_NEAR((tb - v.n).length(), 0, 1e-5f) << "vertex " << i;
        }
    }
}

TEST(Torus, RefusesArgumentsOutsideTheExpectedRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float tubeRadius, ringRadius;
        int32_t rings, sides;
    };
    const Case cases[] = {
        { 2, 1, 30, 30 },   // inside out
        { 1, 1, 30, 30 },   // a point on the axis
        { -1, 3, 30, 30 },  // every face turned
        { 0, 3, 30, 30 },
        { nan, 3, 30, 30 },
        { 1, nan, 30, 30 },
        { 1, inf, 30, 30 },
        { 1, 3, 2, 30 },
        { 1, 3, 30, 2 },
        { 1, 3, -5, 30 },
        { 1, 3, 40000, 40000 },                    // faces beyond 32-bit counts
        { 1, 3, INT32_MAX, INT32_MAX },            // the counts themselves overflow
        { 1e30f, 3e30f, 30, 30 },                  // face normals beyond single precision
    };
    for (const Case& c : cases)
        EXPECT_EQ(makeTorus(c.tubeRadius, c.ringRadius, c.rings, c.sides), nullptr)
            << "makeTorus(" << c.tubeRadius << ", " << c.ringRadius << ", " << c.rings << ", " << c.sides << ")";
}

TEST(Torus, RefusesATorusWhoseFaceNormalsVanish)
{
    // In range, but the cross products underflow single precision: no face
    // can be told to face outward.
    EXPECT_EQ(makeTorus(1e-30f, 3e-30f, 30, 30), nullptr);
}
