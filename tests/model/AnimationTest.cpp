// Sampling a model's animations into poses: each interpolation against its
// definition worked out here from the keys, rotations the short way at a
// steady rate, looping and clamping, blends, poses kept apart from the
// model, and damaged channels left out with a message.

#include "model/Animation.h"

#include "tests/model/AnimationFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace animtest;

namespace {

// Fed in as a time, a blend weight, a key time and a key value. Each comparison with it is false,
// so a plain range check or clamp lets it through unless it is handled on purpose.
const float notANumber = std::numeric_limits<float>::quiet_NaN();
const float infinity = std::numeric_limits<float>::infinity();

// The sampler's value at t from the definitions, finding the interval by
// a scan: the value held before the first key and after the last, the
// earlier key's value for a step, the straight line for linear, and for a
// cubic spline the Bezier curve whose inner control points lie a third of
// the interval along the out-tangent of the earlier key and back along the
// in-tangent of the later one.
std::vector<float> expected(const AnimationSampler& s, float t)
{
    // Needs at least one key, since times[0] is read whatever t is.
    const size_t n = s.times.size(), c = static_cast<size_t>(s.components);
    const bool cubic = s.interpolation == Interpolation::cubicSpline;
    // A cubic key stores three groups of c numbers, with part 0 the in-tangent, 1 the value and 2
    // the out-tangent. With c = 3, key 1's value starts at (3 * 1 + 1) * 3 = 12. The other
    // interpolations store just the value, so part is ignored for them.
    auto at = [&](size_t key, size_t part, size_t i) {
        return cubic ? s.values[(3 * key + part) * c + i] : s.values[key * c + i];
    };
    std::vector<float> out(c);
    size_t k = 0;
    // Stops at the last key whose time is not after t. Because of the <=, a time exactly on a key
    // belongs to the interval that key starts, and of several keys at one time the last is taken.
    while (k + 1 < n && s.times[k + 1] <= t)
        k++;
    // When this holds, times[k] <= t < times[k + 1], so the span divided by below is above zero
    // even if some keys share a time. Otherwise k is already the key to hold: 0 before the first
    // key, n - 1 after the last.
    const bool inside = t > s.times[0] && k + 1 < n;
    for (size_t i = 0; i < c; i++) {
        if (!inside || s.interpolation == Interpolation::step) {
            out[i] = at(k, 1, i);
            continue;
        }
        const float span = s.times[k + 1] - s.times[k], u = (t - s.times[k]) / span;
        if (!cubic) {
            out[i] = (1 - u) * at(k, 1, i) + u * at(k + 1, 1, i);
            continue;
        }
        // For the cubic translation's x between 0.5 and 1.5 the span is 1, the values are 1 and
        // -1, the out-tangent 2 and the in-tangent -4, so the control points are 1, 1.667, 0.333
        // and -1. Halfway, at t = 1, the curve is at 0.75.
        float p[4] = { at(k, 1, i), at(k, 1, i) + at(k, 2, i) * span / 3, at(k + 1, 1, i) - at(k + 1, 0, i) * span / 3,
                       at(k + 1, 1, i) };
        // De Casteljau's method: each pass replaces neighbouring points by the point u of the way
        // between them, until one is left. Going up in j lets it work in place, as p[j + 1] is
        // still the previous pass's value when it is read.
        for (int level = 3; level > 0; level--)
            for (int j = 0; j < level; j++)
                p[j] = (1 - u) * p[j] + u * p[j + 1];
        out[i] = p[0];
    }
    return out;
}

// Flattens one node's animated property into the component order the samplers use, x, y, z and
// then w for a rotation, so that it can be compared index by index with what expected() returns.
std::vector<float> poseValue(const AnimationPose& pose, int node, AnimationPath path)
{
    const size_t i = static_cast<size_t>(node);
    switch (path) {
    case AnimationPath::translation:
        return { pose.translations[i].x, pose.translations[i].y, pose.translations[i].z };
    case AnimationPath::scale:
        return { pose.scales[i].x, pose.scales[i].y, pose.scales[i].z };
    case AnimationPath::rotation:
        return { pose.rotations[i].x, pose.rotations[i].y, pose.rotations[i].z, pose.rotations[i].w };
    case AnimationPath::weights:
        return pose.weights[i];
    }
    return {};
}

// The angle of the rotation that takes a to b, in degrees.
float anglesApart(const quat& a, const quat& b)
{
    // A quaternion and its negation are the same rotation, so the sign of the dot product is
    // dropped. Without that, two equal rotations stored with opposite signs would measure 360
    // degrees apart.
    const float d = std::fabs(a.normalized().dot(b.normalized()));
    // The dot product is the cosine of half the angle: rotations 20 degrees apart give cos 10 =
    // 0.985, and doubling the arc cosine gives back 20. Rounding can push the product just over 1,
    // where acos would return NaN, hence the min.
    return 2 * std::acos(std::min(1.0f, d)) * 180 / 3.14159265f;
}

void expectSameRotation(const quat& got, const quat& want, const std::string& where)
{
    // Checked separately because anglesApart normalizes its arguments and so would not notice a
    // quaternion that has lost its unit length.
    EXPECT_NEAR(got.length(), 1, 1e-5f) << where;
    // Near zero the arc cosine of a float is coarse: the largest float below 1 already comes out
    // at about 0.04 degrees, so the tolerance cannot be much tighter than this.
    EXPECT_LT(anglesApart(got, want), 0.05f) << where;
}

// Node 0 of a model with one mesh of two morph targets on it, so that
// every path can be animated.
std::unique_ptr<Model> animatable(int nodes)
{
    auto model = nodesModel(nodes);
    ModelMesh mesh;
    mesh.name = "weights only";
    // These are the weights node 0 has at rest: the tests expect exactly (0.25, 0.5) in a pose
    // whose animation does not touch the weights. The node's own weights stay empty until a pose
    // is applied to the model.
    mesh.weights = { 0.25f, 0.5f };
    model->meshes.push_back(std::move(mesh));
    model->nodes[0].mesh = 0;
    return model;
}

} // namespace

