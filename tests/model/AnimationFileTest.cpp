// Animated glTF files, written by the test writer in its three forms, read
// by readModel and played: every sampled value against the curve worked out
// here from the file's own keys (step, linear with slerp the short way,
// cubic Hermite splines with tangents scaled by the key interval), and the
// skinned quad and morph cube deformed at given times against the shapes
// their keys make.

#include "model/Animation.h"
#include "model/Skinning.h"
#include "tests/model/AnimatedFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace gltftest;

namespace {

const Form kForms[] = { Form::External, Form::DataUri, Form::Binary };

std::vector<float> keyValue(const WrittenChannel& c, size_t key)
{
    const size_t n = static_cast<size_t>(c.components);
    const size_t stride = c.interpolation == "CUBICSPLINE" ? 3 * n : n;
    const size_t at = key * stride + (c.interpolation == "CUBICSPLINE" ? n : 0);
    return std::vector<float>(c.values.begin() + static_cast<long>(at), c.values.begin() + static_cast<long>(at + n));
}

std::vector<float> unitOf(std::vector<float> q)
{
    double length = 0;
    for (float v : q)
        length += double(v) * v;
    for (float& v : q)
        v = static_cast<float>(v / std::sqrt(length));
    return q;
}

// The channel at time t, from its keys alone.
std::vector<float> expectedAt(const WrittenChannel& c, float t)
{
    const std::vector<float>& times = c.times;
    const size_t n = static_cast<size_t>(c.components);
    const bool rotation = c.path == "rotation";
    if (t <= times.front())
        return rotation ? unitOf(keyValue(c, 0)) : keyValue(c, 0);
    if (t >= times.back())
        return rotation ? unitOf(keyValue(c, times.size() - 1)) : keyValue(c, times.size() - 1);
    size_t k = 0;
    while (!(times[k] <= t && t < times[k + 1]))
        k++;
    const std::vector<float> a = keyValue(c, k), b = keyValue(c, k + 1);
    const double dt = times[k + 1] - times[k], s = (t - times[k]) / dt;
    std::vector<float> out(n);
    if (c.interpolation == "STEP")
        return rotation ? unitOf(a) : a;
    if (c.interpolation == "LINEAR") {
        if (!rotation) {
            for (size_t i = 0; i < n; i++)
                out[i] = static_cast<float>(a[i] + (b[i] - a[i]) * s);
            return out;
        }
        // Slerp the short way: a key of the other sign is the same turn.
        double d = 0;
        for (size_t i = 0; i < 4; i++)
            d += double(a[i]) * b[i];
        const double sign = d < 0 ? -1 : 1;
        d = std::fabs(d);
        const double theta = std::acos(std::min(1.0, d));
        for (size_t i = 0; i < 4; i++) {
            const double bi = sign * b[i];
            out[i] = static_cast<float>(theta < 1e-6 ? a[i] + (bi - a[i]) * s
                                                     : (std::sin((1 - s) * theta) * a[i] + std::sin(s * theta) * bi)
                                                           / std::sin(theta));
        }
        return unitOf(out);
    }
    // Hermite: key k's value and out-tangent, key k + 1's in-tangent and
    // value, the tangents times the interval.
    const size_t stride = 3 * n;
    const double s2 = s * s, s3 = s2 * s;
    for (size_t i = 0; i < n; i++) {
        const double outTangent = c.values[k * stride + 2 * n + i], inTangent = c.values[(k + 1) * stride + i];
        out[i] = static_cast<float>((2 * s3 - 3 * s2 + 1) * a[i] + (s3 - 2 * s2 + s) * dt * outTangent
                                    + (-2 * s3 + 3 * s2) * b[i] + (s3 - s2) * dt * inTangent);
    }
    return rotation ? unitOf(out) : out;
}

std::vector<float> poseValue(const AnimationPose& pose, const WrittenChannel& c)
{
    const size_t node = static_cast<size_t>(c.node);
    if (c.path == "translation")
        return { pose.translations[node].x, pose.translations[node].y, pose.translations[node].z };
    if (c.path == "scale")
        return { pose.scales[node].x, pose.scales[node].y, pose.scales[node].z };
    if (c.path == "rotation") {
        const quat& q = pose.rotations[node];
        return { q.x, q.y, q.z, q.w };
    }
    return pose.weights[node];
}

void expectValue(const std::vector<float>& got, const std::vector<float>& want, const std::string& where)
{
    ASSERT_EQ(got.size(), want.size()) << where;
    // A rotation and its negation are the same turn.
    double d = 0;
    for (size_t i = 0; i < got.size(); i++)
        d += double(got[i]) * want[i];
    const float sign = got.size() == 4 && d < 0 ? -1.0f : 1.0f;
    for (size_t i = 0; i < got.size(); i++)
        EXPECT_NEAR(got[i], sign * want[i], 2e-5f) << where << ", component " << i;
}

std::unique_ptr<Model> readWritten(const Writer& w, const TempDir& dir, Form form)
{
    const std::string path = w.write(dir, "animated", form);
    return readModel(path.c_str());
}

} // namespace

