// Skinning and morphing on the CPU against the definitions worked out in
// the test (joint matrices from the test's own world transforms, normals by
// the inverse transpose the math library computes, targets added to the
// shape without morphing), the skinned mesh drawn where its joints put it
// whatever its own node does, damaged influences and targets, and the
// bounds over an animation.

#include "model/Animation.h"
#include "model/Skinning.h"

#include "tests/model/AnimationFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace animtest;

namespace {

const float notANumber = std::numeric_limits<float>::quiet_NaN();

void expectNear(const vec3& got, const vec3& want, const std::string& where, float tolerance = 1e-5f)
{
    EXPECT_NEAR(got.x, want.x, tolerance) << where;
    EXPECT_NEAR(got.y, want.y, tolerance) << where;
    EXPECT_NEAR(got.z, want.z, tolerance) << where;
}

vec3 unitOf(vec3 v)
{
    return v.normalize();
}

mat4 blendOf(const std::vector<mat4>& matrices, const std::vector<float>& weights)
{
    mat4 sum = {};
    float total = 0;
    for (size_t i = 0; i < matrices.size(); i++) {
        for (int c = 0; c < 4; c++)
            for (int r = 0; r < 4; r++)
                sum.m[c][r] += weights[i] * matrices[i].m[c][r];
        total += weights[i];
    }
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++)
            sum.m[c][r] /= total;
    return sum;
}

// Node 0 draws a strip of two columns (x = 0, 1, 2) skinned to joints 1
// (at the origin) and 2 (its child, one along x); the mesh node is moved
// and scaled, which the skinned result must not show. The column at x = 0
// follows joint 1, x = 2 joint 2, x = 1 both halves.
struct SkinnedStrip {
    std::unique_ptr<Model> model = nodesModel(3);
    const float columnWeight[3] = { 1, 0.5f, 0 };

    SkinnedStrip()
    {
        model->roots = { 0, 1 };
        ModelNode& meshNode = model->nodes[0];
        meshNode.translation = vec3(5, 0, 0);
        meshNode.scale = vec3(2, 2, 2);
        meshNode.mesh = 0;
        meshNode.skin = 0;
        model->nodes[1].children = { 2 };
        model->nodes[2].parent = 1;
        model->nodes[2].translation = vec3(1, 0, 0);
        ModelSkin skin;
        skin.joints = { 1, 2 };
        skin.inverseBindMatrices = { mat4::identity(), mat4::translate(vec3(-1, 0, 0)) };
        model->skins.push_back(skin);
        ModelMesh mesh;
        mesh.name = "strip";
        ModelPrimitive primitive;
        primitive.mesh = stripMesh(2);
        for (int v = 0; v < primitive.mesh->numVertices; v++) {
            const float w = columnWeight[v / 2];
            primitive.joints[0].push_back({ 0, 1, 0, 0 });
            primitive.weights[0].push_back(vec4(w, 1 - w, 0, 0));
        }
        mesh.primitives.push_back(std::move(primitive));
        model->meshes.push_back(std::move(mesh));
    }

    const ModelMesh& mesh() const { return model->meshes[0]; }
    const Mesh& shape() const { return *mesh().primitives[0].mesh; }
};

struct Deformed {
    std::vector<vec3> positions, normals, tangents, binormals;
    DeformedVertices out;

    explicit Deformed(size_t count) : positions(count), normals(count), tangents(count), binormals(count)
    {
        out.positions = positions.data();
        out.normals = normals.data();
        out.tangents = tangents.data();
        out.binormals = binormals.data();
        out.count = count;
    }
};

} // namespace