// Plays each sampler through an AnimationState with one channel and compares every component of
// the pose with expected(). Rotations are left to the next test, because they follow an arc and
// are not mixed component by component.
TEST(AnimationSampling, EveryInterpolationFollowsItsDefinitionBetweenAndAroundTheKeys)
{
    // Intervals of different lengths, so that a cubic spline's tangents
    // must be scaled by the interval they lie in.
    const std::vector<float> times = { 0.5f, 1.5f, 3.75f };
    const std::vector<float> three = { 1, 2, 3, -1, 0.5f, 4, 2, -3, 0 };
    // in, value, out for each key.
    const std::vector<float> threeCubic = { 9, 9, 9, 1, 2, 3, 2, -1, 0.5f,  //
                                            -4, 1, 3, -1, 0.5f, 4, 0.5f, 2, -2, //
                                            3, -1, 1, 2, -3, 0, 7, 7, 7 };
    const std::vector<float> two = { 0, 1, 1, 0.5f, 0.25f, 0.75f };
    // Read in sixes: key 0 has in-tangent (5, 5), value (0, 1) and out-tangent (-2, 1). No
    // interval uses the first key's in-tangent or the last key's out-tangent, so a 5 that reaches
    // the result means the wrong group was read.
    const std::vector<float> twoCubic = { 5, 5, 0, 1, -2, 1, 3, -1, 1, 0.5f, 0, 0, 2, 2, 0.25f, 0.75f, 5, 5 };
    struct Case {
        const char* name;
        Interpolation interpolation;
        AnimationPath path;
        // A reference, so the vectors above must outlive the table of cases.
        const std::vector<float>& values;
        int components;
    };
    const Case cases[] = {
        { "step translation", Interpolation::step, AnimationPath::translation, three, 3 },
        { "linear translation", Interpolation::linear, AnimationPath::translation, three, 3 },
        { "cubic translation", Interpolation::cubicSpline, AnimationPath::translation, threeCubic, 3 },
        { "step scale", Interpolation::step, AnimationPath::scale, three, 3 },
        { "linear scale", Interpolation::linear, AnimationPath::scale, three, 3 },
        { "cubic scale", Interpolation::cubicSpline, AnimationPath::scale, threeCubic, 3 },
        { "step weights", Interpolation::step, AnimationPath::weights, two, 2 },
        { "linear weights", Interpolation::linear, AnimationPath::weights, two, 2 },
        { "cubic weights", Interpolation::cubicSpline, AnimationPath::weights, twoCubic, 2 },
    };
    // Covers times before the first key, exactly on each key, inside both intervals and past the
    // last key.
    const float at[] = { -1, 0, 0.5f, 0.6f, 1, 1.5f, 2, 3, 3.7f, 3.75f, 5 };
    for (const Case& c : cases) {
        auto model = animatable(1);
        model->animations.resize(1);
        const AnimationSampler s = sampler(c.interpolation, times, c.values, c.components);
        addChannel(model->animations[0], s, 0, c.path);
        // Has to exist before the state is built, because the state checks its channels and
        // reports on them while it is being constructed.
        Messages messages;
        AnimationState state(*model);
        EXPECT_EQ(messages.count(), 0u) << c.name << ": " << messages.all();
        // The duration is the time of the last key, not the distance from the first key to the
        // last, which would be 3.25.
        EXPECT_FLOAT_EQ(state.duration(0), 3.75f);
        for (const float t : at) {
            ASSERT_TRUE(state.evaluate(0, t, false));
            const std::vector<float> want = expected(s, t), got = poseValue(state.pose(), 0, c.path);
            // Stops the test on a size mismatch, since the loop below indexes got by the size of
            // want.
            ASSERT_EQ(got.size(), want.size());
            for (size_t i = 0; i < want.size(); i++)
                EXPECT_NEAR(got[i], want[i], 1e-5f) << c.name << " at " << t << ", component " << i;
        }
    }
}

