// The grid generators and their owning forms, splitTexCoords and
// growVertexArray.

#include "TestMeshes.h"

#include "mesh/ShapeGenerators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

namespace {

void expectNear(const vec4& p, const vec3& expected, const char* what, float tolerance = 1e-6f)
{
    // The default tolerance suits values near 1 that come out of sines and cosines; w has to be
    // exactly 1 because positions are stored as homogeneous points.
    EXPECT_NEAR(p.x, expected.x, tolerance) << what;
    EXPECT_NEAR(p.y, expected.y, tolerance) << what;
    EXPECT_NEAR(p.z, expected.z, tolerance) << what;
    EXPECT_EQ(p.w, 1) << what;
}

// A lathe profile point is (position along the x axis, radius), so these two make a tube of radius
// 1 from x = 0 to x = 1. The array below gives each profile point its texture x.
const vec2 cylinderProfile[] = { vec2(0, 1), vec2(1, 1) };
const float cylinderTexS[] = { 0, 1 };

Mesh* openCylinder()
{
    // Two profile points and four segments. The caller owns the returned mesh.
    return makeLathe(cylinderProfile, cylinderTexS, 2, 4);
}

// The steps have different lengths, 1 and then 2, which tells a texture coordinate counted by rows
// from one measured along the path. The profile below is a square standing on its corner; relative
// to the centre (1, 1) its points are (1, 0), (0, 1), (-1, 0) and (0, -1).
const vec3 straightPath[] = { vec3(0, 0, 0), vec3(1, 0, 0), vec3(3, 0, 0) };
const vec2 squareProfile[] = { vec2(2, 1), vec2(1, 2), vec2(0, 1), vec2(1, 0) };

Mesh* sweptSquare()
{
    return makeSweep(straightPath, 3, squareProfile, 4, vec2(1, 1), vec3(0, 1, 0));
}

} // namespace

TEST(ShapeGenerators, LatheOfTwoPointsIsAnOpenCylinder)
{
    std::unique_ptr<Mesh> mesh(openCylinder());
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->name, "mesh");
    // Two rows of four columns give 8 vertices, and the one strip between the rows has four cells
    // of two triangles. There is no doubled seam column: the last cell goes back to column 0.
    EXPECT_EQ(mesh->numVertices, 8);
    EXPECT_EQ(mesh->numFaces, 8);
    // Vertex i * 4 + j is profile point i turned by j quarter turns, placed at (x, r cos, r sin).
    // Vertex 1 is therefore (0, 0, 1), and vertex 4, the start of row 1, is (1, 1, 0).
    expectNear(mesh->vertices[1].pos, vec3(0, 0, 1), "vertex 1 (90 degrees)");
    expectNear(mesh->vertices[4].pos, vec3(1, 1, 0), "vertex 4");
    EXPECT_EQ(mesh->vertices[5].tex.x, 1);
    // Texture y is the column over the segment count, 1 / 4 for column 1, which a float holds
    // exactly.
    EXPECT_EQ(mesh->vertices[5].tex.y, 0.25f);
    EXPECT_EQ(mesh->vertices[5].color.w, 1);
}

TEST(ShapeGenerators, SpindleRowsAndRadii)
{
    std::unique_ptr<Mesh> mesh(makeSpindle(1, 1, 4, 8, 1));
    ASSERT_NE(mesh, nullptr);
    // Four rows of eight columns; the three strips between them hold 3 * 8 * 2 = 48 faces.
    EXPECT_EQ(mesh->numVertices, 32);
    EXPECT_EQ(mesh->numFaces, 48);
    // Rows step by the full length over the row count, 2 / 4 = 0.5, from the tip at -1. The other
    // tip at +1 would be row 4 and is not generated, so the last row still has a radius.
    const float rowX[] = { -1, -0.5f, 0, 0.5f };
    // With power 1 the radius falls off linearly from the middle: at x = -0.5 it is 1 - 0.5 = 0.5.
    const float rowRadius[] = { 0, 0.5f, 1, 0.5f };
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 8; j++) {
            const vec4& p = mesh->vertices[i * 8 + j].pos;
            EXPECT_EQ(p.x, rowX[i]) << "row " << i;
            // The distance from the x axis has to be the same in each column, whatever its angle.
            EXPECT_NEAR(std::hypot(p.y, p.z), rowRadius[i], 1e-6f) << "row " << i << " column " << j;
        }
    }
    // The radius is 0 in row 0, so its eight vertices share one position but remain separate
    // records.
    expectNear(mesh->vertices[3].pos, vec3(-1, 0, 0), "tip");
}