TEST(Skinning, TheSkinIsDrawnWhereItsJointsPutItWhateverItsNodeDoes)
{
    SkinnedStrip strip;
    strip.model->animations.resize(1);
    const quat quarter = turn(vec3(0, 0, 1), 90);
    addChannel(strip.model->animations[0],
               sampler(Interpolation::step, { 0 }, { quarter.x, quarter.y, quarter.z, quarter.w }, 4), 2,
               AnimationPath::rotation);
    Messages messages;
    AnimationState state(*strip.model);
    EXPECT_EQ(messages.count(), 0u) << messages.all();
    std::vector<mat4> world, joints;

    // At rest every joint matrix undoes the mesh node alone.
    state.computeWorldTransforms(world);
    ASSERT_TRUE(computeJointMatrices(*strip.model, world, 0, joints));
    ASSERT_EQ(joints.size(), 2u);
    expectNear(joints[1].transformPoint(vec3(1, 2, 3)), vec3(-2, 1, 1.5f), "rest");

    // Joint 2 turned a quarter about z: the strip's far column folds up
    // round x = 1, (2, 0) to (1, 1) and (2, 1) to (0, 1); the middle column
    // takes half of each joint, (1, 1) to (0.5, 0.5).
    ASSERT_TRUE(state.evaluate(0, 0, false));
    state.computeWorldTransforms(world);
    ASSERT_TRUE(computeJointMatrices(*strip.model, world, 0, joints));
    Deformed deformed(6);
    ASSERT_TRUE(deformPrimitive(strip.mesh(), 0, joints, state.pose().weights[0], deformed.out));
    const vec3 drawn[6] = { vec3(0, 0, 0), vec3(0, 1, 0), vec3(1, 0, 0), vec3(0.5f, 0.5f, 0),
                            vec3(1, 1, 0), vec3(0, 1, 0) };
    for (size_t v = 0; v < 6; v++)
        expectNear(world[0].transformPoint(deformed.positions[v]), drawn[v], "vertex " + std::to_string(v));
    // The far column's frame turned with it; the normal stays +z.
    expectNear(deformed.tangents[4], vec3(0, 1, 0), "tangent");
    expectNear(deformed.binormals[4], vec3(-1, 0, 0), "binormal");
    expectNear(deformed.normals[4], vec3(0, 0, 1), "normal");
}