TEST(AnimationSampling, RotationsTurnTheShortWayAtASteadyRate)
{
    const vec3 z(0, 0, 1);
    // In the usual half-angle form these two have a dot product of cos 170, which is negative, so
    // mixing them as stored would go the long way round. The negated copy has a positive product
    // with q170. Both pairs must give the same motion.
    const quat q170 = turn(z, 170), qMinus170 = turn(z, -170);
    const quat negated(-qMinus170.x, -qMinus170.y, -qMinus170.z, -qMinus170.w);
    // Its axis is not z, so the rotations on the way to it are not turns about z and cannot be
    // written as zStart plus a share of zTurn.
    const quat tilted = turn(vec3(1, 1, 0), 120);
    struct Case {
        const char* name;
        quat from, to;
        // The turn about z the short way from `from`, in degrees, or 0 to
        // check the steady rate along the great arc instead.
        float zStart, zTurn;
    };
    const Case cases[] = {
        // 170 to -170 degrees: 20 degrees through 180, not 340 back through 0.
        { "across half a turn", q170, qMinus170, 170, 20 },
        // The same rotation stored with the other sign.
        { "end stored negated", q170, negated, 170, 20 },
        { "small turn", turn(z, 10), turn(z, 50), 10, 40 },
        { "between axes", turn(z, 30), tilted, 0, 0 },
    };
    for (const Case& c : cases) {
        auto model = nodesModel(1);
        model->animations.resize(1);
        addChannel(model->animations[0],
                   sampler(Interpolation::linear, { 1, 3 },
                           { c.from.x, c.from.y, c.from.z, c.from.w, c.to.x, c.to.y, c.to.z, c.to.w }, 4),
                   0, AnimationPath::rotation);
        AnimationState state(*model);
        // anglesApart ignores sign and gives at most 180 degrees, so this is the length of the
        // short way.
        const float total = anglesApart(c.from, c.to);
        for (const float u : { 0.0f, 0.1f, 0.25f, 0.5f, 0.8f, 1.0f }) {
            // The keys lie at 1 s and 3 s, so this time is u of the way between them: u = 0.25 is
            // 1.5 s. For the first case that should be 170 + 20 * 0.25 = 175 degrees.
            ASSERT_TRUE(state.evaluate(0, 1 + 2 * u, false));
            const quat got = state.pose().rotations[0];
            const std::string where = std::string(c.name) + " at " + std::to_string(u);
            if (c.zTurn != 0)
                expectSameRotation(got, turn(z, c.zStart + c.zTurn * u), where);
            else {
                // On the great arc: u of the way from one end, the rest from
                // the other.
                EXPECT_NEAR(anglesApart(got, c.from), total * u, 0.05f) << where;
                // The first distance alone would accept a turn by that angle in any direction.
                // Because the two distances add up to the whole angle, both can hold only on the
                // arc between the ends.
                EXPECT_NEAR(anglesApart(got, c.to), total * (1 - u), 0.05f) << where;
            }
        }
    }

    // A step holds the earlier key; a cubic spline's rotation is its
    // components' curve made unit length.
    auto model = nodesModel(2);
    model->animations.resize(1);
    const quat a = turn(z, 20), b = turn(vec3(1, 0, 0), 80);
    addChannel(model->animations[0],
               sampler(Interpolation::step, { 0, 1 }, { a.x, a.y, a.z, a.w, b.x, b.y, b.z, b.w }, 4), 0,
               AnimationPath::rotation);
    // The interval is 2 s long, so the tangents count for 2/3 of their size in the inner control
    // points. A spline that took them as they stand would miss the expected curve.
    const AnimationSampler spline =
        sampler(Interpolation::cubicSpline, { 0, 2 },
                { 0, 0, 0, 0, a.x, a.y, a.z, a.w, 0.2f, -0.1f, 0.3f, 0, -0.3f, 0.1f, 0, 0.2f, b.x, b.y, b.z, b.w, 0, 0, 0, 0 },
                4);
    addChannel(model->animations[0], spline, 1, AnimationPath::rotation);
    AnimationState state(*model);
    // 0.99 and 1.0 sit on either side of the step's second key, which takes over exactly at its
    // own time. After 1 s the step channel holds that key while the spline, in the same animation,
    // runs on to 2 s.
    for (const float t : { 0.0f, 0.4f, 0.99f, 1.0f, 1.3f, 2.0f }) {
        ASSERT_TRUE(state.evaluate(0, t, false));
        expectSameRotation(state.pose().rotations[0], t < 1 ? a : b, "step at " + std::to_string(t));
        const std::vector<float> curve = expected(spline, t);
        // Between the keys a curve drawn through the four components separately does not keep unit
        // length, so it has to be normalized before it can serve as a rotation.
        const quat want = quat(curve[0], curve[1], curve[2], curve[3]).normalized();
        const quat got = state.pose().rotations[1];
        EXPECT_NEAR(got.length(), 1, 1e-5f);
        // Compares the components themselves, so the sign must match as well, which
        // expectSameRotation would not require.
        for (int i = 0; i < 4; i++)
            EXPECT_NEAR((&got.x)[i], (&want.x)[i], 1e-5f) << "cubic rotation at " << t;
    }
}

