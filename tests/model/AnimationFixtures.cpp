/*
 * Assembles models, animations and a strip mesh directly in memory, with no file to read, and
 * records messages for tests to search. A test usually makes nodes, then adds channels whose
 * samplers come from hand-written keys; addChannel keeps sampler indices and the animation's
 * duration in step.
 */
#include "tests/model/AnimationFixtures.h"

#include <algorithm>
#include <cmath>

namespace animtest {

Messages::Messages()
{
    // The handler holds this object's address, so the object must not be copied or moved while
    // installed. Keep one alive at a time, since the destructor installs an empty handler, not the
    // previous one.
    setMessageHandler([this](MessageLevel, const char*, const char* text) { texts.push_back(text); });
}

Messages::~Messages()
{
    setMessageHandler(MessageHandler());
}

// Words match as substrings, in any order, but must all occur in the same message. An empty list
// matches as soon as there is one message.
bool Messages::has(const std::vector<std::string>& words) const
{
    for (const std::string& text : texts) {
        bool all = true;
        for (const std::string& word : words)
            all = all && text.find(word) != std::string::npos;
        if (all)
            return true;
    }
    return false;
}

std::string Messages::all() const
{
    std::string joined;
    for (const std::string& text : texts)
        joined += text + "\n";
    return joined;
}

// Sizes are not checked against each other; a cubic spline takes 3 x components values per key.
AnimationSampler sampler(Interpolation interpolation, const std::vector<float>& times,
                         const std::vector<float>& values, int components)
{
    AnimationSampler s;
    s.interpolation = interpolation;
    s.times = times;
    s.values = values;
    s.components = components;
    return s;
}

void addChannel(ModelAnimation& animation, const AnimationSampler& s, int node, AnimationPath path)
{
    animation.samplers.push_back(s);
    AnimationChannel channel;
    channel.sampler = static_cast<int>(animation.samplers.size()) - 1;
    channel.node = node;
    channel.path = path;
    animation.channels.push_back(channel);
    // An empty sampler has no last key to read. Otherwise the duration grows to the latest end:
    // channels ending at 1 and 3 give 3.
    if (!s.times.empty())
        animation.duration = std::max(animation.duration, s.times.back());
}

std::unique_ptr<Model> nodesModel(int count)
{
    auto model = std::make_unique<Model>();
    model->fileName = "hand-made.gltf";
    model->nodes.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; i++) {
        model->nodes[static_cast<size_t>(i)].name = "node " + std::to_string(i);
        model->roots.push_back(i);
    }
    return model;
}

// Needs at least one column, because the texture coordinate divides by columns. Vertex 2 * c + row
// is the one at (c, row).
std::unique_ptr<Mesh> stripMesh(int columns)
{
    std::vector<Vertex> vertices;
    for (int c = 0; c <= columns; c++)
        for (int row = 0; row < 2; row++) {
            Vertex v = makeVertex(vec3(static_cast<float>(c), static_cast<float>(row), 0),
                                  vec2(static_cast<float>(c) / static_cast<float>(columns), static_cast<float>(row)));
            v.n = vec3(0, 0, 1);
            v.t = vec3(1, 0, 0);
            v.b = vec3(0, 1, 0);
            vertices.push_back(v);
        }
    std::vector<Face> faces;
    for (int c = 0; c < columns; c++) {
        // Corners of one column: a and b at its left, d and e at its right, lower one first.
        // Column 0 gives triangles 0, 2, 3 and 0, 3, 1, counter-clockwise seen from +z.
        const int a = 2 * c, b = a + 1, d = a + 2, e = a + 3;
        Face f;
        f.n = vec3(0, 0, 1);
        f.index[0] = a;
        f.index[1] = d;
        f.index[2] = e;
        faces.push_back(f);
        f.index[0] = a;
        f.index[1] = e;
        f.index[2] = b;
        faces.push_back(f);
    }
    auto mesh = std::make_unique<Mesh>("strip", vertices.data(), static_cast<int32_t>(vertices.size()),
                                       faces.data(), static_cast<int32_t>(faces.size()), true);
    for (const Vertex& v : vertices)
        mesh->bbox.addVertex(vec3(v.pos.x, v.pos.y, v.pos.z));
    return mesh;
}

quat turn(const vec3& axis, float degrees)
{
    return quat::fromAxisAngle(axis, degrees * 3.14159265358979f / 180);
}

} // namespace animtest