TEST(ShapeGenerators, SweepCarriesTheProfileAlongThePath)
{
    std::unique_ptr<Mesh> mesh(sweptSquare());
    ASSERT_NE(mesh, nullptr);
    // Three path points times four profile points, and two strips of four cells with two triangles
    // each.
    EXPECT_EQ(mesh->numVertices, 12);
    EXPECT_EQ(mesh->numFaces, 16);
    // Along +x with up +y the frame is the identity: the profile, taken
    // relative to its centre, lies in the xy plane at each path point; the
    // last point keeps the direction that led to it.
    expectNear(mesh->vertices[0].pos, vec3(1, 0, 0), "row 0 column 0");
    // Profile point (1, 2) less the centre (1, 1) is (0, 1), and path point 0 adds nothing. Vertex
    // 9 below is the same point at path point 2, moved by (3, 0, 0).
    expectNear(mesh->vertices[1].pos, vec3(0, 1, 0), "row 0 column 1");
    expectNear(mesh->vertices[9].pos, vec3(3, 1, 0), "row 2 column 1");
    // Texture x is the row over the number of path points, so the last of three rows gets 2 / 3
    // and not 1, and the unequal step lengths play no part.
    EXPECT_EQ(mesh->vertices[9].tex.x, 2.0f / 3);
    EXPECT_EQ(mesh->vertices[9].tex.y, 0.25f);

    // Along +z the frame is dir = z, side = y, third = -x, and the offset
    // is (g & dir, g & side, g & third).
    const vec3 upPath[] = { vec3(0, 0, 0), vec3(0, 0, 1) };
    std::unique_ptr<Mesh> up(makeSweep(upPath, 2, squareProfile, 4, vec2(1, 1), vec3(0, 1, 0)));
    ASSERT_NE(up, nullptr);
    // For g = (1, 0, 0) the products with z and y are 0 and the one with -x is -1, which gives (0,
    // 0, -1). Vertex 6 is row 1, column 2: its offset (0, 0, 1) added to the path point (0, 0, 1)
    // gives (0, 0, 2).
    expectNear(up->vertices[0].pos, vec3(0, 0, -1), "g = (1, 0)");
    expectNear(up->vertices[1].pos, vec3(0, 1, 0), "g = (0, 1)");
    expectNear(up->vertices[6].pos, vec3(0, 0, 2), "g = (-1, 0) one step up");
}

TEST(ShapeGenerators, GeneratorsShareTheGridFaces)
{
    struct Generated {
        const char* name;
        std::function<Mesh*()> make;
        // The vertices in one row: the segment count for lathe and spindle, the number of profile
        // points for the sweep.
        int32_t columns;
    };
    const Generated generated[] = {
        { "lathe", openCylinder, 4 },
        { "spindle", [] { return makeSpindle(1, 1, 4, 8, 1); }, 8 },
        { "sweep", sweptSquare, 4 },
    };
    for (const Generated& g : generated) {
        SCOPED_TRACE(g.name);
        std::unique_ptr<Mesh> mesh(g.make());
        ASSERT_NE(mesh, nullptr);
        const int32_t s = g.columns;
        // A cell has its corners in columns j and j + 1 of two neighbouring rows, and both
        // triangles start at the lower row's column j. For four columns the expected faces are (0,
        // 5, 4), (0, 1, 5), (3, 4, 7) and (3, 0, 4).
        const int32_t expected[4][3] = {
            { 0, s + 1, s },
            { 0, 1, s + 1 },
            // The last cell of a row joins column 0.
            { s - 1, s, 2 * s - 1 },
            { s - 1, 0, s },
        };
        // Each cell takes two face numbers, so the last cell of row 0 starts at 2 * (s - 1): faces
        // 6 and 7 for four columns, 14 and 15 for eight.
        const int32_t faceNumbers[4] = { 0, 1, 2 * (s - 1), 2 * (s - 1) + 1 };
        for (int f = 0; f < 4; f++)
            for (int k = 0; k < 3; k++)
                EXPECT_EQ(mesh->faces[faceNumbers[f]].index[k], expected[f][k]) << "face " << faceNumbers[f];
        // The faces keep their unnormalised normals.
        const Face& face = mesh->faces[0];
        // The normal is worked out again as the cross product of the edges from corner 0 to
        // corners 1 and 2. Exact equality holds only for the same edge order without any scaling:
        // swapped edges would flip the sign and a normalised vector would lose the length, which
        // is twice the face's area.
        const vec4& p0 = mesh->vertices[face.index[0]].pos;
        const vec4 d1 = mesh->vertices[face.index[1]].pos - p0;
        const vec4 d2 = mesh->vertices[face.index[2]].pos - p0;
        const vec3 n = vec3(d1.x, d1.y, d1.z) ^ vec3(d2.x, d2.y, d2.z);
        EXPECT_EQ(face.n.x, n.x);
        EXPECT_EQ(face.n.y, n.y);
        EXPECT_EQ(face.n.z, n.z);
    }
}

