#include "model/Skinning.h"

#include "system/Message.h"

#include <array>
#include <cmath>

namespace {

bool isFinite(const mat4& m)
{
    float sum = 0;
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++)
            sum += m.m[c][r] * 0.0f;
    // Any infinity or not-a-number makes the sum not-a-number.
    return sum == 0;
}

// A unit vector, or the vector itself when it has no length to divide by.
vec3 unit(const vec3& v)
{
    const float length = v.length();
    return length > 0 ? v * (1 / length) : v;
}

float defaultWeight(const ModelMesh& mesh, size_t target)
{
    return target < mesh.weights.size() ? mesh.weights[target] : 0.0f;
}

float morphOffset(const ModelMesh& mesh, const std::vector<float>& weights, size_t target)
{
    const float base = defaultWeight(mesh, target);
    const float offset = (target < weights.size() ? weights[target] : base) - base;
    return std::isfinite(offset) ? offset : 0.0f;
}

// One target array in use, with its offset weight.
struct Active {
    const vec3* deltas;
    float weight;
};

// A primitive's vertex attributes to skin: strided reads, from the mesh's
// own vertices or from the morphed arrays.
struct Attribute {
    const float* at = nullptr;
    size_t stride = 0; // in floats
    vec3 operator[](size_t v) const
    {
        const float* p = at + v * stride;
        return vec3(p[0], p[1], p[2]);
    }
};

struct Influences {
    const std::array<uint16_t, 4>* joints[2] = { nullptr, nullptr };
    const vec4* weights[2] = { nullptr, nullptr };
    int sets = 0;
};

// The skinning loop, one instance per set of outputs, so that each runs
// without tests for what it does not write.
template <int sets, bool normals, bool tangents, bool binormals>
void skin(size_t count, const Influences& influences, const std::vector<mat4>& jointMatrices,
          const Attribute (&in)[4], const DeformedVertices& out)
{
    const size_t jointCount = jointMatrices.size();
    const mat4* matrices = jointMatrices.data();
    for (size_t v = 0; v < count; v++) {
        // The blend of the joint matrices, its 3x4 part in columns, not yet
        // divided by the weights' sum.
        float s[4][3] = {};
        float sum = 0;
        for (int k = 0; k < sets; k++) {
            const std::array<uint16_t, 4>& j = influences.joints[k][v];
            const vec4& w = influences.weights[k][v];
            const float each[4] = { w.x, w.y, w.z, w.w };
            for (size_t i = 0; i < 4; i++) {
                // Without branches, so that the loop unrolls: a stray
                // influence takes joint 0 at no weight. The test rejects
                // not-a-number, negative and zero weights alike.
                const bool counts = each[i] > 0 && each[i] < INFINITY && j[i] < jointCount;
                const float weight = counts ? each[i] : 0.0f;
                const mat4& m = matrices[counts ? j[i] : 0];
                for (int c = 0; c < 4; c++)
                    for (int r = 0; r < 3; r++)
                        s[c][r] += weight * m.m[c][r];
                sum += weight;
            }
        }
        const vec3 p = in[0][v];
        if (!(sum > 0)) {
            // No influence counts: the vertex stays as it is.
            out.positions[v] = p;
            if (normals)
                out.normals[v] = unit(in[1][v]);
            if (tangents)
                out.tangents[v] = unit(in[2][v]);
            if (binormals)
                out.binormals[v] = unit(in[3][v]);
            continue;
        }
        const vec3 c0(s[0][0], s[0][1], s[0][2]), c1(s[1][0], s[1][1], s[1][2]), c2(s[2][0], s[2][1], s[2][2]),
            c3(s[3][0], s[3][1], s[3][2]);
        // The weights' sum scales S; dividing the point alone undoes it, as
        // directions are made unit length anyway.
        out.positions[v] = (c0 * p.x + c1 * p.y + c2 * p.z + c3) * (1 / sum);
        if (normals) {
            // The inverse transpose up to a positive factor: the cofactor
            // matrix, turned round for a mirroring S.
            const vec3 n = in[1][v];
            const vec3 r0 = c1 ^ c2, r1 = c2 ^ c0, r2 = c0 ^ c1;
            const float sign = (c0 & r0) < 0 ? -1.0f : 1.0f;
            out.normals[v] = unit((r0 * n.x + r1 * n.y + r2 * n.z) * sign);
        }
        if (tangents) {
            const vec3 t = in[2][v];
            out.tangents[v] = unit(c0 * t.x + c1 * t.y + c2 * t.z);
        }
        if (binormals) {
            const vec3 b = in[3][v];
            out.binormals[v] = unit(c0 * b.x + c1 * b.y + c2 * b.z);
        }
    }
}