TEST(Skinning, PositionsAndFramesFollowTheBlendOfTheJointMatrices)
{
    // A turn at the root and a squash of the child (at 1 s a mirroring
    // one), so that normals need the inverse transpose and its sign.
    SkinnedStrip strip;
    const ModelNode& root = strip.model->nodes[1];
    const ModelNode& child = strip.model->nodes[2];
    strip.model->animations.resize(1);
    const quat tilt = turn(vec3(1, 1, 0), 35), bend = turn(vec3(0, 0, 1), 50);
    addChannel(strip.model->animations[0], sampler(Interpolation::step, { 0 }, { tilt.x, tilt.y, tilt.z, tilt.w }, 4),
               1, AnimationPath::rotation);
    addChannel(strip.model->animations[0], sampler(Interpolation::step, { 0 }, { 0.5f, 0.25f, 0 }, 3), 1,
               AnimationPath::translation);
    addChannel(strip.model->animations[0], sampler(Interpolation::step, { 0 }, { bend.x, bend.y, bend.z, bend.w }, 4),
               2, AnimationPath::rotation);
    const vec3 squashes[2] = { vec3(3, 0.5f, 1), vec3(-3, 0.5f, 1) };
    addChannel(strip.model->animations[0],
               sampler(Interpolation::step, { 0, 1 },
                       { squashes[0].x, squashes[0].y, squashes[0].z, squashes[1].x, squashes[1].y, squashes[1].z }, 3),
               2, AnimationPath::scale);
    // Frames off the scale's axes, where the inverse transpose and the
    // matrix itself turn a normal differently.
    for (int v = 0; v < strip.shape().numVertices; v++) {
        Vertex& vertex = strip.model->meshes[0].primitives[0].mesh->vertices[v];
        vertex.n = vec3(0, -0.6f, 0.8f);
        vertex.b = vertex.n ^ vertex.t;
    }
    AnimationState state(*strip.model);

    for (int second = 0; second < 2; second++) {
        // The test's own world transforms of the pose.
        const mat4 rootWorld = composeTransform(vec3(0.5f, 0.25f, 0), tilt, root.scale);
        const mat4 childWorld = rootWorld * composeTransform(child.translation, bend, squashes[second]);
        const mat4 meshWorld = composeTransform(vec3(5, 0, 0), quat::identity(), vec3(2, 2, 2));
        const ModelSkin& skin = strip.model->skins[0];
        const std::vector<mat4> expectedJoints = { meshWorld.inverse() * rootWorld * skin.inverseBindMatrices[0],
                                                   meshWorld.inverse() * childWorld * skin.inverseBindMatrices[1] };

        ASSERT_TRUE(state.evaluate(0, static_cast<float>(second), false));
        std::vector<mat4> world, joints;
        state.computeWorldTransforms(world);
        ASSERT_TRUE(computeJointMatrices(*strip.model, world, 0, joints));
        for (size_t j = 0; j < 2; j++)
            for (int c = 0; c < 4; c++)
                for (int r = 0; r < 4; r++)
                    EXPECT_NEAR(joints[j].m[c][r], expectedJoints[j].m[c][r], 1e-5f) << j << " " << c << " " << r;

        Deformed deformed(6);
        ASSERT_TRUE(deformPrimitive(strip.mesh(), 0, joints, {}, deformed.out));
        for (size_t v = 0; v < 6; v++) {
            const Vertex& vertex = strip.shape().vertices[v];
            const float w = strip.columnWeight[v / 2];
            const mat4 s = blendOf(expectedJoints, { w, 1 - w });
            const std::string where = "at " + std::to_string(second) + " s, vertex " + std::to_string(v);
            expectNear(deformed.positions[v], s.transformPoint(vec3(vertex.pos.x, vertex.pos.y, vertex.pos.z)),
                       where);
            expectNear(deformed.tangents[v], unitOf(s.transformDirection(vertex.t)), where + " tangent");
            expectNear(deformed.binormals[v], unitOf(s.transformDirection(vertex.b)), where + " binormal");
            // The normal where the blend stays clear of folding flat (half a
            // mirror and half not can flatten the strip).
            const mat3 upper = s.upper3x3();
            if (std::fabs(upper.det()) < 0.05f)
                continue;
            expectNear(deformed.normals[v], unitOf(s.inverse().transposed().transformDirection(vertex.n)),
                       where + " normal");
            // Still a frame: the surface directions at right angles to the normal.
            EXPECT_NEAR(deformed.normals[v] & deformed.tangents[v], 0, 1e-5f) << where;
        }

        // Arrays left null are not computed; the others come out the same.
        std::vector<vec3> positions(6);
        DeformedVertices only;
        only.positions = positions.data();
        only.count = 6;
        ASSERT_TRUE(deformPrimitive(strip.mesh(), 0, joints, {}, only));
        for (size_t v = 0; v < 6; v++)
            expectNear(positions[v], deformed.positions[v], "positions alone");
    }
}