TEST(ShapeGenerators, GeneratedNormalsAreRealBeforeTheTangents)
{
    std::unique_ptr<Mesh> mesh(openCylinder());
    ASSERT_NE(mesh, nullptr);
    // On the open cylinder every vertex normal points away from the axis.
    for (int32_t i = 0; i < mesh->numVertices; i++) {
        const Vertex& v = mesh->vertices[i];
        EXPECT_NEAR(v.n.length(), 1, 1e-6f) << "vertex " << i;
        EXPECT_NEAR(v.n.x, 0, 1e-6f) << "vertex " << i;
        // Both vectors have length 1 across the axis, so this is the cosine of the angle between
        // them; more than 0.9 means within about 26 degrees of straight outwards. An inward normal
        // would give a negative value.
        EXPECT_GT(v.n.y * v.pos.y + v.n.z * v.pos.z, 0.9f) << "vertex " << i;
    }
    // The handedness test read those normals: each face's first vertex has
    // a tangent frame turning the way its normal points.
    for (int32_t f = 0; f < mesh->numFaces; f++) {
        const Vertex& v = mesh->vertices[mesh->faces[f].index[0]];
        // The cross product of tangent and bitangent has to lie on the normal's side. A frame or a
        // normal left at zero would give exactly 0 and fail too.
        EXPECT_GT((v.t ^ v.b) & v.n, 0) << "face " << f;
    }
    // Vertices that are no face's first corner keep the zeros they got.
    const Vertex& top = mesh->vertices[7];
    // Both triangles of a cell start in the lower row, so with two rows of four only vertices 0 to
    // 3 are first corners. Vertex 7 is row 1, column 3.
    EXPECT_EQ(top.t.length(), 0);
    EXPECT_EQ(top.b.length(), 0);
}

TEST(ShapeGenerators, GeneratorsRefuseEmptyOrOversizedGrids)
{
    const vec2 profile[] = { vec2(0, 1) };
    const float texS[] = { 0 };
    const vec3 onePoint[] = { vec3(0, 0, 0) };
    EXPECT_EQ(makeLathe(profile, texS, 1, 0), nullptr);
    EXPECT_EQ(makeLathe(profile, texS, -1, 4), nullptr);
    EXPECT_EQ(makeSpindle(1, 1, 0, 8, 1), nullptr);
    // The product, 10000000000 vertices, does not fit into an int32_t; a wrapped count would lead
    // to an array that is too small.
    EXPECT_EQ(makeSpindle(1, 1, 100000, 100000, 1), nullptr);
    // A single path point has no direction to build a frame from, unlike the single lathe row
    // below.
    EXPECT_EQ(makeSweep(onePoint, 1, squareProfile, 4, vec2(0, 0), vec3(0, 1, 0)), nullptr);
    EXPECT_EQ(makeSweep(straightPath, 3, squareProfile, 0, vec2(0, 0), vec3(0, 1, 0)), nullptr);

    // A single row is a valid grid without faces.
    std::unique_ptr<Mesh> ring(makeLathe(profile, texS, 1, 4));
    ASSERT_NE(ring, nullptr);
    // Faces lie between two rows, so one row of four vertices gives (1 - 1) * 4 * 2 = 0 of them.
    EXPECT_EQ(ring->numFaces, 0);
}