using SkinLoop = void (*)(size_t, const Influences&, const std::vector<mat4>&, const Attribute (&)[4],
                          const DeformedVertices&);
template <int sets>
SkinLoop skinLoop(int outputs)
{
    const SkinLoop loops[8] = { skin<sets, false, false, false>, skin<sets, false, false, true>,
                                skin<sets, false, true, false>,  skin<sets, false, true, true>,
                                skin<sets, true, false, false>,  skin<sets, true, false, true>,
                                skin<sets, true, true, false>,   skin<sets, true, true, true> };
    return loops[outputs];
}

} // namespace

bool computeJointMatrices(const Model& model, const std::vector<mat4>& world, int node, std::vector<mat4>& out)
{
    out.clear();
    if (node < 0 || static_cast<size_t>(node) >= model.nodes.size())
        return false;
    const int skinIndex = model.nodes[static_cast<size_t>(node)].skin;
    if (skinIndex < 0 || static_cast<size_t>(skinIndex) >= model.skins.size())
        return false;
    const ModelSkin& skin = model.skins[static_cast<size_t>(skinIndex)];
    // The mesh is drawn by its node's world transform like any other, so
    // the joints' placement in the model's space is taken back out of it.
    mat4 meshFromModel = mat4::identity();
    if (static_cast<size_t>(node) < world.size()) {
        const mat4 inverse = world[static_cast<size_t>(node)].inverse();
        if (isFinite(inverse))
            meshFromModel = inverse;
    }
    out.reserve(skin.joints.size());
    for (size_t i = 0; i < skin.joints.size(); i++) {
        const int joint = skin.joints[i];
        const bool placed = joint >= 0 && static_cast<size_t>(joint) < world.size()
                            && static_cast<size_t>(joint) < model.nodes.size();
        const mat4 jointWorld = placed ? world[static_cast<size_t>(joint)] : mat4::identity();
        const bool bound = i < skin.inverseBindMatrices.size() && isFinite(skin.inverseBindMatrices[i]);
        out.push_back(bound ? meshFromModel * jointWorld * skin.inverseBindMatrices[i] : meshFromModel * jointWorld);
    }
    return true;
}

void computeMorphOffsets(const ModelMesh& mesh, const std::vector<float>& weights, std::vector<float>& out)
{
    const size_t count = mesh.weights.size();
    out.resize(count);
    for (size_t t = 0; t < count; t++)
        out[t] = morphOffset(mesh, weights, t);
}

DeformedVertices DeformedArrays::resize(size_t count)
{
    for (std::vector<vec3>* array : { &positions, &normals, &tangents, &binormals })
        array->resize(count);
    DeformedVertices out;
    out.positions = positions.data();
    out.normals = normals.data();
    out.tangents = tangents.data();
    out.binormals = binormals.data();
    out.count = count;
    return out;
}

