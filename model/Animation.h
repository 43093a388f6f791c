#pragma once

// Playing a model's animations without touching the model: an
// AnimationState belongs to the program, one per instance on screen, and
// holds that instance's pose (every node's translation, rotation, scale and
// morph weights). Several states over one Model play it at different times;
// the Model changes only when a state is applied to it.
//
//     AnimationState state(*model);          // checks the animations once
//     state.evaluate(0, seconds, true);      // the first animation, looped
//     std::vector<mat4> world;
//     state.computeWorldTransforms(world);   // draw with these
//
// A state keeps pointers into the model's key arrays, so the model must
// outlive it and keep its animations unchanged while it is used. Copying a
// state is the cheap way to another instance: the checks are not repeated
// and their messages not given again.

#include "math/Matrix.h"
#include "math/Quaternion.h"
#include "math/Vector.h"
#include "mesh/Mesh.h"
#include "model/Model.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Every node's local transform and morph weights, indexed like
// Model::nodes. A node that holds a matrix keeps it: its three fields here
// are its rest values and unused.
struct AnimationPose {
    std::vector<vec3> translations;
    std::vector<quat> rotations;
    std::vector<vec3> scales;
    // The node's morph weights, one per target of its mesh; empty for a
    // node without a mesh with targets.
    std::vector<std::vector<float>> weights;
};

class AnimationState {
public:
    // Bound to no model: every call is safe and does nothing (false, an
    // empty pose, an empty box).
    AnimationState();
    // Checks every animation, skin and morph target of the model once, and
    // reports each fault through reportMessage: a channel whose data cannot
    // be played (key times that decrease or are not numbers, values whose
    // count disagrees with the times, not-a-number values, a component
    // count that does not fit its target, a node or sampler that does not
    // exist, a node given as a matrix) is left out, and the rest of its
    // animation plays. The pose starts at the nodes' rest: their transforms
    // and weights as the model holds them now.
    explicit AnimationState(const Model& model);

    const Model* model() const { return source; }
    int animationCount() const { return static_cast<int>(animations.size()); }
    // The last key time of the animation's playable channels; 0 for an
    // animation without one and for an index out of range.
    float duration(int animation) const;
    // The index of the first animation of that name, -1 when none has it.
    int findAnimation(const char* name) const;

    // The pose of the animation at seconds: the rest pose with every
    // playable channel's value at that time. Before a channel's first key
    // it holds the first value, after the last the last. With loop the
    // time wraps into [0, duration) (a negative time too); a time that is
    // not a number counts as 0. False, with a message and the pose
    // unchanged, for an animation that does not exist.
    bool evaluate(int animation, float seconds, bool loop);
    // Two animations at once, each at its own time: the pose of a mixed
    // with the pose of b by weight (0: a alone, 1: b alone; clamped to
    // that range), translations, scales and morph weights linearly,
    // rotations by slerp the shortest way. A node only one of them moves
    // mixes with its rest.
    bool blend(int a, float secondsA, int b, float secondsB, float weight, bool loop);
    // Back to the rest pose.
    void reset();

    const AnimationPose& pose() const { return current; }
    // The node's local transform at the pose: translation * rotation *
    // scale, or the node's own matrix. The identity for a node out of range.
    mat4 localTransform(int node) const;
    // Every node's transform in the model's space at the pose: out[i] for
    // Model::nodes[i].
    void computeWorldTransforms(std::vector<mat4>& out) const;

    // Writes the pose into the model's nodes (translation, rotation, scale
    // and weights; nodes given as a matrix keep it), for callers that draw
    // from the Model itself. model must be the state's own model or one
    // with the same nodes; false, with a message, when its node count
    // differs.
    bool apply(Model& model) const;

    // The box, in the model's space, around every mesh of the scene over
    // the whole animation, for framing an animated model: the pose is
    // sampled at every key time of its channels and between them (up to
    // maxSamples times in all; fewer keys get more points between them),
    // and skinned or morphed primitives are deformed at each sample. The
    // state's own pose is left as it is. An empty box (min above max) for a
    // model without vertices; the bind-pose box for an animation that does
    // not exist.
    BoundingBox computeBounds(int animation, int maxSamples = 256) const;

private:
    // Where a channel's data lives in the model, once checked: the times
    // and values are the sampler's own arrays, read in place.
    struct Track {
        const float* times = nullptr;
        const float* values = nullptr;
        uint32_t keys = 0;
        uint32_t components = 0;
        Interpolation interpolation = Interpolation::linear;
        AnimationPath path = AnimationPath::translation;
        uint32_t node = 0;
    };
    struct Playable {
        std::vector<Track> tracks;
        float duration = 0;
    };

    const Model* source = nullptr;
    std::vector<Playable> animations;
    AnimationPose rest;
    AnimationPose current;
    // The second pose of a blend, kept so that blending allocates nothing.
    AnimationPose other;

    void sampleInto(const Playable& animation, float seconds, bool loop, AnimationPose& pose) const;
    static quat sampleRotation(const Track& track, float t);
    static void copyPose(const AnimationPose& from, AnimationPose& to);
    mat4 localOf(const AnimationPose& pose, size_t node) const;
    void worldOf(const AnimationPose& pose, std::vector<mat4>& out) const;
    // The scene's meshes at the pose into box; the vectors are scratch.
    void addBounds(const AnimationPose& pose, const std::vector<int>& scene, BoundingBox& box,
                   std::vector<mat4>& world, std::vector<mat4>& joints, std::vector<vec3>& positions) const;
};