namespace {

const float notANumber = std::numeric_limits<float>::quiet_NaN();
const float infinite = std::numeric_limits<float>::infinity();

struct GeneratorCase {
    const char* what;
    // Holding the call instead of its result lets the loop run each generator under its own label
    // and take ownership of what it returns.
    std::function<Mesh*()> make;
};

Mesh* lathe(std::vector<vec2> profile, int32_t segments)
{
    std::vector<float> texS;
    // Texture x simply counts the profile points: 0, 1, 2 and so on. A case that needs other
    // values has to call makeLathe itself.
    for (size_t i = 0; i < profile.size(); i++)
        texS.push_back(static_cast<float>(i));
    return makeLathe(profile.data(), texS.data(), static_cast<int32_t>(profile.size()), segments);
}

Mesh* sweep(std::vector<vec3> path, std::vector<vec2> profile, const vec2& center, const vec3& up)
{
    // The counts come from the vectors, so they cannot disagree with the data. The generator reads
    // the arrays during the call, while the by-value parameters are alive.
    return makeSweep(path.data(), static_cast<int32_t>(path.size()), profile.data(),
                     static_cast<int32_t>(profile.size()), center, up);
}

// A quarter circle around the path's bend, so that the frame turns.
const std::vector<vec3> bentPath = { vec3(0, 0, 0), vec3(1, 0, 0), vec3(2, 0, 0.5f), vec3(2.5f, 0, 1.5f),
                                     vec3(2.5f, 0, 3) };
// The same four points as squareProfile, as a vector for sweep(); the matching centre is (1, 1).
const std::vector<vec2> square = { vec2(2, 1), vec2(1, 2), vec2(0, 1), vec2(1, 0) };

} // namespace

TEST(ShapeGenerators, EveryGeneratedMeshIsFinite)
{
    // Half a unit circle as (x, radius): 0.866 is about the square root of 0.75, since 0.25 + 0.75
    // = 1. The radius 0 at both ends closes the surface and leaves triangles without area there,
    // which must not turn into not-a-number normals.
    const std::vector<vec2> sphere = { vec2(-1, 0), vec2(-0.5f, 0.866f), vec2(0, 1), vec2(0.5f, 0.866f),
                                       vec2(1, 0) };
    // These are shapes at the edge of what is accepted. With a tube of 1e15 the face normals reach
    // about 1e30, which a float holds, but their squared length near 1e60 is beyond its limit of
    // about 3.4e38. The repeated inner lathe point gives a strip without area, yet both of its
    // rows still border a strip that has some, so each vertex can get a normal.
    const GeneratorCase cases[] = {
        { "makeTorus(1, 3, 30, 30)", [] { return makeTorus(1, 3, 30, 30); } },
        { "makeTorus(0.5, 1, 3, 3)", [] { return makeTorus(0.5f, 1, 3, 3); } },
        { "makeTorus(0.01, 100, 64, 3)", [] { return makeTorus(0.01f, 100, 64, 3); } },
        { "makeTorus(1e15, 3e15, 12, 12)", [] { return makeTorus(1e15f, 3e15f, 12, 12); } },
        { "makeSpindle(1, 1, 4, 8, 1)", [] { return makeSpindle(1, 1, 4, 8, 1); } },
        { "makeSpindle(2, 0.5, 16, 12, 0.5)", [] { return makeSpindle(2, 0.5f, 16, 12, 0.5f); } },
        { "makeSpindle(1, 1, 8, 8, 3)", [] { return makeSpindle(1, 1, 8, 8, 3); } },
        { "makeSpindle with power 0 (a cylinder)", [] { return makeSpindle(1, 1, 4, 8, 0); } },
        { "makeSpindle(1e4, 1e4, 6, 6, 1)", [] { return makeSpindle(1e4f, 1e4f, 6, 6, 1); } },
        { "lathe: open cylinder", openCylinder },
        { "lathe: sphere closed at both ends", [&] { return lathe(sphere, 12); } },
        { "lathe: cone", [] { return lathe({ vec2(0, 0), vec2(2, 1) }, 3); } },
        { "lathe: a repeated inner point", [] { return lathe({ vec2(0, 1), vec2(1, 1), vec2(1, 1), vec2(2, 1) }, 5); } },
        { "sweep: straight path", sweptSquare },
        { "sweep: path along z", [] { return sweep({ vec3(0, 0, 0), vec3(0, 0, 1) }, square, vec2(1, 1), vec3(0, 1, 0)); } },
        { "sweep: bent path", [] { return sweep(bentPath, square, vec2(1, 1), vec3(0, 1, 0)); } },
        { "sweep: up not orthogonal to the path", [] { return sweep(bentPath, square, vec2(1, 1), vec3(0.5f, 1, 0)); } },
    };
    for (const GeneratorCase& c : cases) {
        std::unique_ptr<Mesh> mesh(c.make());
        ASSERT_NE(mesh, nullptr) << c.what;
        // Without faces there would be no face normals to look at, so the finite check alone would
        // say little.
        EXPECT_GT(mesh->numFaces, 0) << c.what;
        EXPECT_TRUE(allFinite(*mesh)) << c.what;
    }
}