bool deformPrimitive(const ModelMesh& mesh, size_t primitive, const std::vector<mat4>& jointMatrices,
                     const std::vector<float>& weights, const DeformedVertices& out)
{
    if (primitive >= mesh.primitives.size() || !mesh.primitives[primitive].mesh) {
        reportMessage(MessageLevel::error, "model", "mesh %s: there is no primitive %zu to deform", mesh.name.c_str(),
                      primitive);
        return false;
    }
    const ModelPrimitive& part = mesh.primitives[primitive];
    const Mesh& shape = *part.mesh;
    const size_t count = shape.numVertices > 0 ? static_cast<size_t>(shape.numVertices) : 0;
    if (out.count < count) {
        reportMessage(MessageLevel::error, "model",
                      "mesh %s: room for %zu deformed vertices where primitive %zu has %zu", mesh.name.c_str(),
                      out.count, primitive, count);
        return false;
    }
    if (count == 0)
        return true;
    const bool wantNormals = out.normals != nullptr, wantTangents = out.tangents != nullptr,
               wantBinormals = out.binormals != nullptr;

    // The targets that move anything at these weights.
    std::vector<Active> positions, normals, tangents;
    for (size_t t = 0; t < part.targets.size(); t++) {
        const float offset = morphOffset(mesh, weights, t);
        if (offset == 0)
            continue;
        const MorphTarget& target = part.targets[t];
        if (target.positions.size() == count)
            positions.push_back(Active{ target.positions.data(), offset });
        if (target.normals.size() == count && (wantNormals || wantBinormals))
            normals.push_back(Active{ target.normals.data(), offset });
        if (target.tangents.size() == count && (wantTangents || wantBinormals))
            tangents.push_back(Active{ target.tangents.data(), offset });
    }
    const bool remakeBinormals = wantBinormals && (!normals.empty() || !tangents.empty());

    // The influence sets whose arrays cover every vertex.
    Influences influences;
    if (!jointMatrices.empty())
        for (int k = 0; k < 2; k++)
            if (part.joints[k].size() == count && part.weights[k].size() == count) {
                influences.joints[influences.sets] = part.joints[k].data();
                influences.weights[influences.sets] = part.weights[k].data();
                influences.sets++;
            }

    // Morphed first, into the output arrays (the positions into a scratch
    // array when they are not wanted but the skin needs them)...
    const Vertex* vertices = shape.vertices;
    const size_t vertexStride = sizeof(Vertex) / sizeof(float);
    Attribute in[4] = { { &vertices->pos.x, vertexStride },
                        { &vertices->n.x, vertexStride },
                        { &vertices->t.x, vertexStride },
                        { &vertices->b.x, vertexStride } };
    std::vector<vec3> scratch;
    DeformedVertices target = out;
    if (!target.positions) {
        scratch.resize(count);
        target.positions = scratch.data();
    }
    if (!positions.empty() || !normals.empty() || !tangents.empty()) {
        for (size_t v = 0; v < count; v++) {
            const Vertex& vertex = vertices[v];
            vec3 p(vertex.pos.x, vertex.pos.y, vertex.pos.z), n = vertex.n, t = vertex.t;
            for (const Active& a : positions)
                p += a.deltas[v] * a.weight;
            for (const Active& a : normals)
                n += a.deltas[v] * a.weight;
            for (const Active& a : tangents)
                t += a.deltas[v] * a.weight;
            target.positions[v] = p;
            if (wantNormals)
                target.normals[v] = n;
            if (wantTangents)
                target.tangents[v] = t;
            if (wantBinormals) {
                const float handedness = ((vertex.n ^ vertex.t) & vertex.b) < 0 ? -1.0f : 1.0f;
                target.binormals[v] = remakeBinormals ? (n ^ t) * handedness : vertex.b;
            }
        }
        // vec3 arrays are packed floats.
        in[0] = { &target.positions->x, 3 };
        if (wantNormals)
            in[1] = { &target.normals->x, 3 };
        if (wantTangents)
            in[2] = { &target.tangents->x, 3 };
        if (wantBinormals)
            in[3] = { &target.binormals->x, 3 };
    }
    // ...then skinned, in place where they were morphed; with no influences
    // to apply the same loop copies and makes directions unit length.
    const int outputs = (wantNormals ? 4 : 0) + (wantTangents ? 2 : 0) + (wantBinormals ? 1 : 0);
    (influences.sets == 2 ? skinLoop<2>(outputs) : (influences.sets == 1 ? skinLoop<1>(outputs) : skinLoop<0>(outputs)))(
        count, influences, jointMatrices, in, target);
    return true;
}