TEST(AnimationSampling, LoopingWrapsTheTimeAndOtherwiseTheEndsHold)
{
    auto model = nodesModel(1);
    model->animations.resize(1);
    // Keys from 1 s to 4 s: the loop is [0, 4), the first value held until 1 s.
    const AnimationSampler s = sampler(Interpolation::linear, { 1, 4 }, { 0, 0, 0, 3, 6, 9 }, 3);
    addChannel(model->animations[0], s, 0, AnimationPath::translation);
    AnimationState state(*model);
    struct Case {
        float seconds;
        bool loop;
        float x; // the expected translation's x (y and z follow it)
    };
    // Looped, 6.5, 10.5 and -1.5 all wrap to 2.5 s, where x = 3 * (2.5 - 1) / 3 = 1.5. 4.5 wraps
    // to 0.5 s, before the first key, and gives 0; unlooped it holds the last value, 3. A looped 4
    // is already the start of the next round. NaN, and infinity when looped, count as the start.
    const Case cases[] = {
        { 2.5f, false, 1.5f }, { 2.5f, true, 1.5f },   { 6.5f, true, 1.5f },  { 10.5f, true, 1.5f },
        { -1.5f, true, 1.5f }, { 4.5f, true, 0 },      { 4.5f, false, 3 },     { 100, false, 3 },
        { -5, false, 0 },      { 0.5f, true, 0 },      { notANumber, false, 0 },      { notANumber, true, 0 },
        { infinity, false, 3 }, { -infinity, false, 0 }, { infinity, true, 0 }, { 4, true, 0 },
    };
    for (const Case& c : cases) {
        // Evaluation must succeed for NaN and infinite times too; they are mapped to a time and
        // not refused.
        ASSERT_TRUE(state.evaluate(0, c.seconds, c.loop));
        const vec3 t = state.pose().translations[0];
        EXPECT_NEAR(t.x, c.x, 1e-5f) << c.seconds << (c.loop ? " looped" : "");
        EXPECT_NEAR(t.y, 2 * c.x, 1e-5f) << c.seconds << (c.loop ? " looped" : "");
    }
}

TEST(AnimationSampling, ThousandsOfKeysAgreeWithAScanAtAnyTime)
{
    // The interval search must find the same keys as a scan, at the keys
    // themselves, next to them, and anywhere between.
    std::mt19937 random(30);
    // The smallest step keeps the keys strictly increasing even at the end of the list: times stay
    // below about 250 s, where neighbouring floats are some 0.000015 s apart, far less than 0.001.
    std::uniform_real_distribution<float> step(0.001f, 0.05f), value(-10, 10);
    std::vector<float> times, values;
    // Starting after zero leaves room for random times that fall before the first key.
    float t = 0.25f;
    for (int k = 0; k < 5000; k++) {
        times.push_back(t);
        t += step(random);
        for (int i = 0; i < 3; i++)
            values.push_back(value(random));
    }
    for (const Interpolation interpolation : { Interpolation::step, Interpolation::linear }) {
        auto model = nodesModel(1);
        model->animations.resize(1);
        const AnimationSampler s = sampler(interpolation, times, values, 3);
        addChannel(model->animations[0], s, 0, AnimationPath::translation);
        AnimationState state(*model);
        // Runs a second past the last key, so that holding the end is tested too. The generator
        // carries on from one interpolation to the next, so each gets its own set of times.
        std::uniform_real_distribution<float> anywhere(0, times.back() + 1);
        std::vector<float> at;
        for (int i = 0; i < 2000; i++)
            at.push_back(anywhere(random));
        // Picks 52 of the 5000 keys. One float before a key the earlier key still counts, and at
        // the key the new one does; with step interpolation, being one key off shows up as a jump
        // between unrelated values.
        for (size_t k = 0; k < times.size(); k += 97) {
            at.push_back(times[k]);
            at.push_back(std::nextafter(times[k], 0.0f));
            at.push_back(std::nextafter(times[k], 1e9f));
        }
        for (const float when : at) {
            ASSERT_TRUE(state.evaluate(0, when, false));
            const std::vector<float> want = expected(s, when);
            const vec3 got = state.pose().translations[0];
            // An assertion and not an expectation, so that a broken search stops at the first
            // wrong time instead of reporting thousands.
            ASSERT_NEAR(got.x, want[0], 1e-3f) << when;
            ASSERT_NEAR(got.z, want[2], 1e-3f) << when;
        }
    }
}