TEST(ShapeGenerators, GeneratorsRefuseArgumentsThatGiveNoSoundMesh)
{
    const vec3 x(1, 0, 0);
    // The up vector of most sweep cases. It is at right angles to bentPath, which stays in the xz
    // plane, so in those cases the profile, the centre or a bad number is the reason for the
    // refusal.
    const vec3 y(0, 1, 0);
    // A sweep's frame comes from crossing the path direction with up: for (0, 2, 0) and (0, 1, 0)
    // the product is zero, and one such segment is enough to refuse the whole path. A repeated
    // path point has no direction at all. For the lathe, two equal first points on the axis leave
    // row 0 touching only triangles without area, so its vertices have nothing to take a normal
    // from.
    const GeneratorCase cases[] = {
        // Division by the half length, an infinite radius at the tip.
        { "spindle: half length 0", [] { return makeSpindle(1, 0, 4, 8, 1); } },
        { "spindle: half length 0, power 0", [] { return makeSpindle(1, 0, 4, 8, 0); } },
        { "spindle: power -1", [] { return makeSpindle(1, 1, 4, 8, -1); } },
        { "spindle: power -0.5", [] { return makeSpindle(1, 1, 4, 8, -0.5f); } },
        { "spindle: radius 0 (no surface)", [] { return makeSpindle(0, 1, 4, 8, 1); } },
        { "spindle: not-a-number radius", [] { return makeSpindle(notANumber, 1, 4, 8, 1); } },
        { "spindle: infinite radius", [] { return makeSpindle(infinite, 1, 4, 8, 1); } },
        { "spindle: not-a-number half length", [] { return makeSpindle(1, notANumber, 4, 8, 1); } },
        { "spindle: infinite half length", [] { return makeSpindle(1, infinite, 4, 8, 1); } },
        { "spindle: not-a-number power", [] { return makeSpindle(1, 1, 4, 8, notANumber); } },
        { "spindle: face normals beyond single precision", [] { return makeSpindle(1e30f, 1e30f, 4, 8, 1); } },
        // One or two steps around give faces without area, or faces back to
        // back.
        { "spindle: 1 segment", [] { return makeSpindle(1, 1, 4, 1, 1); } },
        { "spindle: 2 segments", [] { return makeSpindle(1, 1, 4, 2, 1); } },
        { "lathe: 1 segment", [] { return lathe({ vec2(0, 1), vec2(1, 1) }, 1); } },
        { "lathe: 2 segments", [] { return lathe({ vec2(0, 1), vec2(1, 1) }, 2); } },
        { "lathe: every point on the axis", [] { return lathe({ vec2(0, 0), vec2(1, 0), vec2(2, 0) }, 8); } },
        { "lathe: every point the same", [] { return lathe({ vec2(1, 1), vec2(1, 1), vec2(1, 1) }, 8); } },
        { "lathe: the first two points the same on the axis", [] { return lathe({ vec2(0, 0), vec2(0, 0), vec2(1, 1) }, 8); } },
        { "lathe: not-a-number point", [] { return lathe({ vec2(0, 1), vec2(notANumber, 1) }, 8); } },
        { "lathe: infinite radius", [] { return lathe({ vec2(0, 1), vec2(1, infinite) }, 8); } },
        { "lathe: not-a-number texture coordinate",
          [] {
              // Built by hand because lathe() numbers the texture coordinates itself and could not
              // pass a bad one.
              const vec2 profile[] = { vec2(0, 1), vec2(1, 1) };
              const float texS[] = { 0, notANumber };
              return makeLathe(profile, texS, 2, 8);
          } },
        { "sweep: up along the path", [&] { return sweep({ vec3(0, 0, 0), vec3(0, 2, 0) }, square, vec2(1, 1), y); } },
        { "sweep: up against the path", [&] { return sweep({ vec3(0, 0, 0), vec3(0, -2, 0) }, square, vec2(1, 1), y); } },
        { "sweep: up along one segment", [&] { return sweep({ vec3(0, 0, 0), vec3(1, 0, 0), vec3(1, 0, 2) }, square, vec2(1, 1), vec3(0, 0, 1)); } },
        { "sweep: up of length 0", [&] { return sweep({ vec3(0, 0, 0), vec3(1, 0, 0) }, square, vec2(1, 1), vec3(0, 0, 0)); } },
        { "sweep: a repeated first point", [&] { return sweep({ vec3(0, 0, 0), vec3(0, 0, 0), vec3(1, 0, 0) }, square, vec2(1, 1), y); } },
        { "sweep: a repeated last point", [&] { return sweep({ vec3(0, 0, 0), vec3(1, 0, 0), vec3(1, 0, 0) }, square, vec2(1, 1), y); } },
        { "sweep: every path point the same", [&] { return sweep({ x, x, x }, square, vec2(1, 1), y); } },
        { "sweep: a profile of size 0", [&] { return sweep(bentPath, { vec2(1, 1), vec2(1, 1), vec2(1, 1) }, vec2(1, 1), y); } },
        { "sweep: a profile of one point", [&] { return sweep(bentPath, { vec2(0, 0) }, vec2(1, 1), y); } },
        { "sweep: a profile of two points", [&] { return sweep(bentPath, { vec2(0, 0), vec2(1, 0) }, vec2(0, 0), y); } },
        { "sweep: not-a-number path point", [&] { return sweep({ vec3(0, 0, 0), vec3(1, notANumber, 0) }, square, vec2(1, 1), y); } },
        { "sweep: infinite path point", [&] { return sweep({ vec3(0, 0, 0), vec3(infinite, 0, 0) }, square, vec2(1, 1), y); } },
        { "sweep: infinite profile point", [&] { return sweep(bentPath, { vec2(0, 0), vec2(infinite, 0), vec2(0, 1) }, vec2(0, 0), y); } },
        { "sweep: not-a-number centre", [&] { return sweep(bentPath, square, vec2(notANumber, 1), y); } },
        { "sweep: not-a-number up", [&] { return sweep(bentPath, square, vec2(1, 1), vec3(0, notANumber, 0)); } },
    };
    for (const GeneratorCase& c : cases) {
        std::unique_ptr<Mesh> mesh(c.make());
        // A refusal is a null pointer, not an empty mesh; should a mesh come back after all, the
        // unique_ptr still frees it.
        EXPECT_TRUE(mesh == nullptr) << c.what;
    }
}

