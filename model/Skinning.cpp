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

// The blended joint matrix of one vertex, its 3x4 part in columns, not yet
// divided by the weights' sum.
struct Blend {
    float c[4][3];
    float sum;
};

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
    const std::array<uint16_t, 4>* joints[2] = { nullptr, nullptr };
    const vec4* influence[2] = { nullptr, nullptr };
    int sets = 0;
    if (!jointMatrices.empty())
        for (int k = 0; k < 2; k++)
            if (part.joints[k].size() == count && part.weights[k].size() == count) {
                joints[sets] = part.joints[k].data();
                influence[sets] = part.weights[k].data();
                sets++;
            }
    const size_t jointCount = jointMatrices.size();

    for (size_t v = 0; v < count; v++) {
        const Vertex& vertex = shape.vertices[v];
        vec3 p(vertex.pos.x, vertex.pos.y, vertex.pos.z);
        vec3 n = vertex.n, t = vertex.t, b = vertex.b;
        const float handedness = remakeBinormals && ((n ^ t) & b) < 0 ? -1.0f : 1.0f;
        for (const Active& a : positions)
            p += a.deltas[v] * a.weight;
        for (const Active& a : normals)
            n += a.deltas[v] * a.weight;
        for (const Active& a : tangents)
            t += a.deltas[v] * a.weight;
        if (remakeBinormals)
            b = (n ^ t) * handedness;

        if (sets > 0) {
            Blend s = {};
            for (int k = 0; k < sets; k++) {
                const std::array<uint16_t, 4>& j = joints[k][v];
                const vec4& w = influence[k][v];
                const float each[4] = { w.x, w.y, w.z, w.w };
                for (int i = 0; i < 4; i++) {
                    // Rejects not-a-number, negative and zero weights alike.
                    if (!(each[i] > 0 && each[i] < INFINITY) || j[static_cast<size_t>(i)] >= jointCount)
                        continue;
                    const mat4& m = jointMatrices[j[static_cast<size_t>(i)]];
                    for (int c = 0; c < 4; c++) {
                        s.c[c][0] += each[i] * m.m[c][0];
                        s.c[c][1] += each[i] * m.m[c][1];
                        s.c[c][2] += each[i] * m.m[c][2];
                    }
                    s.sum += each[i];
                }
            }
            if (s.sum > 0) {
                const vec3 c0(s.c[0][0], s.c[0][1], s.c[0][2]), c1(s.c[1][0], s.c[1][1], s.c[1][2]),
                    c2(s.c[2][0], s.c[2][1], s.c[2][2]), c3(s.c[3][0], s.c[3][1], s.c[3][2]);
                // The weights' sum scales S; dividing the point alone undoes
                // it, as directions are made unit length anyway.
                p = (c0 * p.x + c1 * p.y + c2 * p.z + c3) * (1 / s.sum);
                if (wantNormals) {
                    // The inverse transpose up to a positive factor: the
                    // cofactor matrix, turned round for a mirroring S.
                    const vec3 r0 = c1 ^ c2, r1 = c2 ^ c0, r2 = c0 ^ c1;
                    const float sign = (c0 & r0) < 0 ? -1.0f : 1.0f;
                    n = (r0 * n.x + r1 * n.y + r2 * n.z) * sign;
                }
                if (wantTangents)
                    t = c0 * t.x + c1 * t.y + c2 * t.z;
                if (wantBinormals)
                    b = c0 * b.x + c1 * b.y + c2 * b.z;
            }
        }

        if (out.positions)
            out.positions[v] = p;
        if (wantNormals)
            out.normals[v] = unit(n);
        if (wantTangents)
            out.tangents[v] = unit(t);
        if (wantBinormals)
            out.binormals[v] = unit(b);
    }
    return true;
}