// Equal times are legal and raise no message, unlike decreasing ones. At exactly 1 s the x must be
// 5, from the later of the two keys. Settling on the first of the pair would leave an interval of
// zero length to divide by.
TEST(AnimationSampling, EqualKeyTimesJumpToTheLaterKey)
{
    auto model = nodesModel(1);
    model->animations.resize(1);
    addChannel(model->animations[0],
               sampler(Interpolation::linear, { 0, 1, 1, 2 }, { 0, 0, 0, 1, 0, 0, 5, 0, 0, 6, 0, 0 }, 3), 0,
               AnimationPath::translation);
    Messages messages;
    AnimationState state(*model);
    EXPECT_EQ(messages.count(), 0u) << messages.all();
    for (const auto& [t, x] : std::vector<std::pair<float, float>>{ { 0.5f, 0.5f }, { 1, 5 }, { 1.5f, 5.5f } }) {
        ASSERT_TRUE(state.evaluate(0, t, false));
        EXPECT_NEAR(state.pose().translations[0].x, x, 1e-5f) << t;
    }
}

TEST(AnimationState, EachStateHasItsOwnPoseAndTheModelChangesOnlyWhenApplied)
{
    auto model = animatable(3);
    model->nodes[1].translation = vec3(7, 8, 9);
    model->nodes[2].hasMatrix = true;
    model->nodes[2].matrix = mat4::translate(vec3(0, 0, -4));
    model->animations.resize(1);
    model->animations[0].name = "slide";
    addChannel(model->animations[0], sampler(Interpolation::linear, { 0, 2 }, { 0, 0, 0, 4, 0, 0 }, 3), 0,
               AnimationPath::translation);
    addChannel(model->animations[0], sampler(Interpolation::linear, { 0, 2 }, { 1, 1, 0, 0 }, 2), 0,
               AnimationPath::weights);

    // The copy must have a pose of its own: the two are evaluated at different times and then both
    // read, so a shared pose would show the second time in both.
    AnimationState first(*model), second(first);
    EXPECT_EQ(first.findAnimation("slide"), 0);
    EXPECT_EQ(first.findAnimation("walk"), -1);
    EXPECT_EQ(first.animationCount(), 1);
    ASSERT_TRUE(first.evaluate(0, 0.5f, false));
    ASSERT_TRUE(second.evaluate(0, 1.5f, false));
    // x goes from 0 to 4 in 2 s, so it is 1 at 0.5 s and 3 at 1.5 s. The weights fall from 1 to 0
    // and reach 0.25 at 1.5 s.
    EXPECT_FLOAT_EQ(first.pose().translations[0].x, 1);
    EXPECT_FLOAT_EQ(second.pose().translations[0].x, 3);
    EXPECT_FLOAT_EQ(second.pose().weights[0][0], 0.25f);
    // Untouched nodes keep their rest; the model is as it was.
    EXPECT_FLOAT_EQ(first.pose().translations[1].z, 9);
    EXPECT_FLOAT_EQ(model->nodes[0].translation.x, 0);
    EXPECT_TRUE(model->nodes[0].weights.empty());
    // The last row of m holds the translation. Node 2 is given by a matrix, and its local
    // transform must be that matrix, not one built from translation, rotation and scale.
    EXPECT_FLOAT_EQ(first.localTransform(2).m[3][2], -4);
    EXPECT_FLOAT_EQ(first.localTransform(0).m[3][0], 1);
    // There is no node 99; the call must still return a transform, with no offset in x.
    EXPECT_FLOAT_EQ(first.localTransform(99).m[3][0], 0);

    // A second animation moves another node; the first's node is back at
    // its rest in that pose.
    model->animations.resize(2);
    // A single key makes the value constant, whatever time is asked for.
    addChannel(model->animations[1], sampler(Interpolation::step, { 0 }, { 0, 1, 0 }, 3), 1, AnimationPath::scale);
    AnimationState third(*model);
    ASSERT_TRUE(third.evaluate(0, 1, false));
    // The evaluation before this one left node 0 at x = 2 with weights (0.5, 0.5). Each evaluation
    // must start again from the rest pose, or those values would remain, as animation 1 has no
    // channel for them.
    ASSERT_TRUE(third.evaluate(1, 1, false));
    EXPECT_FLOAT_EQ(third.pose().translations[0].x, 0);
    EXPECT_EQ(third.pose().weights[0], (std::vector<float>{ 0.25f, 0.5f }));
    EXPECT_FLOAT_EQ(third.pose().scales[1].x, 0);

    // Writes the pose from 1.5 s into the model: x = 3 and both weights 0.25. The second weight is
    // the telling one, because 0.25 is also the first weight at rest.
    ASSERT_TRUE(second.apply(*model));
    EXPECT_FLOAT_EQ(model->nodes[0].translation.x, 3);
    EXPECT_EQ(model->nodes[0].weights, (std::vector<float>{ 0.25f, 0.25f }));
    EXPECT_FLOAT_EQ(model->nodes[1].translation.z, 9);
    EXPECT_TRUE(model->nodes[2].hasMatrix);
    EXPECT_FLOAT_EQ(model->nodes[2].matrix.m[3][2], -4);
    // The model's node 0 now stands at x = 3, yet the reset must give 0: the rest pose is the one
    // the state took from the model earlier, not what the model holds after an apply.
    first.reset();
    EXPECT_FLOAT_EQ(first.pose().translations[0].x, 0);

    Model smaller;
    smaller.nodes.resize(1);
    Messages messages;
    // A pose of three nodes does not fit a model with one, so it is refused and the message names
    // both counts.
    EXPECT_FALSE(first.apply(smaller));
    EXPECT_TRUE(messages.has({ "3 nodes", "1 nodes" })) << messages.all();
}