TEST(Skinning, EightInfluencesAreWeighedByTheirShareAndStrayOnesCountForNothing)
{
    // Eight joints, joint i moved i along x and 1 along y, bound at the
    // origin; a mesh of one column whose vertices carry eight influences.
    auto model = nodesModel(9);
    model->nodes[0].mesh = 0;
    model->nodes[0].skin = 0;
    ModelSkin skin;
    for (int j = 0; j < 8; j++) {
        model->nodes[static_cast<size_t>(j + 1)].translation = vec3(static_cast<float>(j), 1, 0);
        skin.joints.push_back(j + 1);
        skin.inverseBindMatrices.push_back(mat4::identity());
    }
    model->skins.push_back(skin);
    struct Case {
        const char* name;
        std::array<uint16_t, 4> joints[2];
        vec4 weights[2];
        float x, y; // where the vertex at (0, 0) goes
    };
    // Weights 1..8 of 36 over joints 0..7: x = (0*1 + 1*2 + ... + 7*8) / 36.
    const float spread = (0 * 1 + 1 * 2 + 2 * 3 + 3 * 4 + 4 * 5 + 5 * 6 + 6 * 7 + 7 * 8) / 36.0f;
    const Case cases[] = {
        { "eight shares", { { 0, 1, 2, 3 }, { 4, 5, 6, 7 } }, { vec4(1 / 36.0f, 2 / 36.0f, 3 / 36.0f, 4 / 36.0f), vec4(5 / 36.0f, 6 / 36.0f, 7 / 36.0f, 8 / 36.0f) },
          spread, 1 },
        { "shares not summing to one", { { 0, 1, 2, 3 }, { 4, 5, 6, 7 } }, { vec4(1, 2, 3, 4), vec4(5, 6, 7, 8) }, spread,
          1 },
        { "second set alone", { { 0, 0, 0, 0 }, { 6, 7, 0, 0 } }, { vec4(0, 0, 0, 0), vec4(0.5f, 0.5f, 0, 0) }, 6.5f, 1 },
        { "joint out of range", { { 3, 40, 0, 0 }, { 0, 0, 0, 0 } }, { vec4(0.5f, 0.5f, 0, 0), vec4(0, 0, 0, 0) }, 3, 1 },
        { "weight not a number", { { 3, 5, 0, 0 }, { 0, 0, 0, 0 } }, { vec4(0.5f, notANumber, 0, 0), vec4(0, 0, 0, 0) }, 3, 1 },
        { "negative weight", { { 3, 5, 0, 0 }, { 0, 0, 0, 0 } }, { vec4(0.5f, -1, 0, 0), vec4(0, 0, 0, 0) }, 3, 1 },
        { "no weight at all", { { 3, 5, 0, 0 }, { 0, 0, 0, 0 } }, { vec4(0, 0, 0, 0), vec4(0, 0, 0, 0) }, 0, 0 },
    };
    for (const Case& c : cases) {
        ModelPrimitive primitive;
        primitive.mesh = stripMesh(1);
        for (int k = 0; k < 2; k++) {
            primitive.joints[k].assign(4, c.joints[k]);
            primitive.weights[k].assign(4, c.weights[k]);
        }
        model->meshes.clear();
        model->meshes.emplace_back();
        model->meshes[0].primitives.push_back(std::move(primitive));
        std::vector<mat4> world, joints;
        model->computeWorldTransforms(world);
        ASSERT_TRUE(computeJointMatrices(*model, world, 0, joints));
        Deformed deformed(4);
        ASSERT_TRUE(deformPrimitive(model->meshes[0], 0, joints, {}, deformed.out));
        expectNear(deformed.positions[0], vec3(c.x, c.y, 0), c.name);
        expectNear(deformed.normals[0], vec3(0, 0, 1), c.name);
    }
}

