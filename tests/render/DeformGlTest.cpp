// Skinning and morphing in the renderer's vertex shader against the CPU
// path (deformPrimitive), the reference a shader must match: the shader's
// outputs read back through transform feedback for every vertex, and
// pictures of instances that each keep their own pose. The models are built
// here: strips whose vertices take influences and target displacements
// from a seeded generator, damaged ones among them.

#include "glext/EntryPoints.h"
#include "model/Animation.h"
#include "model/Skinning.h"
#include "render/ModelRenderer.h"
#include "tests/model/AnimationFixtures.h"
#include "tests/render/RenderFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace animtest;

namespace {

struct DeformCase {
    const char* name;
    int joints;    // 0: not skinned
    int sets;      // influence sets, 1 or 2
    int targets;   // morph targets, every one with a weight away from its default
    bool damaged;  // influences past the skin, weights zero, negative or not a number
    bool mirrored; // one joint mirrors (a negative scale)
};

const DeformCase kCases[] = {
    { "four influences among three joints", 3, 1, 0, false, false },
    { "eight influences among 300 joints", 300, 2, 0, false, false },
    { "ten targets at once moving positions, normals and tangents", 0, 1, 10, false, false },
    { "nine targets, then eight influences, one joint mirroring", 5, 2, 9, false, true },
    { "damaged influences", 4, 2, 0, true, false },
};

vec3 unitOf(vec3 v)
{
    return v.normalize();
}

float randomIn(std::mt19937& random, float low, float high)
{
    return std::uniform_real_distribution<float>(low, high)(random);
}

vec3 randomVector(std::mt19937& random, float size)
{
    return vec3(randomIn(random, -size, size), randomIn(random, -size, size), randomIn(random, -size, size));
}

// Node 0 draws a strip of 12 columns from the joints' nodes 1...: a chain,
// each joint turned, scaled and moved from its parent, its inverse bind
// matrix some other transform. Node 0 itself is placed away from the origin,
// which a skinned result does not show.
std::unique_ptr<Model> deformedStrip(const DeformCase& c)
{
    std::mt19937 random(1234);
    std::unique_ptr<Model> model = nodesModel(1 + c.joints);
    model->roots = { 0 };
    ModelNode& meshNode = model->nodes[0];
    meshNode.translation = vec3(0.5f, -0.25f, 0.1f);
    meshNode.rotation = turn(vec3(0, 0, 1), 20);
    meshNode.mesh = 0;
    ModelMesh mesh;
    mesh.name = "strip";
    ModelPrimitive primitive;
    primitive.mesh = stripMesh(12);
    const size_t vertices = static_cast<size_t>(primitive.mesh->numVertices);
    // Frames that are not quite orthogonal, as files give them.
    for (size_t v = 0; v < vertices; v++) {
        Vertex& vertex = primitive.mesh->vertices[v];
        vertex.n = unitOf(vertex.n + randomVector(random, 0.3f));
        vertex.t = unitOf(vertex.t + randomVector(random, 0.3f));
        vertex.b = unitOf(vertex.b * (v % 3 == 0 ? -1.0f : 1.0f) + randomVector(random, 0.3f));
    }
    if (c.joints > 0) {
        meshNode.skin = 0;
        ModelSkin skin;
        for (int j = 0; j < c.joints; j++) {
            const size_t index = static_cast<size_t>(j + 1);
            ModelNode& joint = model->nodes[index];
            joint.translation = randomVector(random, j == 0 ? 0.5f : 0.05f);
            joint.rotation = turn(unitOf(randomVector(random, 1) + vec3(0, 0, 0.01f)), randomIn(random, -30, 30));
            joint.scale = vec3(randomIn(random, 0.8f, 1.2f), randomIn(random, 0.8f, 1.2f), randomIn(random, 0.8f, 1.2f));
            if (c.mirrored && j == c.joints - 1)
                joint.scale.x = -joint.scale.x;
            if (j > 0) {
                joint.parent = j;
                model->nodes[static_cast<size_t>(j)].children.push_back(j + 1);
            } else {
                model->roots.push_back(1);
            }
            skin.joints.push_back(j + 1);
            skin.inverseBindMatrices.push_back(mat4::translate(randomVector(random, 0.5f))
                                               * mat4::fromMat3(mat3::rotateZ(randomIn(random, -0.5f, 0.5f))));
        }
        model->skins.push_back(skin);
        for (int set = 0; set < c.sets; set++) {
            primitive.joints[set].resize(vertices);
            primitive.weights[set].resize(vertices);
            for (size_t v = 0; v < vertices; v++)
                for (int i = 0; i < 4; i++) {
                    primitive.joints[set][v][static_cast<size_t>(i)] =
                        static_cast<uint16_t>(std::uniform_int_distribution<int>(0, c.joints - 1)(random));
                    primitive.weights[set][v][i] = randomIn(random, 0.05f, 1);
                }
        }
        if (c.damaged) {
            const float notANumber = std::numeric_limits<float>::quiet_NaN();
            for (size_t v = 0; v < vertices; v += 2) {
                primitive.joints[0][v][0] = static_cast<uint16_t>(c.joints + static_cast<int>(v)); // past the skin
                primitive.weights[0][v][1] = 0;
                primitive.weights[1][v][2] = -0.5f;
                primitive.weights[1][v][3] = notANumber;
            }
            // One vertex without an influence that counts stays as it is.
            primitive.weights[0][5] = vec4(0, 0, 0, 0);
            primitive.weights[1][5] = vec4(notANumber, -1, 0, 0);
        }
    }
    for (int t = 0; t < c.targets; t++) {
        MorphTarget target;
        for (size_t v = 0; v < vertices; v++) {
            target.positions.push_back(randomVector(random, 0.2f));
            // Some targets move only the position.
            if (t % 3 != 2) {
                target.normals.push_back(randomVector(random, 0.3f));
                target.tangents.push_back(randomVector(random, 0.3f));
            }
        }
        primitive.targets.push_back(target);
        // The mesh holds the shape at its defaults; the node asks for others.
        mesh.weights.push_back(t % 2 == 0 ? 0.0f : 0.25f);
        meshNode.weights.push_back(randomIn(random, -0.5f, 1));
    }
    mesh.primitives.push_back(std::move(primitive));
    model->meshes.push_back(std::move(mesh));
    return model;
}

struct Vertices {
    std::vector<vec3> arrays[4];
    DeformedVertices out;

