#include "model/ObjReader.h"

#include "files/FileSystem.h"
#include "files/Path.h"
#include "model/ModelPart.h"
#include "system/Message.h"

#include <GL/glext.h>

// The parser is compiled into this one source; the library keeps no copy
// of its own.
#define TINYOBJLOADER_IMPLEMENTATION
#include <tiny_obj_loader.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <istream>
#include <map>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The file's bytes read in place, after a first line of our own, without
// the lines a model has no use for and the parser mishandles: skin weights
// ("vw"), whose joint numbers it turns into int unchecked, and tags ("t"),
// for each of which it reserves up to 8192 values of every kind (a 20-byte
// line holding 300 KiB).
class TextBuffer : public std::streambuf {
public:
    TextBuffer(const std::string& preamble, const char* text, size_t length)
        : preamble(preamble), text(text), length(length)
    {
        char* begin = const_cast<char*>(this->preamble.data());
        setg(begin, begin, begin + this->preamble.size());
    }

protected:
    int_type underflow() override
    {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        // The next run of lines up to a skipped line, which is passed over.
        const std::string_view all(text, length);
        while (pos < length) {
            const size_t line = nextSkippedLine(all, pos);
            if (line > pos) {
                char* begin = const_cast<char*>(text + pos);
                setg(begin, begin, begin + (line - pos));
                pos = line;
                return traits_type::to_int_type(*gptr());
            }
            const size_t end = all.find_first_of("\r\n", line);
            pos = end == std::string_view::npos ? length : end;
        }
        return traits_type::eof();
    }

private:
    // Whether the line whose first word starts at at is one of those.
    static bool skipped(const std::string_view& all, size_t at)
    {
        for (const std::string_view keyword : { std::string_view("vw"), std::string_view("t") }) {
            const size_t after = at + keyword.size();
            if (all.compare(at, keyword.size(), keyword) == 0
                && (after == all.size() || all[after] == ' ' || all[after] == '\t'))
                return true;
        }
        return false;
    }

    // Where the first skipped line from pos on begins (pos is at the start
    // of a line or on the line break before one), or the length.
    static size_t nextSkippedLine(const std::string_view& all, size_t pos)
    {
        for (size_t start = pos; start < all.size();) {
            const size_t word = all.find_first_not_of(" \t", start);
            if (word == std::string_view::npos)
                break;
            if (skipped(all, word))
                return start;
            const size_t end = all.find_first_of("\r\n", word);
            if (end == std::string_view::npos)
                break;
            start = end + 1;
        }
        return all.size();
    }

    std::string preamble;
    const char* text;
    size_t length;
    size_t pos = 0;
};