TEST(AnimationState, WorldTransformsComposeThePoseThroughTheHierarchy)
{
    auto model = nodesModel(2);
    // The hierarchy is stored in both directions, so the roots, the children and the parent must
    // be set to agree.
    model->roots = { 0 };
    model->nodes[0].children = { 1 };
    model->nodes[1].parent = 0;
    model->nodes[1].translation = vec3(2, 0, 0);
    model->animations.resize(1);
    const quat quarter = turn(vec3(0, 0, 1), 90);
    addChannel(model->animations[0],
               sampler(Interpolation::step, { 0 }, { quarter.x, quarter.y, quarter.z, quarter.w }, 4), 0,
               AnimationPath::rotation);
    addChannel(model->animations[0], sampler(Interpolation::step, { 0 }, { 1, 3, 1 }, 3), 1, AnimationPath::scale);
    AnimationState state(*model);
    ASSERT_TRUE(state.evaluate(0, 0, false));
    std::vector<mat4> world;
    state.computeWorldTransforms(world);
    ASSERT_EQ(world.size(), 2u);
    // The child's (1, 1, 0) is scaled to (1, 3, 0), moved to (3, 3, 0) and
    // turned a quarter about z to (-3, 3, 0).
    const vec3 p = world[1].transformPoint(vec3(1, 1, 0));
    // Applying the parent's turn before the child's own transform would give (1, 3, 0) instead, so
    // this catches a product taken in the wrong order.
    EXPECT_NEAR(p.x, -3, 1e-5f);
    EXPECT_NEAR(p.y, 3, 1e-5f);
    EXPECT_NEAR(p.z, 0, 1e-5f);
    // The model's own transforms stay at rest.
    std::vector<mat4> still;
    // At rest the child only moves the point by (2, 0, 0), to (3, 1, 0), so x = 3 shows that
    // evaluating the state left the model's nodes alone.
    model->computeWorldTransforms(still);
    EXPECT_NEAR(still[1].transformPoint(vec3(1, 1, 0)).x, 3, 1e-5f);
}

TEST(AnimationState, BlendMixesTwoPosesAndNodesOneMovesWithTheirRest)
{
    auto model = animatable(3);
    model->nodes[2].translation = vec3(0, 10, 0);
    model->animations.resize(2);
    // The first is a turn by 0 degrees, so the blended rotation should be a turn about y by 90
    // times the weight: 22.5 degrees at 0.25.
    const quat a = turn(vec3(0, 1, 0), 0), b = turn(vec3(0, 1, 0), 90);
    addChannel(model->animations[0], sampler(Interpolation::step, { 0 }, { 2, 0, 0 }, 3), 0,
               AnimationPath::translation);
    addChannel(model->animations[0], sampler(Interpolation::step, { 0 }, { a.x, a.y, a.z, a.w }, 4), 1,
               AnimationPath::rotation);
    // Only the first animation has weights for node 0, so the second's side of the blend must come
    // from the mesh's (0.25, 0.5).
    addChannel(model->animations[0], sampler(Interpolation::step, { 0 }, { 1, 0 }, 2), 0, AnimationPath::weights);
    // The second moves node 0 along a line in time and node 2, which the
    // first leaves at its rest.
    addChannel(model->animations[1], sampler(Interpolation::linear, { 0, 1 }, { 0, 0, 0, 0, 4, 0 }, 3), 0,
               AnimationPath::translation);
    addChannel(model->animations[1], sampler(Interpolation::step, { 0 }, { b.x, b.y, b.z, b.w }, 4), 1,
               AnimationPath::rotation);
    // Takes node 2 to the origin, away from its rest at y = 10. As the first animation leaves the
    // node at rest, the blended y runs from 10 down to 0 as the weight grows.
    addChannel(model->animations[1], sampler(Interpolation::step, { 0 }, { 0, 0, 0 }, 3), 2,
               AnimationPath::translation);
    AnimationState state(*model);
    struct Case {
        float weight;
        float mix; // the weight the blend should use
    };
    // Weights outside 0 to 1 are clamped, so -2 acts as 0 and 7 as 1, and NaN counts as 0, which
    // gives the first animation's pose.
    for (const Case c : { Case{ 0, 0 }, Case{ 0.25f, 0.25f }, Case{ 1, 1 }, Case{ -2, 0 }, Case{ 7, 1 },
                          Case{ notANumber, 0 } }) {
        // The arguments are the first animation and its time, the second and its time, the weight
        // and whether to loop. At 0.5 s the second has node 0 at (0, 2, 0), so a weight of 0.25
        // should give (1.5, 0.5, 0).
        ASSERT_TRUE(state.blend(0, 0, 1, 0.5f, c.weight, false));
        const AnimationPose& pose = state.pose();
        const vec3 fromA(2, 0, 0), fromB(0, 2, 0);
        const vec3 want = fromA + (fromB - fromA) * c.mix;
        EXPECT_NEAR(pose.translations[0].x, want.x, 1e-5f) << c.weight;
        EXPECT_NEAR(pose.translations[0].y, want.y, 1e-5f) << c.weight;
        expectSameRotation(pose.rotations[1], turn(vec3(0, 1, 0), 90 * c.mix), "blend " + std::to_string(c.weight));
        EXPECT_NEAR(pose.translations[2].y, 10 * (1 - c.mix), 1e-5f) << c.weight;
        // Weights: (1, 0) from the first, the rest (0.25, 0.5) from the second.
        EXPECT_NEAR(pose.weights[0][0], 1 + (0.25f - 1) * c.mix, 1e-5f) << c.weight;
        EXPECT_NEAR(pose.weights[0][1], 0.5f * c.mix, 1e-5f) << c.weight;
    }
    Messages messages;
    // Only animations 0 and 1 exist. One bad index is enough for the blend to fail.
    EXPECT_FALSE(state.blend(0, 0, 2, 0, 0.5f, false));
    EXPECT_TRUE(messages.has({ "no animation 2" })) << messages.all();
}

