// The edge table: the hash-based build against a plain transcription of the
// scan it replaces, and its growth with the face count.

#include "TestMeshes.h"

#include "mesh/ShapeGenerators.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

// The reference: scan the entries found so far from the first; the first
// entry with the same or the reversed pair takes the face as face1.
std::vector<Edge> scanEdges(const std::vector<Face>& faces)
{
    std::vector<Edge> edges;
    for (size_t i = 0; i < faces.size(); i++) {
        const int32_t face = static_cast<int32_t>(i);
        for (int j = 0; j < 3; j++) {
            const int32_t a = faces[i].index[j];
            const int32_t b = faces[i].index[(j + 1) % 3];
            bool found = false;
            for (Edge& e : edges) {
                const bool same = e.from == a && e.to == b;
                const bool reversed = e.from == b && e.to == a;
                if (same || reversed) {
                    e.face1 = same ? face : static_cast<int32_t>(static_cast<uint32_t>(face) | 0x80000000u);
                    found = true;
                    break;
                }
            }
            if (!found)
                edges.push_back({ a, b, face, -1 });
        }
    }
    return edges;
}

void expectSameEdges(const Mesh& mesh, const std::vector<Edge>& expected)
{
    ASSERT_EQ(mesh.numEdges, static_cast<int32_t>(expected.size()));
    for (size_t i = 0; i < expected.size(); i++) {
        const Edge& e = mesh.edges[i];
        EXPECT_EQ(e.from, expected[i].from) << "edge " << i;
        EXPECT_EQ(e.to, expected[i].to) << "edge " << i;
        EXPECT_EQ(e.face0, expected[i].face0) << "edge " << i;
        EXPECT_EQ(e.face1, expected[i].face1) << "edge " << i;
    }
}

std::vector<Vertex> verticesFor(int32_t count)
{
    std::vector<Vertex> vertices;
    for (int32_t i = 0; i < count; i++)
        vertices.push_back(makeVertex(vec3(static_cast<float>(i), 0, 0)));
    return vertices;
}

} // namespace

TEST(EdgeTable, SharedReversedAndThirdFaces)
{
    // Face 1 runs 0-1 backwards, face 2 forwards again and overwrites face1;
    // 1-2 is used twice in the same direction.
    const std::vector<Face> faces = { plainFace(0, 1, 2), plainFace(1, 0, 3), plainFace(0, 1, 2) };
    std::unique_ptr<Mesh> mesh(meshOf(verticesFor(4), faces));
    const std::vector<Edge> expected = {
        { 0, 1, 0, 2 }, { 1, 2, 0, 2 }, { 2, 0, 0, 2 }, { 0, 3, 1, -1 }, { 3, 1, 1, -1 },
    };
    expectSameEdges(*mesh, expected);

    std::unique_ptr<Mesh> twice(meshOf(verticesFor(4), { plainFace(0, 1, 2), plainFace(1, 0, 3) }));
    EXPECT_EQ(twice->edges[0].face1, 1 | edgeReversed);
}

TEST(EdgeTable, MatchesTheScanOnRandomMeshes)
{
    std::mt19937 random(7);
    for (int round = 0; round < 200; round++) {
        // Few vertices, so edges repeat in both directions and third faces
        // are common; faces with a repeated vertex too.
        const int32_t numVertices = 1 + static_cast<int32_t>(random() % 12);
        const size_t numFaces = random() % 150;
        std::uniform_int_distribution<int32_t> index(0, numVertices - 1);
        std::vector<Face> faces;
        for (size_t i = 0; i < numFaces; i++)
            faces.push_back(plainFace(index(random), index(random), index(random)));
        SCOPED_TRACE(testing::Message() << "round " << round << ": " << numVertices << " vertices, "
                                        << numFaces << " faces");
        std::unique_ptr<Mesh> mesh(meshOf(verticesFor(numVertices), faces));
        expectSameEdges(*mesh, scanEdges(faces));
        // A rebuild starts from an empty table.
        mesh->buildEdges();
        expectSameEdges(*mesh, scanEdges(faces));
    }
}