std::string trimmed(const std::string& text)
{
    const char* space = " \t\r\n";
    const size_t first = text.find_first_not_of(space);
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// The names after every "mtllib" of the text. A line's whole rest is one
// name when that file exists (a name with spaces), else every word is one.
std::vector<std::string> findMaterialLibraries(const char* text, size_t length, const std::string& directory)
{
    std::vector<std::string> names;
    size_t pos = 0;
    while (pos < length) {
        const char* line = text + pos;
        const void* newline = std::memchr(line, '\n', length - pos);
        const size_t lineLength = newline ? static_cast<const char*>(newline) - line : length - pos;
        pos += lineLength + 1;
        size_t skip = 0;
        while (skip < lineLength && (line[skip] == ' ' || line[skip] == '\t'))
            skip++;
        if (lineLength - skip < 7 || std::strncmp(line + skip, "mtllib", 6) != 0
            || (line[skip + 6] != ' ' && line[skip + 6] != '\t'))
            continue;
        const std::string rest = trimmed(std::string(line + skip + 7, lineLength - skip - 7));
        if (rest.empty())
            continue;
        std::unique_ptr<FileData> whole(openFile(buildFileName(directory, rest).c_str()));
        if (rest.find_first_of(" \t") == std::string::npos || (whole != nullptr && whole->isOk())) {
            names.push_back(rest);
            continue;
        }
        size_t start = 0;
        while ((start = rest.find_first_not_of(" \t", start)) != std::string::npos) {
            const size_t end = rest.find_first_of(" \t", start);
            names.push_back(rest.substr(start, end == std::string::npos ? std::string::npos : end - start));
            start = end;
        }
    }
    return names;
}

// Hands the parser every material of the model's libraries at its first
// request, which the preamble puts before any usemtl, so a usemtl may come
// before its mtllib. The libraries are read through openFile beside the
// model; a missing one is noted and its materials stay unknown.
class LibraryReader : public tinyobj::MaterialReader {
public:
    LibraryReader(const std::vector<std::string>& libraries, const std::string& directory,
                  const std::string& fileName)
        : libraries(libraries), directory(directory), fileName(fileName)
    {
    }

    bool operator()(const std::string&, std::vector<tinyobj::material_t>* materials,
                    std::map<std::string, int>* matMap, std::string*, std::string*) override
    {
        if (done)
            return true;
        done = true;
        for (const std::string& library : libraries) {
            std::unique_ptr<FileData> file(openFile(buildFileName(directory, library).c_str()));
            if (file == nullptr || !file->isOk()) {
                reportMessage(MessageLevel::warning, "model", "%s: warning: material library %s not found; its materials are the default",
                             fileName.c_str(), library.c_str());
                continue;
            }
            const char* bytes = reinterpret_cast<const char*>(file->getPtr(0));
            TextBuffer buffer(std::string(), bytes, bytes ? static_cast<size_t>(file->getLength()) : 0);
            std::istream stream(&buffer);
            std::string warning, error;
            tinyobj::LoadMtl(matMap, materials, &stream, &warning, &error);
        }
        // A usemtl name ends at its first space, a newmtl name does not: the
        // first word of a name with spaces finds it too, unless another
        // name starts with the same word.
        std::map<std::string, int> firstWords;
        std::map<std::string, int> uses;
        for (const auto& entry : *matMap) {
            const std::string name = trimmed(entry.first);
            const std::string word = name.substr(0, name.find_first_of(" \t"));
            uses[word]++;
            firstWords[word] = entry.second;
            firstWords.emplace(name, entry.second);
        }
        for (const auto& entry : firstWords)
            if (uses[entry.first] <= 1)
                matMap->emplace(entry.first, entry.second);
        return true;
    }

private:
    const std::vector<std::string>& libraries;
    const std::string& directory;
    const std::string& fileName;
    bool done = false;
};

PartMaterial convertMaterial(const tinyobj::material_t* from)
{
    PartMaterial material;
    if (from == nullptr)
        return material;
    material.name = trimmed(from->name);
    material.color = vec4(from->diffuse[0], from->diffuse[1], from->diffuse[2], from->dissolve);
    material.diffuseMap = trimmed(from->diffuse_texname);
    material.normalMap = trimmed(from->normal_texname.empty() ? from->bump_texname : from->normal_texname);
    material.specularMap =
        trimmed(from->specular_texname.empty() ? from->specular_highlight_texname : from->specular_texname);
    // "-clamp on" of the colour map: its edge texels continue beyond 0..1.
    if (from->diffuse_texopt.clamp)
        material.wrapS = material.wrapT = GL_CLAMP_TO_EDGE;
    return material;
}

// Triangles of a polygon of count corners (numbers into the face) by ear
// clipping in the plane of its Newell normal, so that a concave polygon's
// triangles stay inside it; each keeps the polygon's turning sense.
void triangulate(const std::vector<vec3>& corners, std::vector<int>& triangles)
{
    const int count = static_cast<int>(corners.size());
    vec3 normal(0, 0, 0);
    for (int i = 0; i < count; i++) {
        const vec3& a = corners[i];
        const vec3& b = corners[(i + 1) % count];
        normal += vec3((a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y));
    }
    // Drop the axis the polygon faces most; keep its turning counter-clockwise.
    int axis = 2;
    if (std::fabs(normal.x) >= std::fabs(normal.y) && std::fabs(normal.x) >= std::fabs(normal.z))
        axis = 0;
    else if (std::fabs(normal.y) >= std::fabs(normal.z))
        axis = 1;
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    const float sense = normal[axis] < 0 ? -1.0f : 1.0f;
    std::vector<vec2> p(count);
    for (int i = 0; i < count; i++)
        p[i] = vec2(corners[i][u], corners[i][v] * sense);
    const auto cross = [&](int a, int b, int c) {
        return (p[b].x - p[a].x) * (p[c].y - p[a].y) - (p[b].y - p[a].y) * (p[c].x - p[a].x);
    };

    std::vector<int> left(count);
    for (int i = 0; i < count; i++)
        left[i] = i;
    while (left.size() > 3) {
        const int n = static_cast<int>(left.size());
        int ear = -1;
        for (int i = 0; i < n && ear < 0; i++) {
            const int a = left[(i + n - 1) % n], b = left[i], c = left[(i + 1) % n];
            if (!(cross(a, b, c) > 0))
                continue;
            bool empty = true;
            for (int j = 0; j < n && empty; j++) {
                const int q = left[j];
                if (q == a || q == b || q == c)
                    continue;
                const vec2& at = p[q];
                if ((at.x == p[a].x && at.y == p[a].y) || (at.x == p[b].x && at.y == p[b].y)
                    || (at.x == p[c].x && at.y == p[c].y))
                    continue;
                // Inside or on the border: the cut would cross the polygon.
                empty = !(cross(a, b, q) >= 0 && cross(b, c, q) >= 0 && cross(c, a, q) >= 0);
            }
            if (empty)
                ear = i;
        }
        // A polygon that crosses itself or has lost its area may have no
        // ear; cutting at its first corner still ends the work.
        if (ear < 0)
            ear = 0;
        triangles.push_back(left[(ear + n - 1) % n]);
        triangles.push_back(left[ear]);
        triangles.push_back(left[(ear + 1) % n]);
        left.erase(left.begin() + ear);
    }
    triangles.insert(triangles.end(), left.begin(), left.end());
}

// One vertex per (position, texture coordinate, normal) triple of a part:
// the vertices made from each position are chained from firstUse.
struct VertexUse {
    int part;
    int texcoord;
    int normal;
    int32_t vertex;
    int next;
};

struct PartKey {
    size_t shape;
    int material;
};

} // namespace

