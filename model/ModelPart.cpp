#include "model/ModelPart.h"

#include "glext/EntryPoints.h"
#include "mesh/TexCoordFrame.h"
#include "system/DecodeLimit.h"
#include "system/Message.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace {

bool finite(const vec2& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

bool finite(const vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool finite(const vec4& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

vec3 xyz(const vec4& v)
{
    return vec3(v.x, v.y, v.z);
}

// Unit length, or false (v unchanged) when v has no direction to keep.
bool normalizeIfPossible(vec3& v)
{
    // Scaled by its largest component first, so that the squares of a long
    // vector cannot overflow nor those of a short one vanish.
    const float largest = std::fmax(std::fabs(v.x), std::fmax(std::fabs(v.y), std::fabs(v.z)));
    if (!(largest > 0) || !std::isfinite(largest))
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
float cornerAngle(const std::vector<Vertex>& vertices, const int32_t* corner, int k)
{
    const vec4& at = vertices[corner[k]].pos;
    vec3 a = xyz(vertices[corner[(k + 1) % 3]].pos - at), b = xyz(vertices[corner[(k + 2) % 3]].pos - at);
    if (!normalizeIfPossible(a) || !normalizeIfPossible(b))
        return 0;
    return std::acos(std::fmax(-1.0f, std::fmin(1.0f, a & b)));
}

// The part's triangles rebuilt with made normals: a flat face's corners
// become vertices of their own carrying the face normal; the corners of a
// smoothing group share one vertex per file vertex, whose normal is the
// mean of the group's face normals at that position, each weighted by the
// angle its face makes there. (Weighting by area would make a polygon's
// pull depend on how it was cut into triangles: the corner on a quad's
// diagonal would count it twice. The angles of a flat polygon's triangles
// at a corner add up to the polygon's, however it is cut.) Faces without
// area have no normal and are left out.
void makeNormals(ModelPart& part)
{
    const std::vector<Vertex>& in = part.vertices;
    const size_t numTriangles = part.indices.size() / 3;
    const bool grouped = part.smoothingGroups.size() == numTriangles;
    std::vector<Vertex> out;
    std::vector<int32_t> indices;
    out.reserve(in.size());
    indices.reserve(part.indices.size());
    std::unordered_map<uint64_t, int32_t> sharedVertex; // (file vertex, group) -> vertex
    std::unordered_map<CornerKey, int32_t, CornerKeyHash> sumOfCorner;
    std::vector<vec3> sums;
    std::vector<vec3> firstFaceNormal; // for a sum that cancels out (a sheet folded back)
    std::vector<int32_t> sumOfVertex;  // -1 for a flat face's vertex

    for (size_t f = 0; f < numTriangles; f++) {
        const int32_t* corner = &part.indices[3 * f];
        const vec4& p0 = in[corner[0]].pos;
        vec3 unit = xyz(in[corner[1]].pos - p0) ^ xyz(in[corner[2]].pos - p0);
        if (!normalizeIfPossible(unit))
            continue;
        const uint32_t group = grouped ? part.smoothingGroups[f] : 0;
        for (int k = 0; k < 3; k++) {
            const int32_t v = corner[k];
            if (group == 0) {
                indices.push_back(static_cast<int32_t>(out.size()));
                out.push_back(in[v]);
                out.back().n = unit;
                sumOfVertex.push_back(-1);
                continue;
            }
            const auto vertex = sharedVertex.emplace((uint64_t(uint32_t(v)) << 32) | group,
                                                     static_cast<int32_t>(out.size()));
            if (vertex.second) {
                out.push_back(in[v]);
                const auto sum = sumOfCorner.emplace(cornerKey(in[v].pos, group), static_cast<int32_t>(sums.size()));
                if (sum.second) {
                    sums.push_back(vec3(0, 0, 0));
                    firstFaceNormal.push_back(unit);
                }
                sumOfVertex.push_back(sum.first->second);
            }
            indices.push_back(vertex.first->second);
            sums[sumOfVertex[vertex.first->second]] += unit * cornerAngle(in, corner, k);
        }
    }
    for (size_t i = 0; i < out.size(); i++) {
        if (sumOfVertex[i] < 0)
            continue;
        vec3 n = sums[sumOfVertex[i]];
        if (!normalizeIfPossible(n))
            n = firstFaceNormal[sumOfVertex[i]];
        out[i].n = n;
    }
    part.vertices.swap(out);
    part.indices.swap(indices);
}

// The first fault of the sound-mesh rule, or null.
const char* findFault(const Mesh& mesh)
{
    for (int32_t i = 0; i < mesh.numVertices; i++) {
        const Vertex& v = mesh.vertices[i];
        if (!finite(v.pos) || !finite(v.n) || !finite(v.t) || !finite(v.b) || !finite(v.tex) || !finite(v.color))
            return "a vertex holds a number that is not finite";
    }
    for (int32_t f = 0; f < mesh.numFaces; f++)
        for (int k = 0; k < 3; k++)
            if (!(mesh.vertices[mesh.faces[f].index[k]].n.lengthSq() > 0))
                return "a face vertex has no normal";
    return nullptr;
}

void loadMap(TextureMap& map, const PartMaterial& material, const std::string& fileName)
{
    if (map.name.empty())
        return;
    if (!map.load()) {
        reportMessage(MessageLevel::warning, "model", "%s: warning: texture %s of material \"%s\" cannot be loaded; the map is left empty",
                     fileName.c_str(), map.name.c_str(), material.name.c_str());
        map.name.clear();
        return;
    }
    if (material.wrapS != 0)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(material.wrapS));
    if (material.wrapT != 0)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(material.wrapT));
    if (material.minFilter != 0)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(material.minFilter));
    if (material.magFilter != 0)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(material.magFilter));
}