TEST(ShapeGenerators, SplitTexCoordsWithMatchingIndicesChangesNoFace)
{
    std::vector<Vertex> source;
    for (int i = 0; i < 4; i++)
        source.push_back(makeVertex(vec3(static_cast<float>(i), 1, 2)));
    // Vertex 2 differs from the others in colour and normal, which shows below what the result
    // takes over from the source: the normal is kept, while the colour comes out as 1.
    source[2].color = vec4(0, 0, 0, 0);
    source[2].n = vec3(0, 1, 0);
    Face faces[2] = { plainFace(0, 1, 2), plainFace(0, 2, 3) };
    const Face texFaces[2] = { plainFace(0, 1, 2), plainFace(0, 2, 3) };
    const vec2 texCoords[4] = { vec2(0, 0), vec2(1, 0), vec2(1, 1), vec2(0, 1) };

    // count is purely an output: the -1 has to be replaced by the number of records used.
    int32_t count = -1;
    // The result is a new array that the caller owns and frees with delete[], hence the array form
    // of unique_ptr.
    std::unique_ptr<Vertex[]> result(splitTexCoords(source.data(), count, faces, texFaces, 2, texCoords, 4));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(count, 4);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(result[i].pos.x, i);
        EXPECT_EQ(result[i].tex.x, texCoords[i].x);
        EXPECT_EQ(result[i].tex.y, texCoords[i].y);
        EXPECT_EQ(result[i].color.x, 1);
    }
    EXPECT_EQ(result[2].n.y, 1);
    // Position and texture indices agree at each corner, so no record is added and no corner is
    // redirected.
    for (int f = 0; f < 2; f++)
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(faces[f].index[k], texFaces[f].index[k]);
}