TEST(EdgeTable, MatchesTheScanAroundAFanAndForScatteredNumbers)
{
    // A fan: every edge of the centre starts from vertex 0, far more than
    // one cache line of slots holds.
    std::vector<Face> fan;
    for (int32_t i = 1; i <= 2000; i++)
        fan.push_back(plainFace(0, i, i % 2000 + 1));
    std::unique_ptr<Mesh> fanMesh(meshOf(verticesFor(2001), fan));
    expectSameEdges(*fanMesh, scanEdges(fan));

    // Numbers the table cannot follow in order: negative, near the top of
    // the range, and strides that land on the same lines.
    std::mt19937 random(11);
    const int32_t scattered[] = { -7, -1, 0, 3, 1 << 20, 2 << 20, 3 << 20, INT32_MAX - 1, INT32_MAX, INT32_MIN };
    auto pick = [&] {
        // Wraps at the ends of the range instead of overflowing.
        return static_cast<int32_t>(static_cast<uint32_t>(scattered[random() % 10]) + random() % 3);
    };
    std::vector<Face> faces;
    for (int i = 0; i < 3000; i++)
        faces.push_back(plainFace(pick(), pick(), static_cast<int32_t>(random() % 64) << 22));
    std::unique_ptr<Mesh> mesh(meshOf(verticesFor(1), faces));
    expectSameEdges(*mesh, scanEdges(faces));
}

TEST(EdgeTable, AMeshWithoutFacesHasNoEdges)
{
    std::unique_ptr<Mesh> mesh(meshOf(verticesFor(3), {}));
    EXPECT_EQ(mesh->numEdges, 0);
}

TEST(EdgeTable, AddEdgeRefusesANewEdgeBeyondTheTable)
{
    std::unique_ptr<Mesh> mesh(meshOf(verticesFor(3), { plainFace(0, 1, 2) }));
    ASSERT_EQ(mesh->numEdges, 3);
    EXPECT_FALSE(mesh->addEdge(5, 6, 0));
    EXPECT_EQ(mesh->numEdges, 3);
    // A known edge still takes a further face.
    EXPECT_TRUE(mesh->addEdge(1, 0, 7));
    EXPECT_EQ(mesh->edges[0].face1, 7 | edgeReversed);
}

TEST(EdgeTable, OnDemandTheTableWaitsForBuildEdges)
{
    const std::vector<Face> faces = { plainFace(0, 1, 2), plainFace(1, 0, 3), plainFace(0, 1, 2) };
    std::vector<Vertex> vertices = verticesFor(4);
    Mesh mesh("test", vertices.data(), 4, const_cast<Face*>(faces.data()), 3, true, EdgeTable::onDemand);
    EXPECT_EQ(mesh.edges, nullptr);
    EXPECT_EQ(mesh.numEdges, 0);
    EXPECT_FALSE(mesh.addEdge(0, 1, 0)) << "no table to record it in";
    EXPECT_EQ(mesh.numEdges, 0);
    EXPECT_EQ(mesh.bbox.max.x, 3) << "the box is made either way";
    mesh.buildEdges();
    expectSameEdges(mesh, scanEdges(faces));
}

TEST(EdgeTable, AMillionTriangleTorus)
{
    // The scan would take hours at this size; how the time grows is measured
    // by bench_mesh.
    std::unique_ptr<Mesh> torus(makeTorus(1, 3, 500, 1000));
    ASSERT_NE(torus, nullptr);
    ASSERT_EQ(torus->numFaces, 1000000);
    torus->buildEdges();
    // 3 x rings x sides shared edges less the seams, plus both seams' edges
    // of one face each.
    EXPECT_EQ(torus->numEdges, 3 * 500 * 1000 + 500 + 1000);
    int32_t single = 0;
    for (int32_t i = 0; i < torus->numEdges; i++)
        single += torus->edges[i].face1 == -1;
    EXPECT_EQ(single, 2 * (500 + 1000));
}
