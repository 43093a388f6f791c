#include "model/ModelPart.h"

#include "mesh/TexCoordFrame.h"
#include "model/ModelLoad.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

namespace demokit::internal {

namespace {

bool finite(const vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

vec3 xyz(const vec4& v)
{
    return vec3(v.x, v.y, v.z);
}

// Unit length, or false (v unchanged) when v has no direction to keep.
bool normalizeIfPossible(vec3& v)
{
    const float squared = v.x * v.x + v.y * v.y + v.z * v.z;
    if (squared > 1e-30f && squared < 1e30f) {
        v *= 1 / std::sqrt(squared);
        return true;
    }
    // Otherwise scaled by its largest component first, so that the squares
    // of a long vector cannot overflow nor those of a short one vanish (a
    // NaN, which fmax passes over, has no direction either).
    if (!finite(v))
        return false;
    const float largest = std::fmax(std::fabs(v.x), std::fmax(std::fabs(v.y), std::fabs(v.z)));
    if (!(largest > 0))
        return false;
    v /= largest;
    v /= v.length();
    return true;
}

// Equal positions of one smoothing group share their normal, even where
// the vertex records differ (a texture seam), so seams do not show.
struct CornerKey {
    uint32_t bits[3];
    uint32_t group;
    bool operator==(const CornerKey& b) const
    {
        return std::memcmp(bits, b.bits, sizeof bits) == 0 && group == b.group;
    }
};

struct CornerKeyHash {
    size_t operator()(const CornerKey& key) const
    {
        uint64_t h = 1469598103934665603ull;
        for (uint32_t word : { key.bits[0], key.bits[1], key.bits[2], key.group })
            h = (h ^ word) * 1099511628211ull;
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

CornerKey cornerKey(const vec4& pos, uint32_t group)
{
    CornerKey key;
    // +0 turns -0 into 0, which is the same point.
    const float p[3] = { pos.x + 0.0f, pos.y + 0.0f, pos.z + 0.0f };
    std::memcpy(key.bits, p, sizeof key.bits);
    key.group = group;
    return key;
}

// The angle of triangle corner k at its vertex.
float cornerAngle(const Vertex* vertices, const int32_t* corner, int k)
{
    const vec4& at = vertices[corner[k]].pos;
    vec3 a = xyz(vertices[corner[(k + 1) % 3]].pos - at);
    vec3 b = xyz(vertices[corner[(k + 2) % 3]].pos - at);
    if (!normalizeIfPossible(a) || !normalizeIfPossible(b))
        return 0;
    return std::acos(std::fmax(-1.0f, std::fmin(1.0f, a & b)));
}

// The group a corner's made normal belongs to when the file named one that
// is unusable: smooth around its position, whatever "s" said.
const uint32_t repairGroup = 0xFFFFFFFFu;

// The part's triangles rebuilt with made normals where they are needed: a
// vertex with a usable normal stays as it is; a flat face's corners that
// need one become vertices of their own carrying the face normal; those of
// a smoothing group share one vertex per part vertex, whose normal is the
// mean of the group's face normals at that position, each weighted by the
// angle its face makes there. (Weighting by area would make a polygon's
// pull depend on how it was cut into triangles: the corner on a quad's
// diagonal would count it twice. The angles of a flat polygon's triangles
// at a corner add up to the polygon's, however it is cut.) A face without
// area that needs a made normal has none and is left out.
void makeNormals(ModelPart& part, const std::vector<unsigned char>& usable, std::vector<Vertex>& out,
                 std::vector<int32_t>& indices, std::vector<uint32_t>& source)
{
    const Vertex* in = part.vertices.get();
    const size_t numTriangles = part.indices.size() / 3;
    const bool grouped = part.smoothingGroups.size() == numTriangles;
    out.reserve(part.numVertices);
    indices.reserve(part.indices.size());
    source.reserve(part.numVertices);
    std::vector<int32_t> kept(part.numVertices, -1);
    std::unordered_map<uint64_t, int32_t> sharedVertex; // (part vertex, group) -> vertex
    std::unordered_map<CornerKey, int32_t, CornerKeyHash> sumOfCorner;
    std::vector<vec3> sums;
    std::vector<vec3> firstFaceNormal; // for a sum that cancels out (a sheet folded back)
    std::vector<int32_t> sumOfVertex;  // -1 where the normal is the file's or the face's

    for (size_t f = 0; f < numTriangles; f++) {
        const int32_t* corner = &part.indices[3 * f];
        bool needs = false;
        for (int k = 0; k < 3; k++)
            needs = needs || !usable[static_cast<size_t>(corner[k])];
        vec3 unit(0, 0, 0);
        if (needs) {
            const vec4& p0 = in[static_cast<size_t>(corner[0])].pos;
            unit = xyz(in[static_cast<size_t>(corner[1])].pos - p0) ^ xyz(in[static_cast<size_t>(corner[2])].pos - p0);
            if (!normalizeIfPossible(unit))
                continue;
        }
        const uint32_t faceGroup = grouped ? part.smoothingGroups[f] : 0;
        for (int k = 0; k < 3; k++) {
            const int32_t v = corner[k];
            const size_t at = static_cast<size_t>(v);
            if (usable[at]) {
                if (kept[at] < 0) {
                    kept[at] = static_cast<int32_t>(out.size());
                    out.push_back(in[at]);
                    source.push_back(static_cast<uint32_t>(v));
                    sumOfVertex.push_back(-1);
                }
                indices.push_back(kept[at]);
                continue;
            }
            const bool named = !part.normalNamed.empty() && part.normalNamed[at];
            const uint32_t group = named && faceGroup == 0 ? repairGroup : faceGroup;
            if (group == 0) {
                indices.push_back(static_cast<int32_t>(out.size()));
                out.push_back(in[at]);
                out.back().n = unit;
                source.push_back(static_cast<uint32_t>(v));
                sumOfVertex.push_back(-1);
                continue;
            }
            const auto vertex =
                sharedVertex.emplace((uint64_t(uint32_t(v)) << 32) | group, static_cast<int32_t>(out.size()));
            if (vertex.second) {
                out.push_back(in[at]);
                source.push_back(static_cast<uint32_t>(v));
                const auto sum = sumOfCorner.emplace(cornerKey(in[at].pos, group), static_cast<int32_t>(sums.size()));
                if (sum.second) {
                    sums.push_back(vec3(0, 0, 0));
                    firstFaceNormal.push_back(unit);
                }
                sumOfVertex.push_back(sum.first->second);
            }
            indices.push_back(vertex.first->second);
            sums[static_cast<size_t>(sumOfVertex[static_cast<size_t>(vertex.first->second)])] +=
                unit * cornerAngle(in, corner, k);
        }
    }
    for (size_t i = 0; i < out.size(); i++) {
        if (sumOfVertex[i] < 0)
            continue;
        vec3 n = sums[static_cast<size_t>(sumOfVertex[i])];
        if (!normalizeIfPossible(n))
            n = firstFaceNormal[static_cast<size_t>(sumOfVertex[i])];
        out[i].n = n;
    }
}

} // namespace

uint64_t meshBytes(uint64_t vertices, uint64_t triangles, bool edges)
{
    return vertices * sizeof(Vertex) + triangles * (sizeof(Face) + (edges ? 3 * sizeof(Edge) : 0));
}

void keepUsedVertices(std::vector<int32_t>& indices, size_t count, std::vector<uint32_t>& order)
{
    order.clear();
    std::vector<unsigned char> used(count, 0);
    size_t usedCount = 0;
    for (int32_t index : indices) {
        unsigned char& u = used[static_cast<size_t>(index)];
        usedCount += !u;
        u = 1;
    }
    if (usedCount == count)
        return;
    std::vector<int32_t> kept(count, -1);
    order.reserve(usedCount);
    for (int32_t& index : indices) {
        int32_t& k = kept[static_cast<size_t>(index)];
        if (k < 0) {
            k = static_cast<int32_t>(order.size());
            order.push_back(static_cast<uint32_t>(index));
        }
        index = k;
    }
}

void setVertices(ModelPart& part, std::vector<Vertex>& list)
{
    part.vertices.reset(new Vertex[list.size()]);
    std::copy(list.begin(), list.end(), part.vertices.get());
    part.numVertices = list.size();
    std::vector<Vertex>().swap(list);
}

std::shared_ptr<Mesh> finishModelPart(ModelPart& part, ModelLoad& load, std::vector<uint32_t>& source)
{
    const size_t numVertices = part.numVertices;
    source.clear();
    // Usable normals: named, finite and not zero.
    std::vector<unsigned char> usable(numVertices, 0);
    size_t repaired = part.missingNormals;
    bool allUsable = true;
    for (size_t i = 0; i < numVertices; i++) {
        Vertex& v = part.vertices[i];
        if (!part.normalNamed.empty() && part.normalNamed[i]) {
            usable[i] = finite(v.n) && normalizeIfPossible(v.n);
            repaired += !usable[i];
        }
        allUsable = allUsable && usable[i];
        for (int k = 0; k < 2; k++)
            if (!std::isfinite(v.tex[k]))
                v.tex[k] = 0;
        for (int k = 0; k < 4; k++)
            if (!std::isfinite(v.color[k]))
                v.color[k] = 1;
    }

    // The mesh's records: the part's own when every one is kept as it is,
    // else a new array.
    std::unique_ptr<Vertex[]> vertices;
    size_t meshVertexCount = numVertices;
    std::vector<int32_t> madeIndices;
    const std::vector<int32_t>* indices = &part.indices;
    if (!allUsable) {
        std::vector<Vertex> made;
        makeNormals(part, usable, made, madeIndices, source);
        indices = &madeIndices;
        if (repaired > 0)
            load.warning("warning: part \"%s\": %s normals zero, not finite or missing; made from the faces around them",
                         part.name.c_str(), std::to_string(repaired).c_str());
        part.vertices.reset();
        setVertices(part, made);
        meshVertexCount = part.numVertices;
        vertices = std::move(part.vertices);
    } else {
        // Only the vertices the triangles use.
        std::vector<uint32_t> order;
        keepUsedVertices(part.indices, numVertices, order);
        if (!order.empty()) {
            vertices.reset(new Vertex[order.size()]);
            for (size_t k = 0; k < order.size(); k++)
                vertices[k] = part.vertices[order[k]];
            meshVertexCount = order.size();
            source = std::move(order);
        } else {
            vertices = std::move(part.vertices);
            source.resize(numVertices);
            for (size_t i = 0; i < numVertices; i++)
                source[i] = static_cast<uint32_t>(i);
        }
    }
    // What the mesh holds now is not needed twice.
    part.vertices.reset();
    part.numVertices = 0;
    const size_t numFaces = indices->size() / 3;
    if (numFaces == 0)
        return nullptr; // nothing to draw: the reader leaves the part out
    if (meshVertexCount > size_t(INT32_MAX) || numFaces > size_t(INT32_MAX / 3)) {
        load.fail("part \"%s\" is too large", part.name.c_str());
        return nullptr;
    }
    if (!load.count(meshBytes(meshVertexCount, numFaces, load.edgeTables)))
        return nullptr;

    const Vertex* meshVertices = vertices.get();
    std::unique_ptr<Face[]> faces(new Face[numFaces]);
    for (size_t f = 0; f < numFaces; f++) {
        Face& face = faces[f];
        for (int k = 0; k < 3; k++)
            face.index[k] = (*indices)[3 * f + static_cast<size_t>(k)];
        const vec4& p0 = meshVertices[face.index[0]].pos;
        face.n = xyz(meshVertices[face.index[1]].pos - p0) ^ xyz(meshVertices[face.index[2]].pos - p0);
        if (!normalizeIfPossible(face.n))
            face.n = vec3(0, 0, 0);
    }
    std::vector<int32_t>().swap(madeIndices);
    std::vector<int32_t>().swap(part.indices);
    auto mesh = std::make_shared<Mesh>(part.name, vertices.release(), static_cast<int32_t>(meshVertexCount),
                                       faces.release(), static_cast<int32_t>(numFaces), false,
                                       load.edgeTables ? EdgeTable::build : EdgeTable::onDemand);
    // Tangents along +u, binormals along +v, accumulated over every face of
    // a vertex and made orthogonal to its normal; a file's own only where
    // its normals were kept as they are.
    bool keepTangents = part.hasTangents && allUsable;
    for (int32_t i = 0; keepTangents && i < mesh->numVertices; i++)
        keepTangents = finite(mesh->vertices[i].t) && finite(mesh->vertices[i].b);
    if (!keepTangents)
        alignFrameWithTexCoords(*mesh);
    mesh->addArrayBinding(componentPos, targetVertexArray);
    mesh->addArrayBinding(componentNormal, targetNormalArray);
    mesh->addArrayBinding(componentTex, targetTexCoordUnit0);
    mesh->addArrayBinding(componentTangent, targetTexCoordUnit0 + 1);
    mesh->addArrayBinding(componentBinormal, targetTexCoordUnit0 + 2);
    return mesh;
}

} // namespace demokit::internal