void setMaterial(Mesh& mesh, const PartMaterial& from, const std::string& directory, const std::string& fileName,
                 bool withContext)
{
    Material& material = mesh.material;
    material.name = from.name;
    material.color = from.color;
    const std::string* names[3] = { &from.diffuseMap, &from.normalMap, &from.specularMap };
    for (int unit = 0; unit < numMaterialMaps; unit++) {
        material.maps[unit].unit = unit;
        material.maps[unit].name = unit < 3 ? *names[unit] : std::string();
    }
    material.resolvePaths(directory);
    if (!withContext)
        return;
    // The texture creation leaves each new texture bound; the caller's
    // binding comes back afterwards.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    for (int unit = 0; unit < 3; unit++)
        loadMap(material.maps[unit], from, fileName);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
}

} // namespace

Mesh* finishModelPart(ModelPart& part, const std::string& directory, const std::string& fileName)
{
    const char* name = fileName.c_str();
    const size_t numVertices = part.vertices.size();
    if (part.indices.empty() || part.indices.size() % 3 != 0) {
        reportMessage(MessageLevel::error, "model", "%s: part \"%s\" has no whole triangles", name, part.name.c_str());
        return nullptr;
    }
    for (int32_t index : part.indices)
        if (index < 0 || static_cast<size_t>(index) >= numVertices) {
            reportMessage(MessageLevel::error, "model", "%s: part \"%s\" names a vertex it lacks", name, part.name.c_str());
            return nullptr;
        }
    for (const Vertex& v : part.vertices)
        if (!finite(v.pos)) {
            reportMessage(MessageLevel::error, "model", "%s: part \"%s\" has a position that is not finite", name, part.name.c_str());
            return nullptr;
        }

    if (!part.hasNormals) {
        makeNormals(part);
        part.hasTangents = false;
        if (part.indices.empty()) {
            reportMessage(MessageLevel::error, "model", "%s: part \"%s\" has no face with an area", name, part.name.c_str());
            return nullptr;
        }
    } else {
        for (Vertex& v : part.vertices)
            normalizeIfPossible(v.n);
    }

    // The edge table holds three edges per face in 32-bit numbers.
    const size_t numFaces = part.indices.size() / 3;
    const uint64_t bytes =
        uint64_t(part.vertices.size()) * sizeof(Vertex) + uint64_t(numFaces) * (sizeof(Face) + 3 * sizeof(Edge));
    if (part.vertices.size() > size_t(INT32_MAX) || numFaces > size_t(INT32_MAX / 3)) {
        reportMessage(MessageLevel::error, "model", "%s: part \"%s\" is too large", name, part.name.c_str());
        return nullptr;
    }
    if (!withinDecodeLimit(bytes, name))
        return nullptr;
    if (part.hasColors)
        for (Vertex& v : part.vertices)
            for (int k = 0; k < 4; k++)
                v.color[k] *= part.material.color[k];

    Vertex* vertices = new Vertex[part.vertices.size()];
    std::copy(part.vertices.begin(), part.vertices.end(), vertices);
    Face* faces = new Face[numFaces];
    for (size_t f = 0; f < numFaces; f++) {
        Face& face = faces[f];
        for (int k = 0; k < 3; k++)
            face.index[k] = part.indices[3 * f + k];
        const vec4& p0 = vertices[face.index[0]].pos;
        face.n = xyz(vertices[face.index[1]].pos - p0) ^ xyz(vertices[face.index[2]].pos - p0);
        if (!normalizeIfPossible(face.n))
            face.n = vec3(0, 0, 0);
    }
    Mesh* mesh = new Mesh(part.name, vertices, static_cast<int32_t>(part.vertices.size()), faces,
                          static_cast<int32_t>(numFaces), false);
    // Tangents along +u, binormals along +v, accumulated over every face of
    // a vertex and made orthogonal to its normal.
    if (!part.hasTangents)
        alignFrameWithTexCoords(*mesh);
    if (const char* fault = findFault(*mesh)) {
        reportMessage(MessageLevel::error, "model", "%s: part \"%s\": %s", name, part.name.c_str(), fault);
        delete mesh;
        return nullptr;
    }
    mesh->addArrayBinding(componentPos, targetVertexArray);
    mesh->addArrayBinding(componentNormal, targetNormalArray);
    mesh->addArrayBinding(componentTex, targetTexCoordUnit0);
    mesh->addArrayBinding(componentTangent, targetTexCoordUnit0 + 1);
    mesh->addArrayBinding(componentBinormal, targetTexCoordUnit0 + 2);
    if (part.hasColors)
        mesh->addArrayBinding(componentColor, targetColorArray);

    const bool withContext = hasCurrentGLContext();
    if (withContext) {
        loadExtensions();
        if (glGenBuffersARB != nullptr)
            mesh->createBuffers();
    }
    setMaterial(*mesh, part.material, directory, fileName, withContext);
    return mesh;
}
