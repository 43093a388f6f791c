// Animation sampling and CPU skinning against plain loops written here
// over the same data: what a program would write for itself with the same
// math library, without the checks, the pose or the general cases.
//
// - sampling: 100 linear channels (translations, rotations, scales) of
//   1,000 keys each, at 10,000 time points over the animation;
// - skinning: a torus of about 100,000 vertices with four influences each
//   among 64 joints, positions and normals (by the inverse transpose).

#include "bench/BenchCase.h"

#include "mesh/ShapeGenerators.h"
#include "model/Animation.h"
#include "model/Skinning.h"

#include <algorithm>
#include <cmath>

namespace {

// Two synthetic models are built from fixed random seeds, and each feeds a pair of benchmark
// sides: the library's code and a hand-written loop. The sampling pair walks one list of time
// points over the keyed channels and writes into a pose. The skinning pair derives joint matrices
// from one set of world transforms, then deforms one torus into position and normal buffers.
// Inputs and buffers are prepared ahead of the timed loop, so the figures cover the sampling or
// skinning itself. Both pairs have to be registered before the benchmarks are run.
const int channelCount = 100, keyCount = 1000, timePoints = 10000, jointCount = 64;

// 100 nodes, each moved by one channel of its own: a third translations,
// a third rotations, a third scales.
std::unique_ptr<Model> sampledModel()
{
    auto model = std::make_unique<Model>();
    model->nodes.resize(channelCount);
    model->animations.resize(1);
    ModelAnimation& animation = model->animations[0];
    Random random(30);
    // The remainder is 0 to 20000, so the result runs from -1 to 1 in steps of 0.0001.
    auto unit = [&random] { return static_cast<float>(random.next() % 20001) / 10000.0f - 1; };
    for (int c = 0; c < channelCount; c++) {
        AnimationSampler sampler;
        const AnimationPath path = c % 3 == 0 ? AnimationPath::translation
                                              : (c % 3 == 1 ? AnimationPath::rotation : AnimationPath::scale);
        sampler.components = path == AnimationPath::rotation ? 4 : 3;
        float t = 0;
        for (int k = 0; k < keyCount; k++) {
            sampler.times.push_back(t);
            // Steps lie between 0.01 and 0.05, never zero, so key times strictly ascend, as the
            // binary search and the division in samplePlainly need. With a mean step of 0.03,
            // 1,000 keys span about 30.
            t += 0.01f + 0.02f * (unit() + 1);
            if (path == AnimationPath::rotation) {
                const quat q = quat::fromAxisAngle(vec3(unit(), unit(), unit()), 3 * unit());
                sampler.values.insert(sampler.values.end(), { q.x, q.y, q.z, q.w });
            } else
                sampler.values.insert(sampler.values.end(), { unit(), unit(), unit() });
        }
        // Channels end at different times and the longest sets the duration, so late time points
        // fall past the last key of the shorter ones. This has to read the sampler before the next
        // line moves it away.
        animation.duration = std::max(animation.duration, sampler.times.back());
        animation.samplers.push_back(std::move(sampler));
        animation.channels.push_back(AnimationChannel{ c, c, path });
    }
    return model;
}

// Evenly spaced times from 0 up to, but not including, the duration: the last is 0.9999 of it.
// Over a duration near 30 the spacing is about 0.003, so some ten successive times share one key
// interval.
std::vector<float> timesOver(float duration)
{
    std::vector<float> times(timePoints);
    for (int i = 0; i < timePoints; i++)
        times[static_cast<size_t>(i)] = duration * static_cast<float>(i) / static_cast<float>(timePoints);
    return times;
}

// The same channels as a program's own loop: find the interval, blend.
struct PlainPose {
    std::vector<vec3> translations, scales;
    std::vector<quat> rotations;
};

// Expects the pose's arrays to be sized to the node count already, and writes only the entry that
// each channel drives.
void samplePlainly(const ModelAnimation& animation, float t, PlainPose& pose)
{
    for (const AnimationChannel& channel : animation.channels) {
        const AnimationSampler& s = animation.samplers[static_cast<size_t>(channel.sampler)];
        const float* times = s.times.data();
        const size_t n = s.times.size();
        size_t k = static_cast<size_t>(std::upper_bound(times, times + n, t) - times);
        // upper_bound counts the keys at or before t, so the interval starts one earlier. Before
        // the first key k stays 0; with 1,000 keys and t past the end, 1000 becomes 998, the last
        // interval. At least two keys are needed, or n - 2 would wrap around.
        k = k == 0 ? 0 : std::min(k - 1, n - 2);
        // The clamp holds the first or last key's value for times outside the keys, where the
        // fraction would otherwise extrapolate.
        const float u = std::min(std::max((t - times[k]) / (times[k + 1] - times[k]), 0.0f), 1.0f);
        const float* a = s.values.data() + k * static_cast<size_t>(s.components);
        const float* b = a + s.components;
        const size_t node = static_cast<size_t>(channel.node);
        if (channel.path == AnimationPath::rotation)
            pose.rotations[node] = slerp(quat(a[0], a[1], a[2], a[3]), quat(b[0], b[1], b[2], b[3]), u);
        else {
            const vec3 v(a[0] + (b[0] - a[0]) * u, a[1] + (b[1] - a[1]) * u, a[2] + (b[2] - a[2]) * u);
            (channel.path == AnimationPath::translation ? pose.translations : pose.scales)[node] = v;
        }
    }
}

// A torus of about 100,000 vertices skinned to a chain of 64 joints, each
// turned a little: four influences per vertex, weights summing to one.
struct Skinned {
    std::unique_ptr<Model> model;
    std::vector<mat4> world;
};

// Node 0 carries the mesh and nodes 1 to 64 form the chain, so slot j of the skin refers to node j
// + 1. Node 1 is the root of the chain.
Skinned skinnedModel()
{
    Skinned result;
    result.model = std::make_unique<Model>();
    Model& model = *result.model;
    model.nodes.resize(jointCount + 1);
    model.nodes[0].mesh = 0;
    model.nodes[0].skin = 0;
    ModelSkin skin;
    for (int j = 1; j <= jointCount; j++) {
        ModelNode& joint = model.nodes[static_cast<size_t>(j)];
        joint.parent = j > 1 ? j - 1 : -1;
        joint.translation = vec3(0.05f, 0, 0);
        joint.rotation = quat::fromAxisAngle(vec3(0, 0, 1), 0.02f);
        skin.joints.push_back(j);
    }
    // The inverse bind matrices must come from the transforms of this first pose, before the
    // rotations change below.
    model.computeWorldTransforms(result.world);
    for (int j = 1; j <= jointCount; j++)
        skin.inverseBindMatrices.push_back(result.world[static_cast<size_t>(j)].inverse());
    model.skins.push_back(skin);
    // The pose drawn: every joint turned further.
    for (int j = 1; j <= jointCount; j++)
        model.nodes[static_cast<size_t>(j)].rotation = quat::fromAxisAngle(vec3(0.3f, 0.2f, 1), 0.05f);
    // Overwrites the bind-pose transforms with those of the drawn pose. Without it each joint's
    // world matrix would cancel against its own inverse bind matrix and the skin would not bend.
    model.computeWorldTransforms(result.world);

    ModelMesh mesh;
    ModelPrimitive primitive;
    // The grid gives 221 * 441 = 97,461 vertices, the count that addSkinning checks.
    primitive.mesh.reset(makeTorus(1, 3, 220, 440));
    Random random(64);
    const size_t count = static_cast<size_t>(primitive.mesh->numVertices);
    for (size_t v = 0; v < count; v++) {
        std::array<uint16_t, 4> joints;
        float w[4], sum = 0;
        for (int i = 0; i < 4; i++) {
            // These index the skin's joint list, not the nodes. A joint may be drawn twice for one
            // vertex; its weights then simply add up in the blend.
            joints[static_cast<size_t>(i)] = static_cast<uint16_t>(random.next() % jointCount);
            // Raw weights are 1 to 100, so the sum is at least 4 and the division below is never
            // by zero. Raw 1, 2, 3 and 4 become 0.1, 0.2, 0.3 and 0.4.
            w[i] = 1 + static_cast<float>(random.next() % 100);
            sum += w[i];
        }
        primitive.joints[0].push_back(joints);
        primitive.weights[0].push_back(vec4(w[0] / sum, w[1] / sum, w[2] / sum, w[3] / sum));
    }
    mesh.primitives.push_back(std::move(primitive));
    model.meshes.push_back(std::move(mesh));
    return result;
}

// A program's own skinning loop over the same arrays: blend the four
// matrices, move the point, turn the normal by the blend's cofactors (the
// inverse transpose up to a factor) and make it unit length.
void skinPlainly(const ModelPrimitive& primitive, const std::vector<mat4>& joints, vec3* positions, vec3* normals)
{
    const size_t count = static_cast<size_t>(primitive.mesh->numVertices);
    const Vertex* vertices = primitive.mesh->vertices;
    for (size_t v = 0; v < count; v++) {
        const std::array<uint16_t, 4>& j = primitive.joints[0][v];
        const vec4& w = primitive.weights[0][v];
        const float weight[4] = { w.x, w.y, w.z, w.w };
        // Holds the blend as four columns of three rows; the fourth row is left out because the
        // matrices are taken to be affine.
        float s[4][3] = {};
        for (int i = 0; i < 4; i++) {
            const mat4& m = joints[j[static_cast<size_t>(i)]];
            for (int c = 0; c < 4; c++)
                for (int r = 0; r < 3; r++)
                    s[c][r] += weight[i] * m.m[c][r];
        }
        const vec3 c0(s[0][0], s[0][1], s[0][2]), c1(s[1][0], s[1][1], s[1][2]), c2(s[2][0], s[2][1], s[2][2]),
            c3(s[3][0], s[3][1], s[3][2]);
        const Vertex& vertex = vertices[v];
        positions[v] = c0 * vertex.pos.x + c1 * vertex.pos.y + c2 * vertex.pos.z + c3;
        // For a blend that scales x by 2, these columns give the diagonal 1, 2, 2, which is the
        // inverse transpose's 0.5, 1, 1 times the determinant 2. Normalizing removes that factor
        // without computing an inverse.
        const vec3 r0 = c1 ^ c2, r1 = c2 ^ c0, r2 = c0 ^ c1;
        vec3 n = r0 * vertex.n.x + r1 * vertex.n.y + r2 * vertex.n.z;
        normals[v] = n * (1 / n.length());
    }
}

void addSampling()
{
    // Both sides capture this handle by value, because their bodies run from runBenchmarks, after
    // this function has returned.
    auto model = lazy<std::shared_ptr<Model>>([] { return std::shared_ptr<Model>(sampledModel()); });
    // One iteration makes 100 * 10,000 samples, so the amount is 1 million.
    const Work work{ "M samples", channelCount * double(timePoints) / 1e6 };
    const std::string name = "animation: 100 channels of 1,000 keys at 10,000 times";
    addSide(name, "ours", work, 0, [model](benchmark::State& state) {
        const Model& m = *model->get();
        AnimationState animation(m);
        const std::vector<float> times = timesOver(animation.duration(0));
        timeEach(state, [&] {
            // A failed evaluation ends the pass at once, and timeEach then marks the run as an
            // error.
            for (const float t : times)
                if (!animation.evaluate(0, t, false))
                    return false;
            benchmark::DoNotOptimize(animation.pose().rotations.data());
            return true;
        }, "evaluate failed");
    });
    // addSide records a target only when it is above zero, so this side carries one, about 0.67,
    // and ours carries none.
    addSide(name, "plain loop", work, 1 / 1.5, [model](benchmark::State& state) {
        const Model& m = *model->get();
        const std::vector<float> times = timesOver(m.animations[0].duration);
        // Sized once outside the timing, so the timed loop allocates nothing.
        PlainPose pose;
        pose.translations.resize(m.nodes.size());
        pose.scales.resize(m.nodes.size());
        pose.rotations.resize(m.nodes.size());
        timeEach(state, [&] {
            for (const float t : times)
                samplePlainly(m.animations[0], t, pose);
            benchmark::DoNotOptimize(pose.rotations.data());
            return true;
        }, "");
    });
}

void addSkinning()
{
    auto skinned = lazy<std::shared_ptr<Skinned>>([] { return std::make_shared<Skinned>(skinnedModel()); });
    const Work work{ "M vertices", 221.0 * 441.0 / 1e6 };
    const std::string name = "CPU skinning: 97,461 vertices, 64 joints";
    addSide(name, "ours", work, 0, [skinned](benchmark::State& state) {
        const Skinned& s = *skinned->get();
        const ModelMesh& mesh = s.model->meshes[0];
        const size_t count = static_cast<size_t>(mesh.primitives[0].mesh->numVertices);
        // The work amount above is fixed at 221 * 441 vertices, so a torus of another size would
        // make the reported rate wrong.
        if (!require(state, count == 221 * 441, "the torus has another vertex count"))
            return;
        std::vector<vec3> positions(count), normals(count);
        std::vector<mat4> joints;
        const std::vector<float> weights;
        // Only points into the two vectors, which must therefore outlive it and keep their size
        // while the loop runs.
        DeformedVertices out;
        out.positions = positions.data();
        out.normals = normals.data();
        out.count = count;
        timeEach(state, [&] {
            // The joint matrices are rebuilt in each iteration here and in the plain loop, so both
            // sides are timed over the same work.
            computeJointMatrices(*s.model, s.world, 0, joints);
            const bool done = deformPrimitive(mesh, 0, joints, weights, out);
            benchmark::DoNotOptimize(positions.data());
            return done;
        }, "deformPrimitive failed");
    });
    addSide(name, "plain loop", work, 1 / 1.5, [skinned](benchmark::State& state) {
        const Skinned& s = *skinned->get();
        const Model& model = *s.model;
        const ModelPrimitive& primitive = model.meshes[0].primitives[0];
        const size_t count = static_cast<size_t>(primitive.mesh->numVertices);
        std::vector<vec3> positions(count), normals(count);
        std::vector<mat4> joints(jointCount);
        const ModelSkin& skin = model.skins[0];
        timeEach(state, [&] {
            const mat4 meshFromModel = s.world[0].inverse();
            for (size_t j = 0; j < jointCount; j++)
                joints[j] = meshFromModel * s.world[static_cast<size_t>(skin.joints[j])] * skin.inverseBindMatrices[j];
            skinPlainly(primitive, joints, positions.data(), normals.data());
            benchmark::DoNotOptimize(positions.data());
            return true;
        }, "");
    });
}

} // namespace

int main(int argc, char** argv)
{
    addSampling();
    addSkinning();
    return runBenchmarks(argc, argv);
}
