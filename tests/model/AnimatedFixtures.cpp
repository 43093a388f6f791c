/*
 * Builds small animated glTF documents in a Writer and hands back the channels of animation 0, so
 * a test can compute the expected values from the same numbers that went into the file. Each scene
 * function adds a material and mesh first, then nodes, then the animation, because later entries
 * refer to earlier ones by number. Node, skin and animation numbers are written as literals, so
 * each scene needs a Writer that holds none of these yet. The Writer's JSON document is the only
 * state the functions share.
 */
#include "tests/model/AnimatedFixtures.h"

#include "tests/model/GltfFixtures.h"

#include <cmath>
#include <utility>

namespace gltftest {

namespace {

// Maps a component count to the glTF accessor type. Counts other than 3 and 4 fall back to SCALAR,
// which suits morph weights with one value per target.
const char* typeOf(int components)
{
    return components == 1 ? "SCALAR" : components == 3 ? "VEC3" : components == 4 ? "VEC4" : "SCALAR";
}

// Returns the material number. The extension name is appended on each call, so call this once per
// document to keep the list free of duplicates.
int unlitOrange(Writer& w)
{
    if (!w.doc.contains("extensionsUsed"))
        w.doc["extensionsUsed"] = Json::array();
    w.doc["extensionsUsed"].push_back("KHR_materials_unlit");
    return w.add("materials", { { "pbrMetallicRoughness", { { "baseColorFactor", { 1, 0.5, 0, 1 } } } },
                                { "extensions", { { "KHR_materials_unlit", Json::object() } } } });
}

void scene(Writer& w, const std::vector<int>& roots)
{
    w.doc["scenes"] = Json::array({ { { "nodes", roots } } });
    w.doc["scene"] = 0;
}

// A quaternion (x, y, z, w) turning degrees about the unit axis.
std::vector<float> turn(float x, float y, float z, float degrees)
{
    // A quaternion holds half the angle, hence 360 rather than 180: 90 degrees gives 0.785
    // radians, so w is about 0.707.
    const float half = degrees * 3.14159265f / 360;
    return { x * std::sin(half), y * std::sin(half), z * std::sin(half), std::cos(half) };
}

// Flattens whole keys, such as quaternions from turn(), into the flat value list a channel stores,
// keeping their order.
std::vector<float> joined(const std::vector<std::vector<float>>& parts)
{
    std::vector<float> out;
    for (const std::vector<float>& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

WrittenChannel channel(int node, const char* path, const char* interpolation, std::vector<float> times,
                       std::vector<float> values, int components)
{
    WrittenChannel c;
    c.node = node;
    c.path = path;
    c.interpolation = interpolation;
    c.times = std::move(times);
    c.values = std::move(values);
    c.components = components;
    return c;
}

// The cube's mesh (see morphCube); returns the mesh number.
int cubeMesh(Writer& w, int material)
{
    std::vector<float> positions, normals;
    std::vector<uint32_t> indices;
    // Each face: its normal axis and sign; corners around it counter-
    // clockwise seen from outside.
    for (int axis = 0; axis < 3; axis++)
        for (int sign = -1; sign <= 1; sign += 2) {
            // The two axes follow cyclically, so u cross v points along +axis. For y (axis 1), u
            // is z and v is x.
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            // Number of vertices before this face: 0, 4, 8 and so on. Corners are not shared
            // between faces, because each face needs its own flat normal.
            const uint32_t first = static_cast<uint32_t>(positions.size() / 3);
            const float corners[4][2] = { { -0.5f, -0.5f }, { 0.5f, -0.5f }, { 0.5f, 0.5f }, { -0.5f, 0.5f } };
            for (const auto& c : corners) {
                float p[3];
                p[axis] = 0.5f * static_cast<float>(sign);
                p[u] = c[0];
                // Mirroring v on the negative side reverses the winding, which keeps the corners
                // counter-clockwise from outside there too.
                p[v] = sign > 0 ? c[1] : -c[1];
                positions.insert(positions.end(), p, p + 3);
                float n[3] = { 0, 0, 0 };
                n[axis] = static_cast<float>(sign);
                normals.insert(normals.end(), n, n + 3);
            }
            // Two triangles per face, sharing the diagonal from corner 0 to corner 2.
            for (uint32_t k : { 0u, 1u, 2u, 0u, 2u, 3u })
                indices.push_back(first + k);
        }
    // Displacements, not moved positions, one per vertex. The tests on position pick 12 of the 24
    // vertices for each target: the four of the moving face and the two on its edge from each of
    // four neighbours. Moving these together keeps the cube closed.
    std::vector<float> up(positions.size(), 0), out(positions.size(), 0);
    for (size_t i = 0; i < positions.size(); i += 3) {
        if (positions[i + 1] > 0)
            up[i + 1] = 1;
        if (positions[i] > 0)
            out[i] = 1;
    }
    const int mesh = addMesh(w, positions, indices, unsignedShortType, 4,
                             { { "NORMAL", w.floats(normals, "VEC3") } }, material);
    Json& primitive = w.doc["meshes"][mesh]["primitives"][0];
    primitive["targets"] = Json::array({ { { "POSITION", w.floats(up, "VEC3") } },
                                         { { "POSITION", w.floats(out, "VEC3") } } });
    w.doc["meshes"][mesh]["weights"] = { 0, 0 };
    return mesh;
}

} // namespace

// Gives every channel its own pair of accessors and its own sampler. Each channel needs at least
// one key, since front() and back() are read, and its times must ascend, since those two are
// written as the range.
int addAnimation(Writer& w, const std::string& name, const std::vector<WrittenChannel>& channels)
{
    Json animation = { { "name", name }, { "samplers", Json::array() }, { "channels", Json::array() } };
    for (const WrittenChannel& c : channels) {
        const int input = w.floats(c.times, "SCALAR");
        // Weights are one scalar per target and key.
        const int output = w.floats(c.values, c.path == "weights" ? "SCALAR" : typeOf(c.components));
        animation["samplers"].push_back({ { "input", input }, { "output", output }, { "interpolation", c.interpolation } });
        // The sampler was pushed just above, so its index is the array's size less one.
        animation["channels"].push_back({ { "sampler", animation["samplers"].size() - 1 },
                                          { "target", { { "node", c.node }, { "path", c.path } } } });
        // Sampler inputs carry their range.
        w.doc["accessors"][input]["min"] = { c.times.front() };
        w.doc["accessors"][input]["max"] = { c.times.back() };
    }
    return w.add("animations", animation);
}

int addOrthographicCamera(Writer& w, float x, float y, float halfWidth, float halfHeight)
{
    // The node sits at z = 5, so these planes cover z from 4.9 down to -15, which includes the
    // shapes around z = 0.
    const int camera = w.add("cameras", { { "type", "orthographic" },
                                          { "orthographic", { { "xmag", halfWidth }, { "ymag", halfHeight },
                                                              { "znear", 0.1 }, { "zfar", 20 } } } });
    return w.add("nodes", { { "camera", camera }, { "translation", { x, y, 5 } } });
}

WrittenScene skinnedQuad(Writer& w, bool eightInfluences)
{
    const int material = unlitOrange(w);
    // Bottom row first (0 to 2), then the top row (3 to 5), so v % 3 below is the vertex's column.
    const std::vector<float> positions = { 0, 0, 0, 1, 0, 0, 2, 0, 0, 0, 1, 0, 1, 1, 0, 2, 1, 0 };
    std::vector<double> joints0, weights0, joints1, weights1;
    for (int v = 0; v < 6; v++) {
        // The share of joint 2 (skin joint 1): 0 on the left, 1 on the right.
        const double right = (v % 3) * 0.5;
        if (!eightInfluences) {
            joints0.insert(joints0.end(), { 0, 1, 0, 0 });
            weights0.insert(weights0.end(), { 1 - right, right, 0, 0 });
            continue;
        }
        // Eight slots, alternately joints 1 and 2, each a quarter of its
        // joint's share, so that every slot of both sets is used.
        for (int slot = 0; slot < 8; slot++) {
            // Joint numbers count within the skin: 0 is node 1 and 1 is node 2. In the middle
            // column each slot gets 0.5 / 4 = 0.125, and the eight slots add up to 1.
            const int joint = slot % 2;
            const double share = (joint == 1 ? right : 1 - right) / 4;
            (slot < 4 ? joints0 : joints1).push_back(joint);
            (slot < 4 ? weights0 : weights1).push_back(share);
        }
    }
    Json attributes = { { "NORMAL", w.floats({ 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1 }, "VEC3") },
                        { "JOINTS_0", w.values(joints0, unsignedByteType, "VEC4") },
                        { "WEIGHTS_0", w.values(weights0, floatType, "VEC4") } };
    if (eightInfluences) {
        attributes["JOINTS_1"] = w.values(joints1, unsignedByteType, "VEC4");
        attributes["WEIGHTS_1"] = w.values(weights1, floatType, "VEC4");
    }
    const int mesh = addMesh(w, positions, { 0, 1, 4, 0, 4, 3, 1, 2, 5, 1, 5, 4 }, unsignedShortType, 4, attributes,
                             material);
    w.doc["meshes"][mesh]["name"] = "quad";
    // Column-major matrices, one per joint in the skin's order. The second moves x by -2, undoing
    // the tip's rest position, so the rest pose leaves the quad unchanged. At 1 s the corner (2,
    // 1) goes to (0, 1) and then, by the tip at (2, 1.5), to (2, 2.5).
    const int ibm = w.floats({ 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,
                               1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -2, 0, 0, 1 },
                             "MAT4");
    // The order of these calls fixes the node numbers: quad 0, root 1, tip 2. The root's child
    // list, the skin and the channel below rely on them.
    w.add("nodes", { { "name", "quad" }, { "mesh", mesh }, { "skin", 0 } });
    w.add("nodes", { { "name", "root" }, { "children", { 2 } } });
    w.add("nodes", { { "name", "tip" }, { "translation", { 2, 0, 0 } } });
    w.add("skins", { { "joints", { 1, 2 } }, { "inverseBindMatrices", ibm }, { "skeleton", 1 } });
    const int camera = addOrthographicCamera(w, 1, 1, 2.5f, 2.5f);
    scene(w, { 0, 1, camera });
    WrittenScene written;
    // A key replaces the node's whole translation, so x = 2 is repeated in both keys; otherwise
    // the tip would slide to the origin.
    written.channels = { channel(2, "translation", "LINEAR", { 0, 1 }, { 2, 0, 0, 2, kQuadLift, 0 }, 3) };
    addAnimation(w, "bend", written.channels);
    return written;
}

WrittenScene morphCube(Writer& w)
{
    const int mesh = cubeMesh(w, unlitOrange(w));
    w.doc["meshes"][mesh]["name"] = "cube";
    w.add("nodes", { { "name", "cube" }, { "mesh", mesh } });
    const int camera = addOrthographicCamera(w, 0, 0.5f, 1.5f, 1.5f);
    scene(w, { 0, camera });
    WrittenScene written;
    // Two values per key, one for each target: (0, 0), then (1, 0). At 0.3 s the top face is at y
    // = 0.5 + 0.3 = 0.8.
    written.channels = { channel(0, "weights", "LINEAR", { 0, 1 }, { 0, 0, 1, 0 }, 2) };
    addAnimation(w, "grow", written.channels);
    return written;
}

WrittenScene everyInterpolation(Writer& w)
{
    const int mesh = cubeMesh(w, unlitOrange(w));
    w.add("nodes", { { "name", "cube" }, { "mesh", mesh } });
    // These become nodes 1 to 6 in this order, which the channel node numbers below must match.
    for (const char* name : { "stepper", "short way", "spline scale", "spline move", "spline turn", "long keys" })
        w.add("nodes", { { "name", name } });
    scene(w, { 0, 1, 2, 3, 4, 5, 6 });
    // The two turns differ by 30 degrees, so the dot product of small and negated is -cos(15
    // degrees), about -0.97. Its negative sign makes slerp flip one key, giving 25 degrees
    // halfway.
    const std::vector<float> small = turn(0, 0, 1, 10), larger = turn(0, 0, 1, 40);
    const std::vector<float> negated = { -larger[0], -larger[1], -larger[2], -larger[3] };
    WrittenScene written;
    // A cubic spline needs 3 x components values per key: the weights have 3 keys x 3 x 2 = 18.
    // The scale channel ends last and sets the length of 3 s. Node 4 has its first key at 0.25 s,
    // so it holds that value while others already move. Node 6's keys are 200 degrees apart, so
    // the short way goes 160 degrees backwards, reaching -80 at 1 s.
    written.channels = {
        // Per key: in-tangents, values, out-tangents of both targets.
        channel(0, "weights", "CUBICSPLINE", { 0, 1, 2 },
                { 0, 0, 0, 0, 0.5f, 1, 1, 0.2f, 0.8f, -1, 1, 0.5f, -2, 0, 0, 0.3f, 0, 0 }, 2),
        channel(1, "translation", "STEP", { 0, 0.5f, 1.5f }, { 0, 0, 0, 1, 2, 3, -1, 0, 4 }, 3),
        channel(2, "rotation", "LINEAR", { 0, 1 }, joined({ small, negated }), 4),
        channel(3, "scale", "CUBICSPLINE", { 0, 1, 3 },
                { 0, 0, 0, 1, 1, 1, 1, 0, 2, 0.5f, 0.5f, 0, 2, 3, 1, 0, 1, -1, 0, 0, 1, 1, 2, 2, 0, 0, 0 }, 3),
        channel(4, "translation", "CUBICSPLINE", { 0.25f, 1.25f },
                { 0, 0, 0, 1, 0, -1, 2, 2, 0, -1, 1, 0, 3, 1, 2, 0, 0, 0 }, 3),
        channel(5, "rotation", "CUBICSPLINE", { 0, 1 },
                joined({ { 0, 0, 0, 0 }, turn(1, 0, 0, 0), { 0.2f, 0.1f, 0, 0 }, { 0.1f, 0, 0.3f, 0 },
                         turn(0, 0.6f, 0.8f, 90), { 0, 0, 0, 0 } }),
                4),
        channel(6, "rotation", "LINEAR", { 0, 2 }, joined({ turn(0, 1, 0, 0), turn(0, 1, 0, 200) }), 4),
    };
    addAnimation(w, "keys", written.channels);
    // Added second, so it is animation 1. Its channel is left out of the returned scene, which
    // describes animation 0 alone.
    addAnimation(w, "other", { channel(1, "translation", "LINEAR", { 0, 2 }, { 0, 0, 0, 4, 0, 0 }, 3) });
    return written;
}

} // namespace gltftest
