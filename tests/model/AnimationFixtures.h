#pragma once

// Models made in the tests for the animation tests: nodes, samplers and
// channels from hand-made keys, a strip mesh to skin and morph, and a
// message catcher. The expected values are worked out in each test from
// the same keys, never by the code under test.

#include "model/Model.h"
#include "system/Message.h"

#include <memory>
#include <string>
#include <vector>

namespace animtest {

// Collects every message while it lives.
class Messages {
public:
    Messages();
    ~Messages();
    // True when one message contains every word.
    bool has(const std::vector<std::string>& words) const;
    size_t count() const { return texts.size(); }
    std::string all() const;

private:
    std::vector<std::string> texts;
};

AnimationSampler sampler(Interpolation interpolation, const std::vector<float>& times,
                         const std::vector<float>& values, int components);
// A channel to node along path from a sampler of its own.
void addChannel(ModelAnimation& animation, const AnimationSampler& sampler, int node, AnimationPath path);

// A model of count root nodes without meshes.
std::unique_ptr<Model> nodesModel(int count);

// A mesh of (columns + 1) x 2 vertices along +x, x = 0 .. columns, y = 0
// and 1, normals +z, tangents +x, binormals +y, with its triangles and
// bounding box.
std::unique_ptr<Mesh> stripMesh(int columns);

quat turn(const vec3& axis, float degrees);

} // namespace animtest