    explicit Vertices(size_t count)
    {
        for (std::vector<vec3>& a : arrays)
            a.assign(count, vec3(1e9f, 1e9f, 1e9f));
        out.positions = arrays[0].data();
        out.normals = arrays[1].data();
        out.tangents = arrays[2].data();
        out.binormals = arrays[3].data();
        out.count = count;
    }
};

void expectSame(const Vertices& gpu, const Vertices& cpu)
{
    const char* const names[4] = { "position", "normal", "tangent", "binormal" };
    for (int a = 0; a < 4; a++)
        for (size_t v = 0; v < cpu.out.count; v++) {
            const vec3 got = gpu.arrays[a][v], want = cpu.arrays[a][v];
            const float tolerance = 2e-4f * (1 + want.length());
            EXPECT_NEAR(got.x, want.x, tolerance) << names[a] << " of vertex " << v;
            EXPECT_NEAR(got.y, want.y, tolerance) << names[a] << " of vertex " << v;
            EXPECT_NEAR(got.z, want.z, tolerance) << names[a] << " of vertex " << v;
        }
}

// The CPU path at the pose (null: the model's nodes).
Vertices cpuDeformed(const Model& model, const AnimationState* pose)
{
    std::vector<mat4> world, joints;
    if (pose)
        pose->computeWorldTransforms(world);
    else
        model.computeWorldTransforms(world);
    computeJointMatrices(model, world, 0, joints);
    const ModelMesh& mesh = model.meshes[0];
    Vertices cpu(static_cast<size_t>(mesh.primitives[0].mesh->numVertices));
    EXPECT_TRUE(deformPrimitive(mesh, 0, joints, pose ? pose->pose().weights[0] : model.nodes[0].weights, cpu.out));
    return cpu;
}

// An animation turning the first joint and moving the weights, so a pose
// differs from the nodes.
void addMotion(Model& model, const DeformCase& c)
{
    ModelAnimation animation;
    animation.name = "motion";
    if (c.joints > 0) {
        const quat a = turn(vec3(0, 0, 1), 0), b = turn(vec3(0.3f, 0.2f, 1), 70);
        addChannel(animation, sampler(Interpolation::linear, { 0, 1 }, { a.x, a.y, a.z, a.w, b.x, b.y, b.z, b.w }, 4),
                   1, AnimationPath::rotation);
    }
    if (c.targets > 0) {
        std::vector<float> values;
        for (int key = 0; key < 2; key++)
            for (int t = 0; t < c.targets; t++)
                values.push_back(key == 0 ? 0.0f : 0.1f * static_cast<float>(t + 1));
        addChannel(animation, sampler(Interpolation::linear, { 0, 1 }, values, c.targets), 0, AnimationPath::weights);
    }
    model.animations.push_back(animation);
}

ModelMaterial unlitColour(const vec4& colour)
{
    ModelMaterial m;
    m.unlit = true;
    m.baseColorFactor = colour;
    return m;
}

// A unit square (stripMesh(1), x and y from 0 to 1) wholly bound to one
// joint, unlit white, drawn by mesh node 0 with skin 0 of joint node 1.
std::unique_ptr<Model> skinnedSquare()
{
    std::unique_ptr<Model> model = nodesModel(2);
    model->materials.push_back(unlitColour(vec4(1, 1, 1, 1)));
    ModelMesh mesh;
    ModelPrimitive primitive;
    primitive.mesh = stripMesh(1);
    primitive.material = 0;
    const size_t vertices = static_cast<size_t>(primitive.mesh->numVertices);
    primitive.joints[0].assign(vertices, { 0, 0, 0, 0 });
    primitive.weights[0].assign(vertices, vec4(1, 0, 0, 0));
    mesh.primitives.push_back(std::move(primitive));
    model->meshes.push_back(std::move(mesh));
    model->nodes[0].mesh = 0;
    model->nodes[0].skin = 0;
    ModelSkin skin;
    skin.joints = { 1 };
    skin.inverseBindMatrices = { mat4::identity() };
    model->skins.push_back(skin);
    return model;
}

const Rgba kWhite = { 255, 255, 255, 255 };
const Rgba kBlack = { 0, 0, 0, 255 };

} // namespace