TEST(ShapeGenerators, SplitTexCoordsDuplicatesAPositionMetWithASecondCoordinate)
{
    // Vertex 2 meets coordinate 2 in face 0, then coordinate 4 twice: each
    // mismatch makes a record of its own, even for a pair met before.
    std::vector<Vertex> source = { makeVertex(vec3(0, 0, 0)), makeVertex(vec3(1, 0, 0)),
                                   makeVertex(vec3(1, 1, 0)) };
    Face faces[4] = { plainFace(0, 1, 2), plainFace(2, 1, 0), plainFace(0, 2, 1), plainFace(1, 2, 0) };
    const Face texFaces[4] = { plainFace(0, 1, 2), plainFace(4, 1, 0), plainFace(3, 4, 1), plainFace(1, 2, 0) };
    const vec2 texCoords[5] = { vec2(0, 0), vec2(1, 0), vec2(1, 1), vec2(0, 0.5f), vec2(0.5f, 0.5f) };

    int32_t count = 0;
    std::unique_ptr<Vertex[]> result(splitTexCoords(source.data(), count, faces, texFaces, 4, texCoords, 3));
    ASSERT_NE(result, nullptr);
    // Face 1 corner 0 -> 3, face 2 corner 0 (vertex 0 with (0, 0.5)) -> 4,
    // face 2 corner 1 -> 5; face 3 matches the coordinates of the source
    // slots.
    EXPECT_EQ(count, 6);
    // Corner 2 of face 0 pairs vertex 2 with coordinate 2 and so stays on the source slot; only
    // mismatched corners are pointed at new records, numbered upwards from 3.
    EXPECT_EQ(faces[0].index[2], 2);
    EXPECT_EQ(faces[1].index[0], 3);
    EXPECT_EQ(faces[2].index[0], 4);
    EXPECT_EQ(faces[2].index[1], 5);
    EXPECT_EQ(faces[3].index[1], 2);
    EXPECT_EQ(result[2].tex.x, 1);
    // Record 3 copies the position of vertex 2, (1, 1, 0), and takes coordinate 4, (0.5, 0.5).
    // Record 5 repeats that same pair for face 2, as no search for an equal record is made.
    EXPECT_EQ(result[3].pos.y, 1);
    EXPECT_EQ(result[3].tex.x, 0.5f);
    EXPECT_EQ(result[4].pos.x, 0);
    EXPECT_EQ(result[4].tex.y, 0.5f);
    EXPECT_EQ(result[5].pos.x, 1);
    EXPECT_EQ(result[5].pos.y, 1);
}

TEST(ShapeGenerators, SplitTexCoordsGrowsItsArray)
{
    // One vertex met with five coordinates: four duplicates, more than the
    // room of two records.
    std::vector<Vertex> source = { makeVertex(vec3(7, 0, 0)) };
    // All six corners use vertex 0, and the texture indices run 0, 1, 2, 3, 4, 0. The first and
    // the last match slot 0; the four between them each add a record.
    Face faces[2] = { plainFace(0, 0, 0), plainFace(0, 0, 0) };
    const Face texFaces[2] = { plainFace(0, 1, 2), plainFace(3, 4, 0) };
    const vec2 texCoords[5] = { vec2(0, 0), vec2(1, 0), vec2(2, 0), vec2(3, 0), vec2(4, 0) };
    int32_t count = 0;
    std::unique_ptr<Vertex[]> result(splitTexCoords(source.data(), count, faces, texFaces, 2, texCoords, 1));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(count, 5);
    for (int i = 0; i < 5; i++) {
        // The records written before the array grew must survive the move, so each one is checked
        // and not just the last.
        EXPECT_EQ(result[i].pos.x, 7) << "record " << i;
        EXPECT_EQ(result[i].tex.x, i) << "record " << i;
    }
    EXPECT_EQ(faces[1].index[0], 3);
    // Coordinate 0 belongs to the source slot, so the last corner goes back to record 0 instead of
    // making a sixth.
    EXPECT_EQ(faces[1].index[2], 0);
}

TEST(ShapeGenerators, SplitTexCoordsRefusesAPositionOutsideTheArray)
{
    std::vector<Vertex> source = { makeVertex(vec3(0, 0, 0)), makeVertex(vec3(1, 0, 0)) };
    const vec2 texCoords[3] = { vec2(0, 0), vec2(1, 0), vec2(0, 1) };
    // With two vertices the valid indices are 0 and 1: 2 is one past the end and -1 lies before
    // the start.
    for (int32_t bad : { 2, -1 }) {
        Face faces[2] = { plainFace(0, 1, 1), plainFace(1, 0, bad) };
        const Face texFaces[2] = { plainFace(0, 1, 2), plainFace(0, 1, 2) };
        int32_t count = 99;
        EXPECT_EQ(splitTexCoords(source.data(), count, faces, texFaces, 2, texCoords, 2), nullptr) << bad;
        EXPECT_EQ(count, 0);
        // Corner 2 of face 0 pairs vertex 1 with coordinate 2 and would be redirected to a new
        // record. That it still says 1 shows that the indices of all faces are checked before any
        // face is written.
        EXPECT_EQ(faces[0].index[2], 1) << "faces unchanged";
    }
}