TEST(Morphing, TargetsMoveTheStoredShapeByTheirWeightsLessTheDefaults)
{
    // Nine targets on a one-column strip (four vertices). The test keeps
    // the shape at zero weights; the mesh stores it at its default weights,
    // as a reader does, and the expected shape at any weights is the
    // zero-weight shape plus each target times its weight. Targets 0 to 3
    // have defaults and move positions; 4 to 8 move normals and tangents
    // too, defaulting to 0 (a stored normal is unit length, so a normal
    // target with a default weight could not be taken back out exactly).
    auto model = nodesModel(1);
    model->nodes[0].mesh = 0;
    ModelMesh mesh;
    mesh.name = "morphed";
    ModelPrimitive primitive;
    primitive.mesh = stripMesh(1);
    const size_t count = 4, targets = 9;
    std::vector<vec3> zero(count);
    for (size_t v = 0; v < count; v++) {
        const Vertex& vertex = primitive.mesh->vertices[v];
        zero[v] = vec3(vertex.pos.x, vertex.pos.y, vertex.pos.z);
    }
    for (size_t t = 0; t < targets; t++) {
        MorphTarget target;
        const float f = static_cast<float>(t + 1);
        for (size_t v = 0; v < count; v++) {
            target.positions.push_back(vec3(0.1f * f, 0.01f * f * static_cast<float>(v), -0.05f * f));
            if (t >= 4) {
                target.normals.push_back(vec3(0, 0.1f * f, 0));
                target.tangents.push_back(vec3(0, 0, -0.05f * f));
            }
        }
        primitive.targets.push_back(target);
        mesh.weights.push_back(t < 4 ? 0.2f * f : 0);
    }
    // The stored shape at the defaults.
    for (size_t v = 0; v < count; v++) {
        vec3 p = zero[v];
        for (size_t t = 0; t < targets; t++)
            p += primitive.targets[t].positions[v] * mesh.weights[t];
        primitive.mesh->vertices[v].pos = vec4(p.x, p.y, p.z, 1);
    }
    // Vertex 3 is mirrored: its binormal runs against n x t.
    primitive.mesh->vertices[3].b = vec3(0, -1, 0);
    mesh.primitives.push_back(std::move(primitive));
    model->meshes.push_back(std::move(mesh));
    const ModelMesh& morphed = model->meshes[0];

    struct Case {
        const char* name;
        std::vector<float> weights;
    };
    const Case cases[] = {
        { "defaults", morphed.weights },
        { "none given: the defaults", {} },
        { "all nine", { 1, 0, 0.5f, -0.25f, 0.3f, 0.2f, 0.1f, 0.4f, 1 } },
        { "three given, the rest default", { 0, 0, 0 } },
        { "not a number: the default", { notANumber, 1 } },
    };
    for (const Case& c : cases) {
        std::vector<float> offsets;
        computeMorphOffsets(morphed, c.weights, offsets);
        ASSERT_EQ(offsets.size(), targets);
        Deformed deformed(count);
        ASSERT_TRUE(deformPrimitive(morphed, 0, {}, c.weights, deformed.out));
        for (size_t v = 0; v < count; v++) {
            vec3 p = zero[v], n(0, 0, 1), t(1, 0, 0);
            for (size_t k = 0; k < targets; k++) {
                const float given = k < c.weights.size() && !std::isnan(c.weights[k]) ? c.weights[k] : morphed.weights[k];
                EXPECT_NEAR(offsets[k], given - morphed.weights[k], 1e-6f) << c.name;
                p += morphed.primitives[0].targets[k].positions[v] * given;
                if (k >= 4) {
                    n += morphed.primitives[0].targets[k].normals[v] * given;
                    t += morphed.primitives[0].targets[k].tangents[v] * given;
                }
            }
            const std::string where = std::string(c.name) + ", vertex " + std::to_string(v);
            expectNear(deformed.positions[v], p, where);
            expectNear(deformed.normals[v], unitOf(n), where + " normal");
            expectNear(deformed.tangents[v], unitOf(t), where + " tangent");
            expectNear(deformed.binormals[v], unitOf(n ^ t) * (v == 3 ? -1.0f : 1.0f), where + " binormal");
        }
    }
}