TEST(AnimationFile, SampledValuesFollowTheCurvesOfTheFilesKeys)
{
    for (const Form form : kForms) {
        SCOPED_TRACE(static_cast<int>(form));
        TempDir dir;
        Writer w;
        const WrittenScene written = everyInterpolation(w);
        const std::unique_ptr<Model> model = readWritten(w, dir, form);
        ASSERT_NE(model, nullptr);
        ASSERT_EQ(model->animations.size(), 2u);
        EXPECT_EQ(model->animations[0].channels.size(), written.channels.size());
        AnimationState state(*model);
        EXPECT_EQ(state.findAnimation("other"), 1);
        EXPECT_FLOAT_EQ(state.duration(0), 3);
        // Before, at and between every key, and after the last.
        std::vector<float> times = { -1, 3.5f, 10 };
        for (const WrittenChannel& c : written.channels)
            for (size_t k = 0; k < c.times.size(); k++) {
                times.push_back(c.times[k]);
                if (k + 1 < c.times.size())
                    for (const float f : { 0.1f, 0.25f, 0.5f, 0.8f })
                        times.push_back(c.times[k] + f * (c.times[k + 1] - c.times[k]));
            }
        for (const float t : times) {
            ASSERT_TRUE(state.evaluate(0, t, false));
            for (const WrittenChannel& c : written.channels)
                expectValue(poseValue(state.pose(), c), expectedAt(c, t),
                            "node " + std::to_string(c.node) + " " + c.path + " at " + std::to_string(t));
        }
        // Looped, a time past the end is that time less the duration.
        for (const float t : { 0.7f, 2.2f }) {
            ASSERT_TRUE(state.evaluate(0, t + 3, true));
            for (const WrittenChannel& c : written.channels)
                expectValue(poseValue(state.pose(), c), expectedAt(c, t), "looped, " + c.path);
        }
    }
}

// The quad's right column rises with joint 2, the middle half as much, the
// left stays; the cube's top rises with its first target's weight; with
// four influences and with eight alike.
TEST(AnimationFile, SkinnedAndMorphedFilesDeformAsTheirKeysSay)
{
    const struct {
        const char* name;
        bool cube;
        bool eightInfluences;
    } cases[] = { { "skinned quad, four influences", false, false },
                  { "skinned quad, eight influences", false, true },
                  { "morph cube", true, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Writer w;
        if (c.cube)
            morphCube(w);
        else
            skinnedQuad(w, c.eightInfluences);
        const std::unique_ptr<Model> model = readWritten(w, dir, Form::Binary);
        ASSERT_NE(model, nullptr);
        const ModelMesh& mesh = model->meshes.at(0);
        const ModelPrimitive& primitive = mesh.primitives.at(0);
        const size_t count = static_cast<size_t>(primitive.mesh->numVertices);
        EXPECT_EQ(primitive.joints[1].size(), c.eightInfluences ? count : 0u);
        EXPECT_EQ(primitive.targets.size(), c.cube ? 2u : 0u);
        AnimationState state(*model);
        for (const float t : { 0.0f, 0.3f, 1.0f, 1.5f }) {
            ASSERT_TRUE(state.evaluate(0, t, false));
            std::vector<mat4> world, joints;
            state.computeWorldTransforms(world);
            computeJointMatrices(*model, world, 0, joints);
            std::vector<vec3> positions(count);
            DeformedVertices out;
            out.positions = positions.data();
            out.count = count;
            ASSERT_TRUE(deformPrimitive(mesh, 0, joints, state.pose().weights[0], out));
            const float progress = std::min(t, 1.0f);
            for (size_t v = 0; v < count; v++) {
                const vec4& p = primitive.mesh->vertices[v].pos;
                const vec3 want = c.cube ? vec3(p.x, p.y > 0 ? p.y + progress : p.y, p.z)
                                         : vec3(p.x, p.y + p.x / 2 * kQuadLift * progress, p.z);
                EXPECT_NEAR(positions[v].x, want.x, 1e-5f) << v << " at " << t;
                EXPECT_NEAR(positions[v].y, want.y, 1e-5f) << v << " at " << t;
                EXPECT_NEAR(positions[v].z, want.z, 1e-5f) << v << " at " << t;
            }
        }
        const BoundingBox over = state.computeBounds(0);
        EXPECT_NEAR(over.max.y, c.cube ? 1.5f : 1 + kQuadLift, 1e-5f);
    }
}