TEST(ShapeGenerators, GrowVertexArrayKeepsTheUsedRecords)
{
    Vertex* array = new Vertex[2];
    array[0] = makeVertex(vec3(1, 0, 0));
    array[1] = makeVertex(vec3(2, 0, 0));
    int32_t capacity = 2;
    // The arguments are the array, the records in use, the capacity and the extra room wanted.
    // Array and capacity are both updated, to 2 + 3 = 5 records here, so pointers into the old
    // array must not be used afterwards.
    EXPECT_TRUE(growVertexArray(array, 2, capacity, 3));
    EXPECT_EQ(capacity, 5);
    EXPECT_EQ(array[0].pos.x, 1);
    EXPECT_EQ(array[1].pos.x, 2);
    array[4] = makeVertex(vec3(5, 0, 0)); // inside the new room
    // The grown array comes from new[] like the first one and still belongs to the caller.
    delete[] array;
}

TEST(ShapeGenerators, OwningFormsGiveTheSameMeshesAndTheSameRefusals)
{
    struct Twins {
        const char* what;
        std::function<Mesh*()> raw;
        std::function<std::unique_ptr<Mesh>()> owned;
        // Whether both forms should give a mesh. Without it, two forms that both wrongly refuse
        // would count as equal.
        bool made;
    };
    const Twins twins[] = {
        { "torus", [] { return makeTorus(1, 3, 12, 8); }, [] { return makeUniqueTorus(1, 3, 12, 8); }, true },
        { "torus, tube wider than the ring", [] { return makeTorus(3, 1, 12, 8); },
          [] { return makeUniqueTorus(3, 1, 12, 8); }, false },
        { "spindle", [] { return makeSpindle(1, 1, 4, 8, 1); }, [] { return makeUniqueSpindle(1, 1, 4, 8, 1); }, true },
        { "spindle, half length 0", [] { return makeSpindle(1, 0, 4, 8, 1); },
          [] { return makeUniqueSpindle(1, 0, 4, 8, 1); }, false },
        { "lathe", openCylinder, [] { return makeUniqueLathe(cylinderProfile, cylinderTexS, 2, 4); }, true },
        { "lathe, 2 segments", [] { return makeLathe(cylinderProfile, cylinderTexS, 2, 2); },
          [] { return makeUniqueLathe(cylinderProfile, cylinderTexS, 2, 2); }, false },
        { "sweep", sweptSquare,
          [] { return makeUniqueSweep(straightPath, 3, squareProfile, 4, vec2(1, 1), vec3(0, 1, 0)); }, true },
        { "sweep, up along the path", [] { return makeSweep(straightPath, 3, squareProfile, 4, vec2(1, 1), vec3(1, 0, 0)); },
          [] { return makeUniqueSweep(straightPath, 3, squareProfile, 4, vec2(1, 1), vec3(1, 0, 0)); }, false },
    };
    for (const Twins& t : twins) {
        SCOPED_TRACE(t.what);
        const std::unique_ptr<Mesh> raw(t.raw());
        const std::unique_ptr<Mesh> owned = t.owned();
        ASSERT_EQ(raw != nullptr, t.made);
        ASSERT_EQ(owned != nullptr, t.made);
        // Both pointers are null here, as the two checks above have shown, so there is nothing to
        // compare.
        if (!t.made)
            continue;
        EXPECT_EQ(owned->name, raw->name);
        ASSERT_EQ(owned->numVertices, raw->numVertices);
        ASSERT_EQ(owned->numFaces, raw->numFaces);
        // Comparing bytes is stricter than comparing values: 0 and -0 would differ, and so would a
        // field left unset in one of the two. The counts are asserted first so that neither array
        // is read past its end.
        EXPECT_EQ(std::memcmp(owned->vertices, raw->vertices, sizeof(Vertex) * static_cast<size_t>(raw->numVertices)), 0);
        EXPECT_EQ(std::memcmp(owned->faces, raw->faces, sizeof(Face) * static_cast<size_t>(raw->numFaces)), 0);
        EXPECT_EQ(owned->numEdges, raw->numEdges);
    }
}