TEST(Morphing, AMorphedSkinIsMorphedFirstThenSkinned)
{
    SkinnedStrip strip;
    ModelMesh& mesh = strip.model->meshes[0];
    MorphTarget lift;
    for (int v = 0; v < 6; v++)
        lift.positions.push_back(vec3(0, 0, 1));
    mesh.primitives[0].targets.push_back(lift);
    mesh.weights = { 0 };
    strip.model->nodes[0].weights = { 0.5f };
    strip.model->animations.resize(1);
    const quat quarter = turn(vec3(0, 1, 0), 90);
    addChannel(strip.model->animations[0],
               sampler(Interpolation::step, { 0 }, { quarter.x, quarter.y, quarter.z, quarter.w }, 4), 2,
               AnimationPath::rotation);
    addChannel(strip.model->animations[0], sampler(Interpolation::linear, { 0, 1 }, { 0, 1 }, 1), 0,
               AnimationPath::weights);
    AnimationState state(*strip.model);
    // At rest the node's own weight lifts the strip by a half.
    std::vector<mat4> world, joints;
    state.computeWorldTransforms(world);
    ASSERT_TRUE(computeJointMatrices(*strip.model, world, 0, joints));
    Deformed deformed(6);
    ASSERT_TRUE(deformPrimitive(mesh, 0, joints, state.pose().weights[0], deformed.out));
    expectNear(world[0].transformPoint(deformed.positions[5]), vec3(2, 1, 0.5f), "rest");

    // Lifted by 0.75, then joint 2's quarter turn about y takes (2, 1, 0.75),
    // (1, 1, 0.75) from the joint, to (1 + 0.75, 1, -1).
    ASSERT_TRUE(state.evaluate(0, 0.75f, false));
    state.computeWorldTransforms(world);
    ASSERT_TRUE(computeJointMatrices(*strip.model, world, 0, joints));
    ASSERT_TRUE(deformPrimitive(mesh, 0, joints, state.pose().weights[0], deformed.out));
    expectNear(world[0].transformPoint(deformed.positions[5]), vec3(1.75f, 1, -1), "turned");

    // Frames alone, without positions, come out the same.
    std::vector<vec3> normals(6), binormals(6);
    DeformedVertices frames;
    frames.normals = normals.data();
    frames.binormals = binormals.data();
    frames.count = 6;
    ASSERT_TRUE(deformPrimitive(mesh, 0, joints, state.pose().weights[0], frames));
    for (size_t v = 0; v < 6; v++) {
        expectNear(normals[v], deformed.normals[v], "normals alone");
        expectNear(binormals[v], deformed.binormals[v], "binormals alone");
    }
}

TEST(Skinning, DamagedSkinsAndTargetsAreReportedOnceAndNeverBreakTheDeformation)
{
    SkinnedStrip strip;
    Model& model = *strip.model;
    // A joint that is not a node, too few inverse bind matrices (one of
    // them not numbers), a stray influence, a short weight set, a target
    // of the wrong length, and a second node with a skin that does not
    // exist.
    model.skins[0].joints = { 1, 2, 50 };
    model.skins[0].inverseBindMatrices[0].m[0][0] = notANumber;
    ModelPrimitive& primitive = model.meshes[0].primitives[0];
    primitive.joints[0][1] = { 7, 1, 0, 0 };
    primitive.joints[1].assign(3, { 0, 0, 0, 0 });
    primitive.weights[1].assign(6, vec4(0, 0, 0, 0));
    MorphTarget shortTarget;
    shortTarget.positions.assign(2, vec3(100, 0, 0));
    primitive.targets.push_back(shortTarget);
    model.meshes[0].weights = { 0 };
    model.nodes[0].weights = { 1 };
    model.nodes.push_back(ModelNode());
    model.nodes.back().mesh = 0;
    model.nodes.back().skin = 4;
    model.roots.push_back(3);

    Messages messages;
    AnimationState state(model);
    const std::vector<std::vector<std::string>> expectedWords = {
        { "skin 0", "1 joints are not nodes" },
        { "skin 0", "2 inverse bind matrices (1 not numbers) for 3 joints" },
        { "node 3", "skin 4 does not exist" },
        { "primitive 0", "morph target 0", "2 values for 6 vertices" },
        { "primitive 0", "influence set 1", "3 joints and 6 weights for 6 vertices" },
        { "primitive 0", "1 joint influences", "(3)" },
    };
    for (const auto& words : expectedWords)
        EXPECT_TRUE(messages.has(words)) << words[1] << "\n" << messages.all();
    EXPECT_EQ(messages.count(), expectedWords.size()) << messages.all();

    // A copy does not check again.
    AnimationState copy(state);
    EXPECT_EQ(messages.count(), expectedWords.size());

    std::vector<mat4> world, joints;
    state.computeWorldTransforms(world);
    for (const int node : { 0, 3 }) {
        computeJointMatrices(model, world, node, joints);
        Deformed deformed(6);
        ASSERT_TRUE(deformPrimitive(model.meshes[0], 0, joints, state.pose().weights[static_cast<size_t>(node)],
                                    deformed.out));
        for (size_t v = 0; v < 6; v++)
            for (const vec3* each : { &deformed.positions[v], &deformed.normals[v], &deformed.tangents[v] })
                EXPECT_TRUE(std::isfinite(each->x) && std::isfinite(each->y) && std::isfinite(each->z))
                    << "node " << node << ", vertex " << v;
        // The far column, bound through the one good matrix, is in place.
        expectNear(world[static_cast<size_t>(node)].transformPoint(deformed.positions[5]), vec3(2, 1, 0),
                   "node " + std::to_string(node));
    }
    EXPECT_FALSE(computeJointMatrices(model, world, 3, joints));
    EXPECT_TRUE(joints.empty());
    EXPECT_FALSE(computeJointMatrices(model, world, 77, joints));

    // The caller's mistakes: too little room, a primitive that is not there.
    Deformed small(5);
    EXPECT_FALSE(deformPrimitive(model.meshes[0], 0, {}, {}, small.out));
    EXPECT_TRUE(messages.has({ "room for 5", "has 6" })) << messages.all();
    EXPECT_FALSE(deformPrimitive(model.meshes[0], 1, {}, {}, small.out));
    EXPECT_TRUE(messages.has({ "no primitive 1" })) << messages.all();
}

