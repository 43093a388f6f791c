// Mesh construction, the bounding box and the binding rules (no GL needed).

#include "TestMeshes.h"

#include <gtest/gtest.h>

#include <memory>

// Pins down the parts of a mesh that exist without a GL context. Meshes are built from small
// hand-made arrays, either through the constructor or through meshOf, and then read back through
// their public fields. The tests cover the offsets of the vertex components, who holds the arrays
// after construction, the box computed from the positions, and the list of bindings that
// addArrayBinding extends or leaves alone.
TEST(Mesh, ComponentOffsetsFollowTheNumbering)
{
    const int expected[numVertexComponents] = { 0, 16, 60, 52, 28, 40 };
    for (int c = 0; c < numVertexComponents; c++)
        EXPECT_EQ(vertexComponentOffset[c], expected[c]) << "component " << c;
}

TEST(Mesh, CopiesOrAdoptsTheArrays)
{
    std::vector<Vertex> vertices = { makeVertex(vec3(1, 2, 3)), makeVertex(vec3(-1, 0, 5)) };
    std::vector<Face> faces = { plainFace(0, 1, 1) };
    Mesh copied("copied", vertices.data(), 2, faces.data(), 1, true);
    EXPECT_NE(copied.vertices, vertices.data());
    EXPECT_NE(copied.faces, faces.data());
    EXPECT_EQ(copied.vertices[1].pos.z, 5);
    EXPECT_EQ(copied.faces[0].index[2], 1);
    EXPECT_EQ(copied.name, "copied");
    EXPECT_EQ(copied.vertexBuffer, 0u);
    EXPECT_EQ(copied.indexBuffer, 0u);
    EXPECT_TRUE(copied.bindings.empty());

    // The mesh takes these arrays over, so they come from new[] rather than from a vector, and the
    // test does not delete them.
    Vertex* ownVertices = new Vertex[2];
    std::copy(vertices.begin(), vertices.end(), ownVertices);
    Face* ownFaces = new Face[1];
    ownFaces[0] = faces[0];
    Mesh adopted("adopted", ownVertices, 2, ownFaces, 1, false);
    EXPECT_EQ(adopted.vertices, ownVertices);
    EXPECT_EQ(adopted.faces, ownFaces);
}

TEST(Mesh, BoundingBoxOfThePositions)
{
    std::vector<Vertex> vertices = { makeVertex(vec3(1, -2, 3)), makeVertex(vec3(-1, 4, 0.5f)),
                                     makeVertex(vec3(0, 0, -7)) };
    vertices[1].pos.w = 100; // w takes no part
    std::unique_ptr<Mesh> mesh(meshOf(vertices, {}));
    EXPECT_EQ(mesh->bbox.min.x, -1);
    EXPECT_EQ(mesh->bbox.min.y, -2);
    EXPECT_EQ(mesh->bbox.min.z, -7);
    EXPECT_EQ(mesh->bbox.max.x, 1);
    EXPECT_EQ(mesh->bbox.max.y, 4);
    EXPECT_EQ(mesh->bbox.max.z, 3);

    std::unique_ptr<Mesh> empty(meshOf({}, {}));
    // With no vertices the box stays inside out, min above max, so a reader of bbox cannot take
    // min <= max for granted.
    EXPECT_EQ(empty->bbox.min.x, 10000000);
    EXPECT_EQ(empty->bbox.min.z, 10000000);
    EXPECT_EQ(empty->bbox.max.y, -10000000);
    EXPECT_EQ(empty->bbox.max.z, -10000000);
}

TEST(Mesh, AddArrayBindingRefusesUnknownComponentsAndTargets)
{
    std::unique_ptr<Mesh> mesh(meshOf({ makeVertex(vec3(0, 0, 0)) }, {}));
    // The values sit at the edges of what is accepted: component 5 passes and 6 does not; targets
    // 2, 10 and 17 pass while 3, 9 and 18 do not.
    const int32_t refused[][2] = { { 6, 0 }, { -1, 0 }, { 0, 3 }, { 0, 9 }, { 0, 18 }, { 0, -1 }, { 3, 100 } };
    for (const auto& r : refused) {
        EXPECT_FALSE(mesh->addArrayBinding(r[0], r[1])) << "component " << r[0] << ", target " << r[1];
        // A refusal must leave nothing behind, so the list is looked at after each pair and not
        // just at the end.
        EXPECT_TRUE(mesh->bindings.empty());
    }
    const int32_t accepted[][2] = { { 5, 17 }, { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 10 }, { 3, 10 } };
    for (const auto& a : accepted)
        EXPECT_TRUE(mesh->addArrayBinding(a[0], a[1])) << "component " << a[0] << ", target " << a[1];
    // In the order added, a repeated pair twice.
    ASSERT_EQ(mesh->bindings.size(), 6u);
    for (size_t i = 0; i < 6; i++) {
        EXPECT_EQ(mesh->bindings[i].component, accepted[i][0]);
        EXPECT_EQ(mesh->bindings[i].target, accepted[i][1]);
    }
}