// Each damaged channel is left out with a message naming its fault, while
// the good channel beside it still plays and the damaged node keeps its
// rest at every time.
TEST(AnimationState, DamagedChannelsAreLeftOutWithAMessageAndTheRestPlays)
{
    // Two keys of three components, which is consistent in itself. The cases that use it with a
    // good key list therefore fail for the one fault they name.
    const std::vector<float> six = { 0, 0, 0, 1, 1, 1 };
    struct Case {
        const char* name;
        AnimationSampler sampler;
        int node;
        AnimationPath path;
        const char* words;
        int samplerIndex; // -1: the sampler added with the channel
    };
    // Each case has a single fault. Six numbers are too few for the cubic one, which needs 2 keys
    // * 3 groups * 3 components = 18. The rotation of three has matching times and values, but a
    // rotation takes four components.
    const Case cases[] = {
        { "times decrease", sampler(Interpolation::linear, { 1, 0 }, six, 3), 1, AnimationPath::translation,
          "decrease", -1 },
        { "time not a number", sampler(Interpolation::linear, { 0, notANumber }, six, 3), 1, AnimationPath::translation,
          "key time", -1 },
        { "infinite time", sampler(Interpolation::linear, { 0, infinity }, six, 3), 1, AnimationPath::translation,
          "key time", -1 },
        { "value not a number", sampler(Interpolation::linear, { 0, 1 }, { 0, 0, 0, 1, notANumber, 1 }, 3), 1,
          AnimationPath::translation, "value", -1 },
        { "too few values", sampler(Interpolation::linear, { 0, 1 }, { 0, 0, 0, 1, 1 }, 3), 1,
          AnimationPath::translation, "disagrees", -1 },
        { "too many values", sampler(Interpolation::linear, { 0, 1 }, { 0, 0, 0, 1, 1, 1, 2, 2, 2 }, 3), 1,
          AnimationPath::translation, "disagrees", -1 },
        { "cubic without tangents", sampler(Interpolation::cubicSpline, { 0, 1 }, six, 3), 1,
          AnimationPath::translation, "disagrees", -1 },
        { "no keys", sampler(Interpolation::linear, {}, {}, 3), 1, AnimationPath::translation, "no keys", -1 },
        { "no components", sampler(Interpolation::linear, { 0, 1 }, {}, 0), 1, AnimationPath::translation,
          "components", -1 },
        { "rotation of three", sampler(Interpolation::linear, { 0, 1 }, six, 3), 1, AnimationPath::rotation,
          "component count", -1 },
        { "weights without targets", sampler(Interpolation::linear, { 0, 1 }, { 0, 1 }, 1), 1,
          AnimationPath::weights, "morph targets", -1 },
        { "weights of the wrong count", sampler(Interpolation::linear, { 0, 1 }, { 0, 0, 0, 1, 1, 1 }, 3), 0,
          AnimationPath::weights, "component count", -1 },
        { "node out of range", sampler(Interpolation::linear, { 0, 1 }, six, 3), 5, AnimationPath::translation,
          "node does not exist", -1 },
        { "negative node", sampler(Interpolation::linear, { 0, 1 }, six, 3), -1, AnimationPath::translation,
          "node does not exist", -1 },
        { "node given as a matrix", sampler(Interpolation::linear, { 0, 1 }, six, 3), 2, AnimationPath::translation,
          "matrix", -1 },
        { "sampler out of range", sampler(Interpolation::linear, { 0, 1 }, six, 3), 1, AnimationPath::translation,
          "sampler does not exist", 9 },
        { "unknown interpolation", sampler(static_cast<Interpolation>(7), { 0, 1 }, six, 3), 1,
          AnimationPath::translation, "interpolation", -1 },
        { "unknown path", sampler(Interpolation::linear, { 0, 1 }, six, 3), 1, static_cast<AnimationPath>(9),
          "target", -1 },
    };
    for (const Case& c : cases) {
        auto model = animatable(3);
        // Gives the case that targets a matrix node something to aim at. Translation, rotation and
        // scale channels cannot act on a node whose transform is a matrix.
        model->nodes[2].hasMatrix = true;
        model->nodes[2].matrix = mat4::identity();
        model->animations.resize(1);
        model->animations[0].name = "damaged";
        // The good channel goes in first, which makes the damaged one channel 1, the number the
        // message must name.
        addChannel(model->animations[0], sampler(Interpolation::linear, { 0, 2 }, { 0, 0, 0, 2, 0, 0 }, 3), 0,
                   AnimationPath::translation);
        addChannel(model->animations[0], c.sampler, c.node, c.path);
        // Set after the channel is added, since adding it points it at its own sampler. Index 9
        // lies beyond the samplers this animation has.
        if (c.samplerIndex >= 0)
            model->animations[0].channels.back().sampler = c.samplerIndex;
        Messages messages;
        AnimationState state(*model);
        EXPECT_TRUE(messages.has({ "hand-made.gltf", "animation 0 \"damaged\"", "channel 1", c.words, "left out" }))
            << c.name << ":\n"
            << messages.all();
        // Exactly one message: the good channel raises none and the damaged one is not reported
        // twice.
        EXPECT_EQ(messages.count(), 1u) << c.name << ":\n" << messages.all();
        for (const float t : { -1.0f, 0.0f, 0.5f, 1.0f, 3.0f }) {
            ASSERT_TRUE(state.evaluate(0, t, true)) << c.name;
            const AnimationPose& pose = state.pose();
            // The good channel moves one unit a second over a loop of 2 s, so x equals the wrapped
            // time. fmod keeps the sign of its first argument, so 2 is added first: -1 becomes
            // fmod(1, 2) = 1, and 3 becomes fmod(5, 2) = 1.
            EXPECT_NEAR(pose.translations[0].x, std::fmod(t + 2, 2.0f), 1e-5f) << c.name << " at " << t;
            // Compared exactly, because a value that no channel touches is not computed and must
            // be the rest value itself.
            EXPECT_EQ(pose.translations[1].x, 0) << c.name;
            EXPECT_EQ(pose.rotations[1].w, 1) << c.name;
            EXPECT_EQ(pose.weights[0], (std::vector<float>{ 0.25f, 0.5f })) << c.name;
        }
        // A channel that is left out must not count towards the duration either; the infinite key
        // time would otherwise make it endless.
        EXPECT_FLOAT_EQ(state.duration(0), 2) << c.name;
    }
}

