#pragma once

// Animated glTF scenes written by the test writer: the keys of every
// channel kept beside the file, so that a test works out what a time must
// give from them (and assimp, reading the same file, can be compared with
// them). Skinned, morphed and keyed scenes, each small enough that the
// expected shapes are plain arithmetic.

#include "tests/model/GltfWriter.h"

#include <string>
#include <vector>

namespace gltftest {

// One channel as written, with a sampler of its own.
struct WrittenChannel {
    int node = 0;
    std::string path;          // translation, rotation, scale, weights
    std::string interpolation; // STEP, LINEAR, CUBICSPLINE
    std::vector<float> times;
    // components values per key; a cubic spline's in-tangent, value and
    // out-tangent per key, as stored.
    std::vector<float> values;
    int components = 3;
};

// Writes an animation of the channels; returns its number.
int addAnimation(Writer& w, const std::string& name, const std::vector<WrittenChannel>& channels);

// An orthographic camera on a node of its own at (x, y, 5) looking down -z,
// showing halfWidth and halfHeight about that point; returns the node.
int addOrthographicCamera(Writer& w, float x, float y, float halfWidth, float halfHeight);

// The skinned quad: a strip of two columns from (0, 0) to (2, 1) in the
// z = 0 plane facing +z, unlit orange. Node 0 draws it with skin 0 of
// joints node 1 (the root, at the origin) and node 2 (its child, at
// x = 2); the left column follows joint 1, the right one joint 2, the
// middle one half each. With eight influences each vertex's weight is
// spread over JOINTS_0/WEIGHTS_0 and JOINTS_1/WEIGHTS_1 (the same shape).
// Animation 0 "bend" lifts node 2 linearly from y = 0 at 0 s to
// kQuadLift at 1 s. Camera 0 (node 3) shows x and y from -1.5 to 3.5.
const float kQuadLift = 1.5f;
struct WrittenScene {
    std::vector<WrittenChannel> channels; // of animation 0
};
WrittenScene skinnedQuad(Writer& w, bool eightInfluences);

// The morph cube: a cube of side 1 about the origin (24 vertices, flat
// normals), unlit orange, with two targets: 0 moves the top face up by 1,
// 1 moves the right face out (+x) by 1; default weights 0. Animation 0
// "grow" takes target 0's weight linearly from 0 at 0 s to 1 at 1 s, and
// target 1's stays 0. Camera 0 (node 1) shows x from -1.5 to 1.5 and y
// from -1 to 2.
WrittenScene morphCube(Writer& w);

// Every interpolation on every path: node 0 draws the morph cube, whose
// weights follow a cubic spline; node 1 steps its translation, node 2
// turns linearly with keys of either sign (the second key is the negated
// quaternion of a small turn: the short way is a small turn), node 3
// scales by a cubic spline, node 4 moves by a cubic spline and node 5
// turns by one, node 6 turns linearly through keys more than half a turn
// apart as stored. Animation 0 "keys" holds them; animation 1 "other" moves
// node 1 linearly.
WrittenScene everyInterpolation(Writer& w);

} // namespace gltftest