TEST(RenderDeform, TheShadersVerticesAreTheCpuPaths)
{
    for (const DeformCase& c : kCases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Model> model = deformedStrip(c);
        addMotion(*model, c);
        const size_t count = static_cast<size_t>(model->meshes[0].primitives[0].mesh->numVertices);
        ModelRenderer renderer;
        AnimationState state(*model);
        ASSERT_TRUE(state.evaluate(0, 0.6f, false));
        for (const AnimationState* pose : { static_cast<const AnimationState*>(nullptr), static_cast<const AnimationState*>(&state) }) {
            SCOPED_TRACE(pose ? "at a pose" : "at the model's nodes");
            Vertices gpu(count);
            ASSERT_TRUE(renderer.readDeformedVertices(*model, 0, 0, gpu.out, pose));
            expectSame(gpu, cpuDeformed(*model, pose));
            EXPECT_EQ(renderer.getStats().deformed, 1);
            EXPECT_EQ(renderer.getStats().deformedOnCpu, 0);
        }
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

// Targets the driver could not hold are morphed on the CPU, and drawn so.
TEST(RenderDeform, APartMarkedForTheCpuIsDeformedThere)
{
    const DeformCase& c = kCases[3];
    std::unique_ptr<Model> model = deformedStrip(c);
    model->meshes[0].primitives[0].targetsOnCpu = true;
    ModelRenderer renderer;
    Vertices gpu(static_cast<size_t>(model->meshes[0].primitives[0].mesh->numVertices));
    ASSERT_TRUE(renderer.readDeformedVertices(*model, 0, 0, gpu.out));
    EXPECT_EQ(model->meshes[0].primitives[0].targetsTexture, 0u);
    EXPECT_EQ(renderer.getStats().deformedOnCpu, 1);
    EXPECT_EQ(renderer.getStats().deformed, 0);
    expectSame(gpu, cpuDeformed(*model, nullptr));
}

// Three nodes draw one skinned mesh, each with a skin of its own: one
// instanced draw in which every square is where its own joint puts it.
TEST(RenderDeform, InstancesOfOneMeshKeepTheirOwnJoints)
{
    std::unique_ptr<Model> model = skinnedSquare();
    const vec2 corners[3] = { vec2(-0.9f, -0.9f), vec2(-0.2f, -0.3f), vec2(0.4f, 0.3f) };
    model->nodes.resize(6);
    model->roots.clear();
    model->skins.clear();
    for (int i = 0; i < 3; i++) {
        ModelNode& drawing = model->nodes[static_cast<size_t>(i)];
        drawing = ModelNode();
        drawing.mesh = 0;
        drawing.skin = i;
        ModelNode& joint = model->nodes[static_cast<size_t>(3 + i)];
        joint = ModelNode();
        joint.translation = vec3(corners[i].x, corners[i].y, 0);
        joint.scale = vec3(0.5f, 0.5f, 1);
        ModelSkin skin;
        skin.joints = { 3 + i };
        skin.inverseBindMatrices = { mat4::identity() };
        model->skins.push_back(skin);
        model->roots.push_back(i);
        model->roots.push_back(3 + i);
    }
    clearView();
    ModelRenderer renderer;
    ASSERT_TRUE(renderer.draw(*model, squareView()));
    EXPECT_EQ(renderer.getStats().drawCalls, 1);
    EXPECT_EQ(renderer.getStats().instances, 3);
    EXPECT_EQ(renderer.getStats().deformed, 3);
    for (const vec2& corner : corners) {
        EXPECT_TRUE(closeTo(pixelAtView(corner.x + 0.25, corner.y + 0.25), kWhite, 1)) << corner.x;
        EXPECT_TRUE(closeTo(pixelAtView(corner.x + 0.6, corner.y + 0.25), kBlack, 0)) << corner.x;
    }
    // Where the mesh is before skinning, nothing is drawn.
    EXPECT_TRUE(closeTo(pixelAtView(0.95, 0.95), kBlack, 0));
}

// Two states of one model, each at its own time, drawn one after the
// other: the square at both places, and the model's nodes unchanged.
TEST(RenderDeform, TwoStatesOfOneModelDrawItAtTheirOwnTimes)
{
    std::unique_ptr<Model> model = skinnedSquare();
    model->roots = { 0, 1 };
    model->nodes[1].scale = vec3(0.5f, 0.5f, 1);
    ModelAnimation slide;
    addChannel(slide, sampler(Interpolation::linear, { 0, 2 }, { -0.8f, -0.6f, 0, 0.2f, 0.3f, 0 }, 3), 1,
               AnimationPath::translation);
    model->animations.push_back(slide);
    AnimationState early(*model), late(*model);
    ASSERT_TRUE(early.evaluate(0, 0, false));
    ASSERT_TRUE(late.evaluate(0, 1.5f, false));
    clearView();
    ModelRenderer renderer;
    ASSERT_TRUE(renderer.draw(*model, squareView(), &early));
    ASSERT_TRUE(renderer.draw(*model, squareView(), &late));
    // At 1.5 s three quarters of the way: (-0.8, -0.6) + 0.75 * (1, 0.9).
    const vec2 places[2] = { vec2(-0.8f, -0.6f), vec2(-0.05f, 0.075f) };
    for (const vec2& p : places) {
        EXPECT_TRUE(closeTo(pixelAtView(p.x + 0.25, p.y + 0.25), kWhite, 1)) << p.x;
        EXPECT_TRUE(closeTo(pixelAtView(p.x - 0.1, p.y + 0.25), kBlack, 0)) << p.x;
    }
    EXPECT_TRUE(closeTo(pixelAtView(0.7, 0.7), kBlack, 0));
    EXPECT_FLOAT_EQ(model->nodes[1].translation.x, 0);
}

TEST(RenderDeform, ADeformingDrawLeavesTheGlStateAsItFoundIt)
{
    std::unique_ptr<Model> model = deformedStrip(kCases[3]);
    model->materials.push_back(unlitColour(vec4(1, 0, 0, 1)));
    model->meshes[0].primitives[0].material = 0;
    ModelRenderer renderer;
    for (int round = 0; round < 2; round++) {
        const std::vector<GLint> before = glStateSnapshot();
        ASSERT_TRUE(renderer.draw(*model, squareView()));
        EXPECT_EQ(glStateSnapshot(), before) << "round " << round;
        Vertices gpu(static_cast<size_t>(model->meshes[0].primitives[0].mesh->numVertices));
        ASSERT_TRUE(renderer.readDeformedVertices(*model, 0, 0, gpu.out));
        EXPECT_EQ(glStateSnapshot(), before) << "round " << round;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        // Some state away from the defaults for the second round.
        glActiveTexture(GL_TEXTURE9);
        glBindTexture(GL_TEXTURE_BUFFER, model->meshes[0].primitives[0].targetsTexture);
        glActiveTexture(GL_TEXTURE0);
        glBindBuffer(GL_TEXTURE_BUFFER, model->meshes[0].primitives[0].targetsBuffer);
        glEnable(GL_RASTERIZER_DISCARD);
    }
    glDisable(GL_RASTERIZER_DISCARD);
    glActiveTexture(GL_TEXTURE9);
    glBindTexture(GL_TEXTURE_BUFFER, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindBuffer(GL_TEXTURE_BUFFER, 0);
}

TEST(RenderDeform, WhatCannotBeDeformedIsRefusedWithAMessage)
{
    std::unique_ptr<Model> model = deformedStrip(kCases[0]);
    std::unique_ptr<Model> other = deformedStrip(kCases[0]);
    AnimationState foreign(*other);
    const size_t count = static_cast<size_t>(model->meshes[0].primitives[0].mesh->numVertices);
    Vertices room(count), tooShort(count - 1);
    ModelRenderer renderer;
    const struct {
        const char* name;
        int node;
        size_t primitive;
        const Vertices* out;
        const AnimationState* pose;
        const char* message;
    } cases[] = {
        { "a node without a mesh", 1, 0, &room, nullptr, "node 1 draws no primitive 0" },
        { "a node that does not exist", 7, 0, &room, nullptr, "node 7 draws no primitive 0" },
        { "a primitive that does not exist", 0, 1, &room, nullptr, "node 0 draws no primitive 1" },
        { "arrays too short", 0, 0, &tooShort, nullptr, "room for 25 deformed vertices" },
        { "a pose of another model", 0, 0, &room, &foreign, "the pose given is of another model" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Messages messages;
        EXPECT_FALSE(renderer.readDeformedVertices(*model, c.node, c.primitive, c.out->out, c.pose));
        EXPECT_TRUE(messages.has({ c.message })) << messages.all();
    }
    Messages messages;
    EXPECT_FALSE(renderer.draw(*model, squareView(), &foreign));
    EXPECT_TRUE(messages.has({ "hand-made.gltf", "the pose given is of another model" })) << messages.all();

    // A vertex shader of the program's own without the outputs read back.
    const char* vertex = "#version 330 core\nlayout(location = 0) in vec4 position;\n"
                         "void main() { gl_Position = position; }\n";
    const char* fragment = "#version 330 core\nout vec4 colour;\nvoid main() { colour = vec4(1.0); }\n";
    ASSERT_TRUE(renderer.setShaders(vertex, fragment)) << renderer.getLog();
    EXPECT_FALSE(renderer.readDeformedVertices(*model, 0, 0, room.out));
    EXPECT_TRUE(messages.has({ "cannot be read back", "worldPosition" })) << messages.all();
    EXPECT_TRUE(renderer.draw(*model, squareView())) << "the draw itself needs no outputs";

    // A pose made before the model gained a node.
    AnimationState stale(*model);
    model->nodes.push_back(ModelNode());
    EXPECT_FALSE(renderer.draw(*model, squareView(), &stale));
    EXPECT_TRUE(messages.has({ "the pose given is of 4 nodes and the model has 5 now" })) << messages.all();
}