TEST(AnimationState, WithoutAModelOrWithIndicesOutOfRangeNothingBreaks)
{
    AnimationState none;
    // Starts with three entries, so that finding it empty later shows that the call cleared it.
    std::vector<mat4> world(3);
    Model model;
    Messages messages;
    EXPECT_EQ(none.model(), nullptr);
    EXPECT_EQ(none.animationCount(), 0);
    EXPECT_FALSE(none.evaluate(0, 1, true));
    EXPECT_FALSE(none.blend(0, 1, 0, 1, 0.5f, true));
    EXPECT_FALSE(none.apply(model));
    EXPECT_EQ(none.findAnimation("any"), -1);
    EXPECT_EQ(none.duration(0), 0);
    none.reset();
    none.computeWorldTransforms(world);
    EXPECT_TRUE(world.empty());
    const BoundingBox box = none.computeBounds(0);
    // A minimum above the maximum marks an empty box, one that contains no point.
    EXPECT_GT(box.min.x, box.max.x);

    auto some = nodesModel(1);
    some->nodes[0].translation = vec3(1, 2, 3);
    AnimationState state(*some);
    // Fails on both sides of the valid range: this model has no animations, so even the index
    // after -1 would be too high.
    EXPECT_FALSE(state.evaluate(-1, 0, false));
    EXPECT_FALSE(state.evaluate(1, 0, false));
    EXPECT_TRUE(messages.has({ "hand-made.gltf", "no animation 1" })) << messages.all();
    // The failed evaluations leave the pose at the node's rest, (1, 2, 3).
    EXPECT_FLOAT_EQ(state.pose().translations[0].y, 2);
    EXPECT_EQ(state.duration(3), 0);
}