TEST(AnimationBounds, TheBoxCoversEveryMeshOverTheWholeAnimation)
{
    // A rigid strip sliding ten along x, and the skinned strip whose far
    // joint turns half a turn about z in two linear steps.
    SkinnedStrip strip;
    Model& model = *strip.model;
    model.nodes.push_back(ModelNode());
    model.nodes[3].mesh = 1;
    model.nodes[3].translation = vec3(0, -5, 0);
    model.roots.push_back(3);
    ModelMesh rigid;
    ModelPrimitive plain;
    plain.mesh = stripMesh(1);
    rigid.primitives.push_back(std::move(plain));
    model.meshes.push_back(std::move(rigid));
    model.animations.resize(1);
    addChannel(model.animations[0], sampler(Interpolation::linear, { 0, 2 }, { 0, -5, 0, 10, -5, 0 }, 3), 3,
               AnimationPath::translation);
    const quat q0 = turn(vec3(0, 0, 1), 0), q90 = turn(vec3(0, 0, 1), 90), q180 = turn(vec3(0, 0, 1), 180);
    addChannel(model.animations[0],
               sampler(Interpolation::linear, { 0, 1, 2 },
                       { q0.x, q0.y, q0.z, q0.w, q90.x, q90.y, q90.z, q90.w, q180.x, q180.y, q180.z, q180.w }, 4),
               2, AnimationPath::rotation);

    // The extremes worked out here: the far column turns about (1, 0) by
    // 0 to 180 degrees, its corner (2, 1) reaching sqrt 2 up at 45 and
    // 1 - sqrt 2 along x at 135; the rigid strip spans x 0 to 11, y -5 to -4.
    const float root2 = std::sqrt(2.0f);
    AnimationState state(model);
    const BoundingBox box = state.computeBounds(0);
    EXPECT_NEAR(box.min.x, 1 - root2, 0.01f);
    EXPECT_GE(box.min.x, 1 - root2 - 1e-5f);
    EXPECT_NEAR(box.max.x, 11, 1e-5f);
    EXPECT_NEAR(box.min.y, -5, 1e-5f);
    EXPECT_NEAR(box.max.y, root2, 0.01f);
    EXPECT_LE(box.max.y, root2 + 1e-5f);
    EXPECT_NEAR(box.min.z, 0, 1e-5f);
    EXPECT_NEAR(box.max.z, 0, 1e-5f);

    // The state's pose is left alone; without an animation the box is the
    // bind pose's.
    EXPECT_FLOAT_EQ(state.pose().translations[3].x, 0);
    const BoundingBox rest = state.computeBounds(-1);
    expectNear(rest.min, vec3(0, -5, 0), "rest min");
    expectNear(rest.max, vec3(2, 1, 0), "rest max");
    // Few samples still hold every key time.
    const BoundingBox coarse = state.computeBounds(0, 3);
    EXPECT_NEAR(coarse.max.x, 11, 1e-5f);
    EXPECT_NEAR(coarse.max.y, 1, 1e-5f);
}
