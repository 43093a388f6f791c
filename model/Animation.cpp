/*
 * Turns the keyframes of a Model into poses: per node a translation, a rotation, a scale and a
 * list of morph weights. Construction copies the rest pose, filters the channels into Tracks that
 * can be sampled without further checks, and reports what is left out. evaluate and blend then
 * start from the rest pose, write the sampled tracks over it and leave the result in current,
 * which the transform queries and apply read. Tracks point straight into the model's sampler
 * arrays, so the model must stay alive and keep those arrays unmoved while the state is used.
 */
#include "model/Animation.h"

#include "model/Skinning.h"
#include "system/Message.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>

namespace {

// The pointer may lead into model.fileName, so it holds only while the model lives and its name is
// unchanged.
const char* nameOf(const Model& model)
{
    return model.fileName.empty() ? "model" : model.fileName.c_str();
}

bool allFinite(const std::vector<float>& values)
{
    for (const float v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

bool allFinite(const mat4& m)
{
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++)
            if (!std::isfinite(m.m[c][r]))
                return false;
    return true;
}

// Why a sampler cannot be played, or null when it can.
const char* samplerFault(const AnimationSampler& sampler)
{
    if (sampler.times.empty())
        return "its sampler has no keys";
    for (size_t k = 0; k < sampler.times.size(); k++) {
        if (!std::isfinite(sampler.times[k]))
            return "a key time of its sampler is not a number";
        // Equal times are a jump, which plays; going back in time does not.
        if (k > 0 && sampler.times[k] < sampler.times[k - 1])
            return "the key times of its sampler decrease";
    }
    if (sampler.interpolation != Interpolation::step && sampler.interpolation != Interpolation::linear
        && sampler.interpolation != Interpolation::cubicSpline)
        return "its sampler's interpolation is unknown";
    if (sampler.components <= 0)
        return "its sampler gives no components per key";
    // A spline key holds three groups of components: a translation spline has 3 * 3 = 9 floats per
    // key, so 4 keys need 36. The test of components above keeps perKey from being 0, which the
    // division below relies on.
    const size_t perKey = static_cast<size_t>(sampler.components)
                          * (sampler.interpolation == Interpolation::cubicSpline ? 3 : 1);
    // The remainder is tested as well because the quotient rounds down: 37 values at 9 per key
    // still divide to 4 keys.
    if (sampler.values.size() % perKey != 0 || sampler.values.size() / perKey != sampler.times.size())
        return "its sampler's value count disagrees with its key count";
    if (!allFinite(sampler.values))
        return "a value of its sampler is not a number";
    return nullptr;
}

size_t targetCount(const Model& model, const ModelNode& node)
{
    if (node.mesh < 0 || static_cast<size_t>(node.mesh) >= model.meshes.size())
        return 0;
    return model.meshes[static_cast<size_t>(node.mesh)].weights.size();
}

// Maps a play time onto the animation's span. Looping over 2 seconds, 5 becomes 1 and -0.5 becomes
// 1.5. Without looping the time passes through, even when infinite, and sampleTrack holds the
// first or last key.
float wrapTime(float seconds, float duration, bool loop)
{
    if (std::isnan(seconds))
        return 0;
    if (!loop || !(duration > 0))
        return seconds;
    if (std::isinf(seconds))
        return 0;
    float t = std::fmod(seconds, duration);
    if (t < 0)
        t += duration;
    // Adding duration to a tiny negative remainder can round to duration itself; 0 is the same
    // moment of the loop and keeps the result below duration.
    return t < duration ? t : 0;
}

// The channel's value at time t into out (components floats).
void sampleTrack(const float* times, const float* values, uint32_t keys, uint32_t components,
                 Interpolation interpolation, float t, float* out)
{
    const bool cubic = interpolation == Interpolation::cubicSpline;
    // With 3 components a spline's stride is 9: key 0 has its in-tangent at 0, its value at 3 and
    // its out-tangent at 6, and key 1's value sits at 12.
    const size_t stride = cubic ? 3u * components : components;
    // A cubic spline stores in-tangent, value, out-tangent per key.
    const size_t value = cubic ? components : 0;
    size_t k;
    // A time at or before the first key, or not a number, holds the first value; from the last key
    // on the last value holds. In between, upper_bound picks the later of equal times: with keys
    // at 0, 1, 1, 2 a time of 1 gives k = 2, the value after the jump.
    if (keys == 1 || !(t > times[0]))
        k = 0;
    else if (!(t < times[keys - 1]))
        k = keys - 1;
    else {
        // times[k] <= t < times[k + 1], so the interval has length.
        k = static_cast<size_t>(std::upper_bound(times, times + keys, t) - times) - 1;
        // A step sampler keeps k and falls through to the plain copy at the end, so key k's value
        // holds until the next key.
        if (interpolation != Interpolation::step) {
            const float interval = times[k + 1] - times[k];
            // The share of the interval already passed: t = 0.5 between keys at 0 and 2 gives
            // 0.25, so linear values 10 and 30 give 15.
            const float s = (t - times[k]) / interval;
            const float* a = values + k * stride + value;
            const float* b = values + (k + 1) * stride + value;
            if (!cubic) {
                for (uint32_t i = 0; i < components; i++)
                    out[i] = a[i] + (b[i] - a[i]) * s;
                return;
            }
            // Hermite with the tangents scaled by the key interval: the
            // out-tangent of key k follows its value, the in-tangent of
            // key k + 1 precedes its.
            const float s2 = s * s, s3 = s2 * s;
            // h00 and h01 add up to 1. At s = 0.5 both are 0.5, h10 is 0.125 * interval and h11 is
            // -0.125 * interval. The scaling is needed because the tangents are slopes over time,
            // while s has no unit.
            const float h00 = 2 * s3 - 3 * s2 + 1, h10 = (s3 - 2 * s2 + s) * interval, h01 = 3 * s2 - 2 * s3,
                        h11 = (s3 - s2) * interval;
            const float* outTangent = a + components;
            const float* inTangent = b - components;
            for (uint32_t i = 0; i < components; i++)
                out[i] = h00 * a[i] + h10 * outTangent[i] + h01 * b[i] + h11 * inTangent[i];
            return;
        }
    }
    const float* at = values + k * stride + value;
    for (uint32_t i = 0; i < components; i++)
        out[i] = at[i];
}

} // namespace

AnimationState::AnimationState() = default;

// Works in three passes: the rest pose, one Playable per animation, then the reports on skins and
// meshes. The rest pose is a copy, so applying a pose to this same model later does not change
// what evaluate starts from.
AnimationState::AnimationState(const Model& model) : source(&model)
{
    const char* file = nameOf(model);
    const size_t nodeCount = model.nodes.size();
    rest.translations.resize(nodeCount);
    rest.rotations.resize(nodeCount);
    rest.scales.resize(nodeCount);
    rest.weights.resize(nodeCount);
    for (size_t i = 0; i < nodeCount; i++) {
        const ModelNode& node = model.nodes[i];
        rest.translations[i] = node.translation;
        rest.rotations[i] = node.rotation;
        rest.scales[i] = node.scale;
        const size_t targets = targetCount(model, node);
        std::vector<float>& weights = rest.weights[i];
        weights.resize(targets);
        for (size_t t = 0; t < targets; t++) {
            const float base = model.meshes[static_cast<size_t>(node.mesh)].weights[t];
            // A node's own weight overrides the mesh's, target by target: mesh weights 0, 0.5 with
            // a node weight of 1 give 1, 0.5. Node weights past the mesh's count are ignored, and
            // a value that is not finite falls back to the mesh's, then to 0.
            const float own = t < node.weights.size() ? node.weights[t] : base;
            weights[t] = std::isfinite(own) ? own : (std::isfinite(base) ? base : 0.0f);
        }
    }
    // Both working poses get the rest pose's shape here. copyPose and the weight tracks rely on
    // those sizes and do not resize the weight lists.
    current = rest;
    other = rest;

    // One entry per model animation, even if its channels are all dropped, so the indices match
    // those findAnimation returns.
    animations.resize(model.animations.size());
    for (size_t a = 0; a < model.animations.size(); a++) {
        const ModelAnimation& animation = model.animations[a];
        Playable& playable = animations[a];
        // Each sampler is checked once however many channels share it.
        std::vector<const char*> faults(animation.samplers.size(), nullptr);
        // A null fault means the sampler can be played, so it cannot also mean not yet checked;
        // this flag tells the two apart.
        std::vector<unsigned char> checked(animation.samplers.size(), 0);
        for (size_t c = 0; c < animation.channels.size(); c++) {
            const AnimationChannel& channel = animation.channels[c];
            const char* fault = nullptr;
            const int s = channel.sampler;
            if (s < 0 || static_cast<size_t>(s) >= animation.samplers.size())
                fault = "its sampler does not exist";
            else if (channel.node < 0 || static_cast<size_t>(channel.node) >= nodeCount)
                fault = "its node does not exist";
            else if (model.nodes[static_cast<size_t>(channel.node)].hasMatrix)
                fault = "its node is given as a matrix";
            if (!fault) {
                if (!checked[static_cast<size_t>(s)]) {
                    faults[static_cast<size_t>(s)] = samplerFault(animation.samplers[static_cast<size_t>(s)]);
                    checked[static_cast<size_t>(s)] = 1;
                }
                fault = faults[static_cast<size_t>(s)];
            }
            const AnimationSampler* sampler = fault ? nullptr : &animation.samplers[static_cast<size_t>(s)];
            if (!fault) {
                // Stays 0 for a path the switch does not name and for weights on a node without
                // targets; both are refused below. The match of components with wanted is what
                // lets sampleInto write into a 4-float buffer, or straight into a weight list,
                // without a size check.
                size_t wanted = 0;
                switch (channel.path) {
                case AnimationPath::translation:
                case AnimationPath::scale:
                    wanted = 3;
                    break;
                case AnimationPath::rotation:
                    wanted = 4;
                    break;
                case AnimationPath::weights:
                    wanted = rest.weights[static_cast<size_t>(channel.node)].size();
                    break;
                }
                if (wanted == 0)
                    fault = channel.path == AnimationPath::weights ? "its node has no morph targets to weigh"
                                                                   : "its target is unknown";
                else if (static_cast<size_t>(sampler->components) != wanted)
                    fault = "its sampler's component count does not fit its target";
            }
            if (fault) {
                reportMessage(MessageLevel::warning, "model",
                              "%s: animation %zu \"%s\", channel %zu: %s; the channel is left out", file, a,
                              animation.name.c_str(), c, fault);
                continue;
            }
            // Channels that share a sampler get equal time pointers, which computeBounds uses to
            // drop duplicates.
            Track track;
            track.times = sampler->times.data();
            track.values = sampler->values.data();
            track.keys = static_cast<uint32_t>(sampler->times.size());
            track.components = static_cast<uint32_t>(sampler->components);
            track.interpolation = sampler->interpolation;
            track.path = channel.path;
            track.node = static_cast<uint32_t>(channel.node);
            playable.tracks.push_back(track);
            // Key times do not decrease, so back() is the track's latest, and the animation lasts
            // as long as its longest track.
            playable.duration = std::max(playable.duration, sampler->times.back());
        }
    }

    // What the skinning and morphing will meet: reported here, once, since
    // deformPrimitive runs every frame and copes without a word.
    for (size_t s = 0; s < model.skins.size(); s++) {
        const ModelSkin& skin = model.skins[s];
        size_t missing = 0;
        for (const int joint : skin.joints)
            if (joint < 0 || static_cast<size_t>(joint) >= nodeCount)
                missing++;
        if (missing)
            reportMessage(MessageLevel::warning, "model",
                          "%s: skin %zu \"%s\": %zu joints are not nodes of the model; they stay at the origin",
                          file, s, skin.name.c_str(), missing);
        size_t broken = 0;
        for (const mat4& m : skin.inverseBindMatrices)
            if (!allFinite(m))
                broken++;
        if (skin.inverseBindMatrices.size() != skin.joints.size() || broken)
            reportMessage(MessageLevel::warning, "model",
                          "%s: skin %zu \"%s\": %zu inverse bind matrices (%zu not numbers) for %zu joints; the "
                          "identity stands in",
                          file, s, skin.name.c_str(), skin.inverseBindMatrices.size(), broken, skin.joints.size());
    }
    std::set<std::pair<int, int>> meshesSeen; // (mesh, skin)
    std::set<int> targetsSeen;
    for (size_t i = 0; i < nodeCount; i++) {
        const ModelNode& node = model.nodes[i];
        if (node.mesh < 0 || static_cast<size_t>(node.mesh) >= model.meshes.size())
            continue;
        if (node.skin >= 0 && static_cast<size_t>(node.skin) >= model.skins.size())
            reportMessage(MessageLevel::warning, "model", "%s: node %zu: skin %d does not exist; drawn unskinned",
                          file, i, node.skin);
        // A skin index out of range counts as none, so such a node shares the (mesh, -1) entry
        // with the unskinned nodes of that mesh.
        const bool skinned = node.skin >= 0 && static_cast<size_t>(node.skin) < model.skins.size();
        const int skinIndex = skinned ? node.skin : -1;
        // Targets belong to the mesh, influences to the mesh with its skin.
        const bool newMesh = targetsSeen.insert(node.mesh).second;
        // Several nodes may draw one mesh; each pairing with a skin is examined once. The first
        // node of a mesh also brings a new pair, so the target checks tied to newMesh are not
        // skipped here.
        if (!meshesSeen.insert(std::make_pair(node.mesh, skinIndex)).second)
            continue;
        const ModelMesh& mesh = model.meshes[static_cast<size_t>(node.mesh)];
        const size_t joints = skinned ? model.skins[static_cast<size_t>(skinIndex)].joints.size() : 0;
        for (size_t p = 0; p < mesh.primitives.size(); p++) {
            const ModelPrimitive& primitive = mesh.primitives[p];
            // A primitive without a mesh counts 0 vertices, so a filled target or influence array
            // on it is reported as a mismatch.
            const size_t count = primitive.mesh && primitive.mesh->numVertices > 0
                                     ? static_cast<size_t>(primitive.mesh->numVertices)
                                     : 0;
            if (newMesh && primitive.targets.size() > mesh.weights.size())
                reportMessage(MessageLevel::warning, "model",
                              "%s: mesh %d \"%s\", primitive %zu: %zu morph targets for %zu weights; the rest are "
                              "left out",
                              file, node.mesh, mesh.name.c_str(), p, primitive.targets.size(), mesh.weights.size());
            for (size_t t = 0; newMesh && t < primitive.targets.size(); t++) {
                const MorphTarget& target = primitive.targets[t];
                for (const std::vector<vec3>* array : { &target.positions, &target.normals, &target.tangents })
                    if (!array->empty() && array->size() != count)
                        reportMessage(MessageLevel::warning, "model",
                                      "%s: mesh %d \"%s\", primitive %zu, morph target %zu: %zu values for %zu "
                                      "vertices; left out",
                                      file, node.mesh, mesh.name.c_str(), p, t, array->size(), count);
            }
            if (!skinned)
                continue;
            size_t strays = 0;
            for (int k = 0; k < 2; k++) {
                // Both arrays empty means the set is not in use; when just one is filled, it goes
                // on to the size test.
                if (primitive.joints[k].empty() && primitive.weights[k].empty())
                    continue;
                if (primitive.joints[k].size() != count || primitive.weights[k].size() != count) {
                    reportMessage(MessageLevel::warning, "model",
                                  "%s: mesh %d \"%s\", primitive %zu: joint influence set %d covers %zu joints and "
                                  "%zu weights for %zu vertices; left out",
                                  file, node.mesh, mesh.name.c_str(), p, k, primitive.joints[k].size(),
                                  primitive.weights[k].size(), count);
                    continue;
                }
                for (size_t v = 0; v < count; v++) {
                    const vec4& w = primitive.weights[k][v];
                    const float each[4] = { w.x, w.y, w.z, w.w };
                    // A weight of 0 excuses a joint index out of range, since it contributes
                    // nothing. For a skin of 10 joints, joints 3, 200, 0, 0 with weights 0.7, 0.3,
                    // 0, 0 give one stray; with weights 1, 0, 0, 0 they give none.
                    for (size_t e = 0; e < 4; e++)
                        if (!std::isfinite(each[e]) || (each[e] != 0 && primitive.joints[k][v][e] >= joints))
                            strays++;
                }
            }
            if (strays)
                reportMessage(MessageLevel::warning, "model",
                              "%s: mesh %d \"%s\", primitive %zu: %zu joint influences name joints the skin does not "
                              "have (%zu) or weigh not a number; they count for nothing",
                              file, node.mesh, mesh.name.c_str(), p, strays, joints);
        }
    }
}

// Channels left out at construction do not count, so this can be shorter than the last key in the
// model. An index out of range gives 0.
float AnimationState::duration(int animation) const
{
    if (animation < 0 || static_cast<size_t>(animation) >= animations.size())
        return 0;
    return animations[static_cast<size_t>(animation)].duration;
}

// Compares whole names, case included, and returns the first match; a later animation of the same
// name has to be chosen by index.
int AnimationState::findAnimation(const char* name) const
{
    if (!source || !name)
        return -1;
    for (size_t a = 0; a < source->animations.size(); a++)
        if (source->animations[a].name == name)
            return static_cast<int>(a);
    return -1;
}

void AnimationState::copyPose(const AnimationPose& from, AnimationPose& to)
{
    // Same sizes every time: the assignments reuse what `to` holds.
    to.translations = from.translations;
    to.rotations = from.rotations;
    to.scales = from.scales;
    // std::copy does not grow its target: to.weights[i] must already be as long as
    // from.weights[i], which holds for poses that began as copies of rest.
    for (size_t i = 0; i < from.weights.size() && i < to.weights.size(); i++)
        std::copy(from.weights[i].begin(), from.weights[i].end(), to.weights[i].begin());
}

// Writes only what the tracks animate and leaves the rest of pose as it was, so callers copy the
// rest pose in first; otherwise an earlier pose would show through. If two channels drive the same
// property of a node, the later track wins.
void AnimationState::sampleInto(const Playable& animation, float seconds, bool loop, AnimationPose& pose) const
{
    // One time serves every track, wrapped by the animation's duration and not the track's: with
    // tracks ending at 1 and 3, a looped 5 becomes 2 and the first track holds its last key.
    const float t = wrapTime(seconds, animation.duration, loop);
    float value[4];
    for (const Track& track : animation.tracks) {
        const size_t node = track.node;
        switch (track.path) {
        case AnimationPath::translation:
            sampleTrack(track.times, track.values, track.keys, 3, track.interpolation, t, value);
            pose.translations[node] = vec3(value[0], value[1], value[2]);
            break;
        case AnimationPath::scale:
            sampleTrack(track.times, track.values, track.keys, 3, track.interpolation, t, value);
            pose.scales[node] = vec3(value[0], value[1], value[2]);
            break;
        case AnimationPath::rotation:
            pose.rotations[node] = sampleRotation(track, t);
            break;
        case AnimationPath::weights:
            sampleTrack(track.times, track.values, track.keys, track.components, track.interpolation, t,
                        pose.weights[node].data());
            break;
        }
    }
}

quat AnimationState::sampleRotation(const Track& track, float t)
{
    const float* times = track.times;
    const uint32_t keys = track.keys;
    // The strict bounds guarantee a key on either side and an interval above 0. Times at or beyond
    // the ends, step and spline go to sampleTrack instead.
    if (track.interpolation == Interpolation::linear && keys > 1 && t > times[0] && t < times[keys - 1]) {
        // Linear rotations turn at a steady rate the shortest way: slerp,
        // not the blend of components sampleTrack would give.
        const size_t k = static_cast<size_t>(std::upper_bound(times, times + keys, t) - times) - 1;
        const float s = (t - times[k]) / (times[k + 1] - times[k]);
        // Linear tracks store 4 floats per key and no tangents, so a[4] to a[7] are key k + 1.
        const float* a = track.values + 4 * k;
        return slerp(quat(a[0], a[1], a[2], a[3]), quat(a[4], a[5], a[6], a[7]), s);
    }
    float value[4];
    sampleTrack(times, track.values, keys, 4, track.interpolation, t, value);
    // A spline blends the four components separately, which can leave the quaternion off unit
    // length; normalising makes it a rotation again.
    return quat(value[0], value[1], value[2], value[3]).normalized();
}

// Replaces current with the pose at the given time. A bad index reports an error and leaves the
// previous pose as it was.
bool AnimationState::evaluate(int animation, float seconds, bool loop)
{
    if (animation < 0 || static_cast<size_t>(animation) >= animations.size()) {
        reportMessage(MessageLevel::error, "model", "%s: there is no animation %d to play (the model has %zu)",
                      source ? nameOf(*source) : "model", animation, animations.size());
        return false;
    }
    copyPose(rest, current);
    sampleInto(animations[static_cast<size_t>(animation)], seconds, loop, current);
    return true;
}

// Mixes two sampled poses: weight 0 gives a, 1 gives b. Both indices are checked before current is
// touched, so a failure keeps the old pose. a and b may be the same animation at two times, since
// each is sampled into a pose of its own.
bool AnimationState::blend(int a, float secondsA, int b, float secondsB, float weight, bool loop)
{
    for (const int animation : { a, b })
        if (animation < 0 || static_cast<size_t>(animation) >= animations.size()) {
            reportMessage(MessageLevel::error, "model", "%s: there is no animation %d to blend (the model has %zu)",
                          source ? nameOf(*source) : "model", animation, animations.size());
            return false;
        }
    // The comparisons are arranged so that not-a-number gives 0, which means animation a; weights
    // outside 0 to 1 are clamped.
    const float w = weight > 0 ? (weight < 1 ? weight : 1.0f) : 0.0f;
    copyPose(rest, current);
    sampleInto(animations[static_cast<size_t>(a)], secondsA, loop, current);
    copyPose(rest, other);
    sampleInto(animations[static_cast<size_t>(b)], secondsB, loop, other);
    // The lists have one entry per node, so one index serves them all. A node that only one of the
    // animations moves blends with its rest value.
    for (size_t i = 0; i < current.translations.size(); i++) {
        current.translations[i] = current.translations[i] + (other.translations[i] - current.translations[i]) * w;
        current.scales[i] = current.scales[i] + (other.scales[i] - current.scales[i]) * w;
        current.rotations[i] = slerp(current.rotations[i], other.rotations[i], w);
        std::vector<float>& mixed = current.weights[i];
        const std::vector<float>& second = other.weights[i];
        for (size_t t = 0; t < mixed.size(); t++)
            mixed[t] += (second[t] - mixed[t]) * w;
    }
    return true;
}

// Goes back to the rest pose captured at construction, not to what the model's nodes hold now.
void AnimationState::reset()
{
    copyPose(rest, current);
}

mat4 AnimationState::localTransform(int node) const
{
    if (!source || node < 0 || static_cast<size_t>(node) >= source->nodes.size())
        return mat4::identity();
    return localOf(current, static_cast<size_t>(node));
}

// A node given as a matrix ignores the pose; its channels were left out at construction, so no
// animated value is dropped here. Callers must have checked source and the index.
mat4 AnimationState::localOf(const AnimationPose& pose, size_t node) const
{
    const ModelNode& own = source->nodes[node];
    return own.hasMatrix ? own.matrix
                         : composeTransform(pose.translations[node], pose.rotations[node], pose.scales[node]);
}

void AnimationState::worldOf(const AnimationPose& pose, std::vector<mat4>& out) const
{
    if (!source) {
        out.clear();
        return;
    }
    std::vector<mat4> locals(source->nodes.size());
    for (size_t i = 0; i < locals.size(); i++)
        locals[i] = localOf(pose, i);
    source->computeWorldTransforms(locals, out);
}

void AnimationState::computeWorldTransforms(std::vector<mat4>& out) const
{
    worldOf(current, out);
}

// Writes current into the nodes of model, which may be the source or another one. Only the node
// counts are compared, so the nodes must correspond by index. When it returns false, model is
// unchanged.
bool AnimationState::apply(Model& model) const
{
    if (!source)
        return false;
    if (model.nodes.size() != current.translations.size()) {
        reportMessage(MessageLevel::error, "model",
                      "%s: a pose of %zu nodes cannot be applied to a model of %zu nodes", nameOf(*source),
                      current.translations.size(), model.nodes.size());
        return false;
    }
    for (size_t i = 0; i < model.nodes.size(); i++) {
        ModelNode& node = model.nodes[i];
        // A matrix node keeps its fields untouched, in step with localOf, which reads its matrix
        // and not the pose.
        if (!node.hasMatrix) {
            node.translation = current.translations[i];
            node.rotation = current.rotations[i];
            node.scale = current.scales[i];
        }
        if (!current.weights[i].empty())
            node.weights = current.weights[i];
    }
    return true;
}

// Grows box by the placed primitives of the listed nodes in the given pose. world, joints and
// positions are scratch storage, handed in so that repeated calls reuse their memory. source must
// be set, which computeBounds checks.
void AnimationState::addBounds(const AnimationPose& pose, const std::vector<int>& scene, BoundingBox& box,
                               std::vector<mat4>& world, std::vector<mat4>& joints,
                               std::vector<vec3>& positions) const
{
    worldOf(pose, world);
    for (const int index : scene) {
        const ModelNode& node = source->nodes[static_cast<size_t>(index)];
        if (node.mesh < 0 || static_cast<size_t>(node.mesh) >= source->meshes.size())
            continue;
        const ModelMesh& mesh = source->meshes[static_cast<size_t>(node.mesh)];
        const mat4& place = world[static_cast<size_t>(index)];
        // Joints can be nodes anywhere in the model, so the world transforms of the whole pose
        // have to be ready before this call.
        computeJointMatrices(*source, world, index, joints);
        for (size_t p = 0; p < mesh.primitives.size(); p++) {
            const ModelPrimitive& primitive = mesh.primitives[p];
            if (!primitive.mesh || primitive.mesh->numVertices <= 0)
                continue;
            // A node may have a skin while one of its primitives carries no influences; that
            // primitive is treated as rigid unless it is morphed.
            const bool skinned = !joints.empty() && (!primitive.joints[0].empty() || !primitive.joints[1].empty());
            const bool morphed = !primitive.targets.empty() && !pose.weights[static_cast<size_t>(index)].empty();
            if (!skinned && !morphed) {
                // A rigid primitive: its own box's corners, placed.
                const BoundingBox& own = primitive.mesh->bbox;
                // A box whose min lies above its max holds nothing, and its corners must not be
                // added.
                if (own.min.x > own.max.x)
                    continue;
                // Bits 0, 1 and 2 of corner choose max or min on x, y and z: corner 5 takes max x,
                // min y and max z. All eight are needed because a rotation can make any of them
                // the outermost.
                for (int corner = 0; corner < 8; corner++)
                    box.addVertex(place.transformPoint(vec3(corner & 1 ? own.max.x : own.min.x,
                                                            corner & 2 ? own.max.y : own.min.y,
                                                            corner & 4 ? own.max.z : own.min.z)));
                continue;
            }
            positions.resize(static_cast<size_t>(primitive.mesh->numVertices));
            DeformedVertices out;
            out.positions = positions.data();
            out.count = positions.size();
            // The empty joint list keeps the skin's matrices away from a primitive that is only
            // morphed.
            deformPrimitive(mesh, p, skinned ? joints : std::vector<mat4>(), pose.weights[static_cast<size_t>(index)],
                            out);
            for (const vec3& point : positions)
                box.addVertex(place.transformPoint(point));
        }
    }
}

// Joins the boxes of the model at sampled times. It samples into a pose of its own, so current is
// untouched. An index out of range, such as -1, measures the rest pose alone.
BoundingBox AnimationState::computeBounds(int animation, int maxSamples) const
{
    BoundingBox box;
    if (!source)
        return box;
    const std::vector<int> scene = source->sceneNodes();
    std::vector<mat4> world, joints;
    std::vector<vec3> positions;
    AnimationPose pose = rest;
    if (animation < 0 || static_cast<size_t>(animation) >= animations.size()) {
        addBounds(pose, scene, box, world, joints, positions);
        return box;
    }
    const Playable& playable = animations[static_cast<size_t>(animation)];
    // Channels sharing a sampler share its times: each is taken once, so
    // that the work follows the keys the file holds, not the channels.
    std::vector<std::pair<const float*, uint32_t>> samplers;
    for (const Track& track : playable.tracks)
        samplers.emplace_back(track.times, track.keys);
    // Sorting puts equal pointers side by side for unique. std::less gives a total order over
    // pointers into different arrays, which the built-in comparison does not promise.
    std::sort(samplers.begin(), samplers.end(), [](const std::pair<const float*, uint32_t>& a,
                                                   const std::pair<const float*, uint32_t>& b) {
        return std::less<const float*>()(a.first, b.first);
    });
    samplers.erase(std::unique(samplers.begin(), samplers.end()), samplers.end());
    std::vector<float> keys;
    for (const auto& sampler : samplers)
        keys.insert(keys.end(), sampler.first, sampler.first + sampler.second);
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    // Without a usable track, time 0 gives a single sample of the rest pose.
    if (keys.empty())
        keys.push_back(0);

    // At least 2, so that the divisor most - 1 below is not 0.
    const size_t most = static_cast<size_t>(std::max(maxSamples, 2));
    std::vector<float> times;
    // For example, 100 keys from 0 to 3 with 4 samples are measured at 0, 1, 2 and 3, so both ends
    // are kept.
    if (keys.size() >= most) {
        // More keys than samples: evenly over the keys' span.
        for (size_t i = 0; i < most; i++)
            times.push_back(keys.front() + (keys.back() - keys.front()) * static_cast<float>(i)
                                               / static_cast<float>(most - 1));
    } else {
        // Every key, and as many points between each two as the samples
        // allow (enough for the curves a cubic spline or a slerp draws).
        const size_t between = keys.size() > 1 ? std::min<size_t>(8, (most - keys.size()) / (keys.size() - 1)) : 0;
        // Sharing the samples left over among the gaps keeps the total within most: 5 keys and 32
        // samples give 27 / 4 = 6 per gap, 5 + 4 * 6 = 29 in all. With 2 keys the cap of 8
        // decides, 10 in all.
        for (size_t k = 0; k < keys.size(); k++) {
            times.push_back(keys[k]);
            if (k + 1 < keys.size())
                for (size_t i = 1; i <= between; i++)
                    times.push_back(keys[k] + (keys[k + 1] - keys[k]) * static_cast<float>(i)
                                                  / static_cast<float>(between + 1));
        }
    }
    for (const float t : times) {
        copyPose(rest, pose);
        // Sampled without looping, because a time equal to the duration would wrap to 0 and the
        // last key would go unmeasured.
        sampleInto(playable, t, false, pose);
        addBounds(pose, scene, box, world, joints, positions);
    }
    return box;
}