SceneNode* readObjModel(FileData* file, const std::string& fileName)
{
    const std::string directory = getPath(fileName);
    const char* text = reinterpret_cast<const char*>(file->getPtr(0));
    const size_t length = text ? static_cast<size_t>(file->getLength()) : 0;
    const std::vector<std::string> libraries = findMaterialLibraries(text, length, directory);

    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warning, error;
    LibraryReader reader(libraries, directory, fileName);
    // Our own faces are triangulated below (the parser's own method cuts a
    // concave polygon across its outside).
    TextBuffer buffer(libraries.empty() ? std::string() : "mtllib models\n", text, length);
    std::istream stream(&buffer);
    if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &warning, &error, &stream, &reader, false, false)) {
        std::string message = trimmed(error);
        message = message.substr(0, message.find('\n'));
        reportMessage(MessageLevel::error, "model", "%s: not a readable OBJ file (%s)", fileName.c_str(), message.c_str());
        return nullptr;
    }
    size_t start = 0;
    while ((start = warning.find("material [ '", start)) != std::string::npos) {
        const size_t end = warning.find('\n', start);
        reportMessage(MessageLevel::warning, "model", "%s: warning: %s; the default material is used", fileName.c_str(),
                     warning.substr(start, end - start).c_str());
        start = end;
    }

    const int numPositions = static_cast<int>(attrib.vertices.size() / 3);
    const int numTexcoords = static_cast<int>(attrib.texcoords.size() / 2);
    const int numNormals = static_cast<int>(attrib.normals.size() / 3);
    const bool hasColors = attrib.colors.size() == attrib.vertices.size() && !attrib.colors.empty();
    const int numMaterials = static_cast<int>(materials.size());

    // The parts in the order the file first uses them; a shape's part of a
    // material is found through partOf.
    std::vector<ModelPart> parts;
    std::vector<PartKey> keys;
    std::map<std::pair<size_t, int>, int> partOf;
    std::vector<int> firstUse(numPositions, -1);
    std::vector<VertexUse> uses;
    std::vector<bool> partLacksNormals;
    size_t skippedLines = 0, skippedPoints = 0;
    std::vector<vec3> polygon;
    std::vector<int> triangles;
    std::vector<int32_t> faceVertices;

    for (size_t s = 0; s < shapes.size(); s++) {
        const tinyobj::mesh_t& mesh = shapes[s].mesh;
        skippedLines += shapes[s].lines.num_line_vertices.size();
        skippedPoints += shapes[s].points.indices.size();
        size_t corner = 0;
        for (size_t f = 0; f < mesh.num_face_vertices.size(); f++) {
            const size_t count = mesh.num_face_vertices[f];
            // The parser keeps a face's corner count in a byte.
            if (count > mesh.indices.size() - corner || count < 3) {
                reportMessage(MessageLevel::error, "model", "%s: a face has more than 255 corners, which the OBJ parser cannot hold",
                             fileName.c_str());
                return nullptr;
            }
            const tinyobj::index_t* index = &mesh.indices[corner];
            corner += count;
            int material = f < mesh.material_ids.size() ? mesh.material_ids[f] : -1;
            if (material < -1 || material >= numMaterials)
                material = -1;
            const auto found = partOf.emplace(std::make_pair(s, material), static_cast<int>(parts.size()));
            if (found.second) {
                parts.emplace_back();
                keys.push_back({ s, material });
                partLacksNormals.push_back(false);
                ModelPart& part = parts.back();
                part.material = convertMaterial(material >= 0 ? &materials[material] : nullptr);
                part.hasColors = hasColors;
            }
            const int partNumber = found.first->second;
            ModelPart& part = parts[partNumber];

            faceVertices.clear();
            for (size_t k = 0; k < count; k++) {
                const int p = index[k].vertex_index, t = index[k].texcoord_index, n = index[k].normal_index;
                if (p < 0 || p >= numPositions || t < -1 || t >= numTexcoords || n < -1 || n >= numNormals) {
                    reportMessage(MessageLevel::error, "model", "%s: a face names a vertex, texture coordinate or normal the file lacks",
                                 fileName.c_str());
                    return nullptr;
                }
                if (n < 0)
                    partLacksNormals[partNumber] = true;
                int use = firstUse[p];
                while (use >= 0 && !(uses[use].part == partNumber && uses[use].texcoord == t && uses[use].normal == n))
                    use = uses[use].next;
                if (use < 0) {
                    Vertex v = makeVertex(vec3(attrib.vertices[3 * p], attrib.vertices[3 * p + 1],
                                               attrib.vertices[3 * p + 2]));
                    if (t >= 0)
                        v.tex = vec2(attrib.texcoords[2 * t], attrib.texcoords[2 * t + 1]);
                    if (n >= 0)
                        v.n = vec3(attrib.normals[3 * n], attrib.normals[3 * n + 1], attrib.normals[3 * n + 2]);
                    if (hasColors)
                        v.color = vec4(attrib.colors[3 * p], attrib.colors[3 * p + 1], attrib.colors[3 * p + 2], 1);
                    uses.push_back({ partNumber, t, n, static_cast<int32_t>(part.vertices.size()), firstUse[p] });
                    use = firstUse[p] = static_cast<int>(uses.size() - 1);
                    part.vertices.push_back(v);
                }
                faceVertices.push_back(uses[use].vertex);
            }
            const uint32_t group = f < mesh.smoothing_group_ids.size() ? mesh.smoothing_group_ids[f] : 0;
            if (count == 3) {
                part.indices.insert(part.indices.end(), faceVertices.begin(), faceVertices.end());
                part.smoothingGroups.push_back(group);
                continue;
            }
            polygon.clear();
            for (int32_t vertex : faceVertices) {
                const vec4& pos = part.vertices[vertex].pos;
                polygon.push_back(vec3(pos.x, pos.y, pos.z));
            }
            triangles.clear();
            triangulate(polygon, triangles);
            for (int k : triangles)
                part.indices.push_back(faceVertices[k]);
            part.smoothingGroups.insert(part.smoothingGroups.end(), triangles.size() / 3, group);
        }
        if (corner != mesh.indices.size()) {
            reportMessage(MessageLevel::error, "model", "%s: a face has more than 255 corners, which the OBJ parser cannot hold",
                         fileName.c_str());
            return nullptr;
        }
    }
    if (skippedLines + skippedPoints > 0)
        reportMessage(MessageLevel::warning, "model", "%s: note: %zu lines and %zu points skipped (only faces are drawn)", fileName.c_str(),
                     skippedLines, skippedPoints);
    if (parts.empty()) {
        reportMessage(MessageLevel::error, "model", "%s: the model has no faces", fileName.c_str());
        return nullptr;
    }

    // Links are listed newest first: added from the last part, they read in
    // the file's order.
    std::vector<Mesh*> meshes(parts.size(), nullptr);
    for (size_t i = 0; i < parts.size(); i++) {
        ModelPart& part = parts[i];
        // A mesh is named by its object, and by its material too where the
        // object has several.
        int partsOfShape = 0;
        for (const PartKey& key : keys)
            partsOfShape += key.shape == keys[i].shape;
        const std::string& materialName = part.material.name.empty() ? "default" : part.material.name;
        part.name = shapes[keys[i].shape].name;
        if (part.name.empty())
            part.name = materialName;
        else if (partsOfShape > 1)
            part.name += "/" + materialName;
        part.hasNormals = !partLacksNormals[i];
        meshes[i] = finishModelPart(part, directory, fileName);
        if (meshes[i] == nullptr) {
            for (Mesh* mesh : meshes)
                delete mesh;
            return nullptr;
        }
        // The part's data is in the mesh now.
        part = ModelPart();
    }
    SceneNode* root = new SceneNode(nullptr);
    for (size_t i = meshes.size(); i-- > 0;)
        root->addChild(meshes[i]->name, meshes[i], vec3(0, 0, 0), mat3::identity());
    return root;
}
