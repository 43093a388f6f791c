// The Model's own arithmetic: node transforms, bounds over instances, and
// the matrices that take a mesh's texture coordinates to a map's texels.

#include "model/Model.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const float pi = 3.14159265f;

vec2 apply(const mat3& m, const vec2& uv)
{
    return vec2(m.m[0][0] * uv.x + m.m[1][0] * uv.y + m.m[2][0], m.m[0][1] * uv.x + m.m[1][1] * uv.y + m.m[2][1]);
}

void expectNear(const vec2& a, const vec2& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
}

// A mesh of one triangle spanning the unit square's corner at the origin.
std::unique_ptr<Mesh> triangle()
{
    Vertex v[3] = { makeVertex(vec3(0, 0, 0)), makeVertex(vec3(1, 0, 0)), makeVertex(vec3(0, 1, 0)) };
    Face f;
    f.index[0] = 0;
    f.index[1] = 1;
    f.index[2] = 2;
    auto mesh = std::make_unique<Mesh>("triangle", v, 3, &f, 1, true);
    for (const Vertex& each : v)
        mesh->bbox.addVertex(vec3(each.pos.x, each.pos.y, each.pos.z));
    return mesh;
}

} // namespace

// glTF's texture space has v downwards; the mesh holds v upwards. The
// transform's expectations are computed in glTF's space as its
// specification's shader code does, then mirrored.
TEST(TextureMatrix, TransformsApplyInGltfSpaceAndMirrorForTopRowFirstImages)
{
    MaterialMap plain;
    expectNear(apply(getTextureMatrix(plain, nullptr), vec2(0.25f, 0.75f)), vec2(0.25f, 0.75f));

    MaterialMap map;
    map.hasTransform = true;
    map.transform.offset = vec2(0.5f, 0.25f);
    map.transform.rotation = pi / 2;
    map.transform.scale = vec2(2, 0.5f);
    const vec2 mesh(0.2f, 0.9f);
    const vec2 gltf(mesh.x, 1 - mesh.y);
    // T * R * S on (u, v, 1), R's columns (cos, sin) and (-sin, cos).
    const vec2 scaled(gltf.x * 2, gltf.y * 0.5f);
    const vec2 turned(std::cos(pi / 2) * scaled.x - std::sin(pi / 2) * scaled.y,
                      std::sin(pi / 2) * scaled.x + std::cos(pi / 2) * scaled.y);
    const vec2 moved(turned.x + 0.5f, turned.y + 0.25f);
    expectNear(apply(getTextureMatrix(map, nullptr), mesh), vec2(moved.x, 1 - moved.y));

    // A picture whose row 0 is its top is addressed by glTF's v itself.
    ModelImage topFirst;
    topFirst.flipV = true;
    expectNear(apply(getTextureMatrix(map, &topFirst), mesh), moved);
    expectNear(apply(getTextureMatrix(plain, &topFirst), mesh), gltf);
}

TEST(ModelTransforms, WorldTransformsComposeParentsFirstWhateverTheNodeOrder)
{
    Model model;
    model.nodes.resize(3);
    // Node 0 is the child of node 2, which is the child of node 1.
    model.nodes[0].parent = 2;
    model.nodes[0].translation = vec3(1, 0, 0);
    model.nodes[2].parent = 1;
    model.nodes[2].rotation = quat::fromAxisAngle(vec3(0, 0, 1), pi / 2);
    model.nodes[1].scale = vec3(2, 2, 2);
    model.nodes[1].children = { 2 };
    model.nodes[2].children = { 0 };
    std::vector<mat4> world;
    model.computeWorldTransforms(world);
    const vec3 p = world[0].transformPoint(vec3(0, 0, 0));
    EXPECT_NEAR(p.x, 0, 1e-5f);
    EXPECT_NEAR(p.y, 2, 1e-5f);
    EXPECT_NEAR(p.z, 0, 1e-5f);

    // A node given as a matrix keeps it.
    model.nodes[1].hasMatrix = true;
    model.nodes[1].matrix = mat4::translate(vec3(0, 0, 5));
    model.computeWorldTransforms(world);
    EXPECT_NEAR(world[0].transformPoint(vec3(0, 0, 0)).z, 5, 1e-5f);
}

TEST(ModelTransforms, AParentCycleEndsWithFiniteTransforms)
{
    Model model;
    model.nodes.resize(2);
    model.nodes[0].parent = 1;
    model.nodes[1].parent = 0;
    model.nodes[0].translation = vec3(1, 2, 3);
    std::vector<mat4> world;
    model.computeWorldTransforms(world);
    ASSERT_EQ(world.size(), 2u);
    for (const mat4& m : world)
        for (int k = 0; k < 16; k++)
            EXPECT_TRUE(std::isfinite(static_cast<const float*>(m)[k]));
}

TEST(ModelBounds, EveryInstanceOfASharedMeshCountsOnceItsNodeIsInTheScene)
{
    Model model;
    model.meshes.resize(1);
    model.meshes[0].primitives.resize(1);
    model.meshes[0].primitives[0].mesh = triangle();
    model.nodes.resize(3);
    for (int i = 0; i < 3; i++) {
        model.nodes[static_cast<size_t>(i)].mesh = 0;
        model.nodes[static_cast<size_t>(i)].translation = vec3(10.0f * static_cast<float>(i), 0, 0);
    }
    EXPECT_GT(getModelBounds(model).min.x, getModelBounds(model).max.x) << "no roots, no scene";
    model.roots = { 0, 1 };
    const BoundingBox box = getModelBounds(model);
    EXPECT_NEAR(box.min.x, 0, 1e-6f);
    EXPECT_NEAR(box.max.x, 11, 1e-6f) << "node 2 is not in the scene";
    EXPECT_NEAR(box.max.y, 1, 1e-6f);
}
