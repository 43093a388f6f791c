#include "model/ObjReader.h"

#include "model/ModelPart.h"
#include "system/Hash.h"

// tinyobjloader reads the MTL libraries (with their map options); the OBJ
// text itself is read here, in one pass over the bytes, with faces of any
// number of corners. The parser is compiled into this one source; the
// library keeps no copy of its own.
#define TINYOBJLOADER_IMPLEMENTATION
#include <tiny_obj_loader.h>

#include <cmath>
#include <cstring>
#include <istream>
#include <map>
#include <streambuf>
#include <string>
#include <unordered_map>
#include <vector>

namespace demokit::internal {

namespace {

// A library's bytes as a stream, read in place.
class ByteStream : public std::streambuf {
public:
    ByteStream(const char* text, size_t length)
    {
        char* begin = const_cast<char*>(text);
        setg(begin, begin, begin + length);
    }
};

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

std::string trimmed(const char* begin, const char* end)
{
    while (begin < end && isSpace(*begin))
        ++begin;
    while (end > begin && isSpace(end[-1]))
        --end;
    return std::string(begin, end);
}

std::string trimmed(const std::string& text)
{
    return trimmed(text.data(), text.data() + text.size());
}

const double powersOfTen[] = { 1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10,
                               1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22 };

double scaled(double value, int exponent)
{
    while (exponent > 22) {
        value *= 1e22;
        exponent -= 22;
        if (std::isinf(value))
            return value;
    }
    while (exponent < -22) {
        value /= 1e22;
        exponent += 22;
        if (value == 0)
            return value;
    }
    return exponent >= 0 ? value * powersOfTen[exponent] : value / powersOfTen[-exponent];
}

// One number of a line: an optional sign, digits with an optional point,
// an optional exponent (e, E, or the d and D of older writers); "inf" and
// "nan" as C reads them. p moves past the whole word. False for a word
// that is not a number (p then past it too) or for no word at all.
bool parseNumber(const char*& p, const char* end, float& out)
{
    while (p < end && isSpace(*p))
        ++p;
    if (p == end)
        return false;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    uint64_t mantissa = 0;
    int exponent = 0, digits = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p, ++digits) {
        if (mantissa < 100000000000000000ull)
            mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
        else
            ++exponent;
    }
    if (p < end && *p == '.')
        for (++p; p < end && *p >= '0' && *p <= '9'; ++p, ++digits)
            if (mantissa < 100000000000000000ull) {
                mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
                --exponent;
            }
    bool ok = digits > 0;
    if (ok && p < end && (*p == 'e' || *p == 'E' || *p == 'd' || *p == 'D')) {
        const char* at = p + 1;
        bool negativeExponent = false;
        if (at < end && (*at == '+' || *at == '-'))
            negativeExponent = *at++ == '-';
        int value = 0;
        bool any = false;
        for (; at < end && *at >= '0' && *at <= '9'; ++at, any = true)
            value = value < 100000 ? value * 10 + (*at - '0') : value;
        if (any) {
            exponent += negativeExponent ? -value : value;
            p = at;
        }
    }
    double value = scaled(static_cast<double>(mantissa), exponent);
    if (!ok) {
        const size_t left = static_cast<size_t>(end - p);
        if (left >= 3 && (std::strncmp(p, "inf", 3) == 0 || std::strncmp(p, "INF", 3) == 0))
            value = INFINITY, ok = true;
        else if (left >= 3 && (std::strncmp(p, "nan", 3) == 0 || std::strncmp(p, "NAN", 3) == 0))
            value = NAN, ok = true;
    }
    while (p < end && !isSpace(*p))
        ++p;
    if (!ok)
        return false;
    out = static_cast<float>(negative ? -value : value);
    return true;
}

// A face corner's number: 0 for none, saturated far past any count.
int64_t parseIndex(const char*& p, const char* end)
{
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    int64_t value = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p)
        value = value < (int64_t(1) << 40) ? value * 10 + (*p - '0') : value;
    return negative ? -value : value;
}

// -1 for a missing or out-of-range number, else the number from 0: n > 0
// counts from the first element, n < 0 back from the last read so far.
int32_t resolveIndex(int64_t n, size_t countSoFar)
{
    if (n > 0)
        return n <= INT32_MAX ? static_cast<int32_t>(n - 1) : -2;
    if (n < 0)
        return -n <= static_cast<int64_t>(countSoFar) ? static_cast<int32_t>(static_cast<int64_t>(countSoFar) + n)
                                                       : -2;
    return -1;
}

// Whether the word at p is keyword, followed by a space or the line's end.
bool isKeyword(const char* p, const char* end, const char* keyword)
{
    const size_t length = std::strlen(keyword);
    return static_cast<size_t>(end - p) >= length && std::memcmp(p, keyword, length) == 0
           && (p + length == end || isSpace(p[length]));
}

struct Corner {
    int32_t p, t, n; // -1 none, -2 a number the file cannot have
};

struct FaceRecord {
    size_t firstCorner;
    uint32_t count;
    uint32_t part;
    uint32_t group;
};

struct PartKey {
    uint32_t object;
    int32_t material; // into materialNames; -1 for no usemtl
};

// Triangles of a polygon of count corners (numbers into the face) by ear
// clipping in the plane of its Newell normal, so that a concave polygon's
// triangles stay inside it; each keeps the polygon's turning sense. The cut
// costs the cube of the corner count, so polygons of more corners than any
// modeller writes by hand are cut as fans.
void triangulate(const std::vector<vec3>& corners, std::vector<int>& triangles)
{
    const int count = static_cast<int>(corners.size());
    if (count > 255) {
        for (int i = 1; i + 1 < count; i++)
            triangles.insert(triangles.end(), { 0, i, i + 1 });
        return;
    }
    vec3 normal(0, 0, 0);
    for (int i = 0; i < count; i++) {
        const vec3& a = corners[static_cast<size_t>(i)];
        const vec3& b = corners[static_cast<size_t>((i + 1) % count)];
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
    std::vector<vec2> p(static_cast<size_t>(count));
    for (int i = 0; i < count; i++)
        p[static_cast<size_t>(i)] = vec2(corners[static_cast<size_t>(i)][u], corners[static_cast<size_t>(i)][v] * sense);
    const auto cross = [&](int a, int b, int c) {
        const vec2 &pa = p[static_cast<size_t>(a)], &pb = p[static_cast<size_t>(b)], &pc = p[static_cast<size_t>(c)];
        return (pb.x - pa.x) * (pc.y - pa.y) - (pb.y - pa.y) * (pc.x - pa.x);
    };
    const auto same = [&](int a, int b) {
        return p[static_cast<size_t>(a)].x == p[static_cast<size_t>(b)].x
               && p[static_cast<size_t>(a)].y == p[static_cast<size_t>(b)].y;
    };

    std::vector<int> left(static_cast<size_t>(count));
    for (int i = 0; i < count; i++)
        left[static_cast<size_t>(i)] = i;
    while (left.size() > 3) {
        const int n = static_cast<int>(left.size());
        const auto at = [&](int i) { return left[static_cast<size_t>(i)]; };
        int ear = -1;
        for (int i = 0; i < n && ear < 0; i++) {
            const int a = at((i + n - 1) % n), b = at(i), c = at((i + 1) % n);
            if (!(cross(a, b, c) > 0))
                continue;
            bool empty = true;
            for (int j = 0; j < n && empty; j++) {
                const int q = at(j);
                if (q == a || q == b || q == c || same(q, a) || same(q, b) || same(q, c))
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
        triangles.push_back(at((ear + n - 1) % n));
        triangles.push_back(at(ear));
        triangles.push_back(at((ear + 1) % n));
        left.erase(left.begin() + ear);
    }
    triangles.insert(triangles.end(), left.begin(), left.end());
}

// One vertex per (part, position, texture coordinate, normal) of the
// file: an open-addressing table of vertex numbers, at most half full.
// A key lives in the line of its position number while that line has room,
// otherwise along the probe sequence of its fully mixed hash. Lines follow
// the position numbers, four to a line, and faces mostly name positions
// near those of the faces before them, so a large file meets the lines in
// order instead of missing the cache on nearly every corner. The mixed
// second stage keeps the work per key bounded where many keys share a line
// (a position with many texture coordinates or normals, numbers that wrap
// onto the same lines). Slots are never emptied, so a line with a free slot
// proves that a key not in it is absent.
class VertexTable {
public:
    struct Key {
        uint32_t part;
        int32_t p, t, n;
        bool operator==(const Key& b) const { return part == b.part && p == b.p && t == b.t && n == b.n; }
    };

    // The number of key's vertex in its part, or -1 with the key's number
    // to be given as next.
    int32_t* find(const Key& key)
    {
        if (2 * (keys.size() + 1) > slots.size())
            grow();
        return slotOf(key, [this, &key](int32_t entry) { return keys[static_cast<size_t>(entry)] == key; });
    }

    // Adds key as entry entry's key (the slot find gave stays valid).
    void add(int32_t* slot, const Key& key, int32_t vertex)
    {
        *slot = static_cast<int32_t>(keys.size());
        keys.push_back(key);
        vertices.push_back(vertex);
    }

    int32_t vertexOf(int32_t entry) const { return vertices[static_cast<size_t>(entry)]; }

private:
    // One 64-byte cache line of slots.
    static const size_t slotsPerLine = 16;

    static uint64_t hash(const Key& key)
    {
        const uint64_t texAndNormal = uint64_t(uint32_t(key.t)) << 32 | uint32_t(key.n);
        return mixBits((uint64_t(key.part) << 32 | uint32_t(key.p)) ^ mixBits(texAndNormal));
    }

    // The slot holding the entry that matches, or the empty one where the
    // key belongs.
    template <typename Matches>
    int32_t* slotOf(const Key& key, Matches matches)
    {
        const uint64_t h = hash(key);
        const size_t mask = slots.size() - 1;
        const size_t line = ((uint32_t(key.p) >> 2) * slotsPerLine) & mask;
        for (size_t k = 0; k < slotsPerLine; ++k) {
            int32_t& slot = slots[line + ((h + k) & (slotsPerLine - 1))];
            if (slot < 0 || matches(slot))
                return &slot;
        }
        for (size_t at = (h >> 32) & mask;; at = (at + 1) & mask) {
            int32_t& slot = slots[at];
            if (slot < 0 || matches(slot))
                return &slot;
        }
    }

    void grow()
    {
        slots.assign(std::max<size_t>(64, slots.size() * 2), -1);
        for (size_t entry = 0; entry < keys.size(); ++entry)
            *slotOf(keys[entry], [](int32_t) { return false; }) = static_cast<int32_t>(entry);
    }

    std::vector<int32_t> slots;
    std::vector<Key> keys;
    std::vector<int32_t> vertices;
};

// The libraries a mtllib line names: its whole rest is one name when that
// file exists (a name with spaces), else every word is one.
void addLibraryNames(ModelLoad& load, const std::string& rest, std::vector<std::string>& names)
{
    if (rest.empty())
        return;
    std::string path;
    if (rest.find_first_of(" \t") == std::string::npos
        || (load.resolve(rest, "material library", path) && load.file(path) != nullptr)) {
        names.push_back(rest);
        return;
    }
    size_t start = 0;
    while ((start = rest.find_first_not_of(" \t", start)) != std::string::npos) {
        const size_t end = rest.find_first_of(" \t", start);
        names.push_back(rest.substr(start, end == std::string::npos ? std::string::npos : end - start));
        start = end;
    }
}

// The file's view of the MTL materials: every library read once, in the
// order named, only the materials the file uses handed to the parser (it
// makes a record of over a kilobyte of each "newmtl" line), a name's
// first definition the one that counts.
struct Libraries {
    std::vector<tinyobj::material_t> materials;
    std::map<std::string, int> byName;
};

// The lines of the definitions in text of the names wanted and not yet
// defined.
std::string usedDefinitions(const char* text, size_t length, const std::unordered_map<std::string, int32_t>& wanted,
                            const std::map<std::string, int>& defined, std::map<std::string, bool>& taken)
{
    std::string kept;
    bool keep = false;
    for (size_t at = 0; at < length;) {
        size_t end = at;
        while (end < length && text[end] != '\n' && text[end] != '\r')
            ++end;
        const char* p = text + at;
        const char* lineEnd = text + end;
        while (p < lineEnd && isSpace(*p))
            ++p;
        if (isKeyword(p, lineEnd, "newmtl")) {
            const std::string name = trimmed(p + 6, lineEnd);
            keep = wanted.count(name) > 0 && defined.count(name) == 0 && taken.emplace(name, true).second;
        }
        if (keep)
            kept.append(text + at, end - at).push_back('\n');
        at = end + 1;
    }
    return kept;
}

void readLibraries(ModelLoad& load, const std::vector<std::string>& names,
                   const std::unordered_map<std::string, int32_t>& wanted, Libraries& out)
{
    std::map<std::string, bool> seen, taken;
    for (const std::string& name : names) {
        std::string path;
        if (!load.resolve(name, "material library", path))
            continue;
        if (!seen.emplace(normalizedPath(path), true).second)
            continue;
        FileData* file = load.file(path);
        if (!file) {
            if (!load.hasFailed())
                load.warning("warning: material library %s not found; its materials are the default", path.c_str());
            continue;
        }
        const char* bytes = reinterpret_cast<const char*>(file->getPtr(0));
        std::string used = usedDefinitions(bytes, bytes ? static_cast<size_t>(file->getLength()) : 0, wanted,
                                           out.byName, taken);
        ByteStream buffer(used.data(), used.size());
        std::istream stream(&buffer);
        std::map<std::string, int> names;
        std::string warning, error;
        const size_t first = out.materials.size();
        tinyobj::LoadMtl(&names, &out.materials, &stream, &warning, &error);
        for (size_t i = first; i < out.materials.size(); ++i)
            out.byName.emplace(trimmed(out.materials[i].name), static_cast<int>(i));
    }
}

class MaterialBuilder {
public:
    MaterialBuilder(ModelLoad& load) : load(load) {}

    // The model's material for an MTL material, made once.
    int material(const tinyobj::material_t& from, int number)
    {
        const auto found = made.find(number);
        if (found != made.end())
            return found->second;
        ModelMaterial m;
        m.name = trimmed(from.name);
        m.baseColorFactor = vec4(from.diffuse[0], from.diffuse[1], from.diffuse[2], from.dissolve);
        m.specularGlossiness = true;
        m.metallicFactor = 0;
        // OBJ knows no culling, and its faces' winding is often mixed: the
        // tools that write it show both sides of every face.
        m.doubleSided = true;
        m.ambientColor = vec3(from.ambient[0], from.ambient[1], from.ambient[2]);
        m.specularColor = vec3(from.specular[0], from.specular[1], from.specular[2]);
        m.shininess = from.shininess;
        m.emissiveFactor = vec3(from.emission[0], from.emission[1], from.emission[2]);
        map(from.diffuse_texname, from.diffuse_texopt, m.baseColorMap);
        map(from.alpha_texname, from.alpha_texopt, m.alphaMap);
        map(from.emissive_texname, from.emissive_texopt, m.emissiveMap);
        map(from.ambient_texname, from.ambient_texopt, m.ambientMap);
        map(from.specular_texname, from.specular_texopt, m.specularMap);
        map(from.specular_highlight_texname, from.specular_highlight_texopt, m.shininessMap);
        if (!trimmed(from.normal_texname).empty())
            map(from.normal_texname, from.normal_texopt, m.normalMap);
        else
            map(from.bump_texname, from.bump_texopt, m.normalMap, true);
        if (m.normalMap.isSet())
            m.normalMap.scale = !trimmed(from.normal_texname).empty() ? 1 : from.bump_texopt.bump_multiplier;
        if (from.dissolve < 1 || m.alphaMap.isSet())
            m.alphaMode = AlphaMode::blend;
        const int index = static_cast<int>(load.model.materials.size());
        load.model.materials.push_back(std::move(m));
        made.emplace(number, index);
        return index;
    }

private:
    // A map and its options: -o and -s as a texture transform in glTF's
    // texture space (v downwards), -clamp as the sampler, -bm as the scale.
    void map(const std::string& rawName, const tinyobj::texture_option_t& options, MaterialMap& out,
             bool heights = false)
    {
        const std::string name = trimmed(rawName);
        if (name.empty())
            return;
        std::string path;
        if (!load.resolve(name, "texture", path))
            return;
        const int image = load.imageFile(path, heights);
        if (image < 0)
            return;
        const int sampler = options.clamp ? clampSampler() : -1;
        const auto key = std::make_pair(image, sampler);
        auto found = textures.find(key);
        if (found == textures.end()) {
            ModelTexture texture;
            texture.image = image;
            texture.sampler = sampler;
            load.model.textures.push_back(texture);
            found = textures.emplace(key, static_cast<int>(load.model.textures.size() - 1)).first;
        }
        out.texture = found->second;
        const float su = options.scale[0], sv = options.scale[1];
        const float ou = options.origin_offset[0], ov = options.origin_offset[1];
        if (su != 1 || sv != 1 || ou != 0 || ov != 0) {
            // u' = su u + ou, v' = sv v + ov with v upwards is, with
            // glTF's v = 1 - v, v' = sv v + (1 - sv - ov).
            out.hasTransform = true;
            out.transform.scale = vec2(su, sv);
            out.transform.offset = vec2(ou, 1 - sv - ov);
        }
    }

    int clampSampler()
    {
        if (clamp < 0) {
            ModelSampler sampler;
            sampler.wrapS = sampler.wrapT = GL_CLAMP_TO_EDGE;
            clamp = static_cast<int>(load.model.samplers.size());
            load.model.samplers.push_back(sampler);
        }
        return clamp;
    }

    ModelLoad& load;
    std::map<int, int> made;
    std::map<std::pair<int, int>, int> textures;
    int clamp = -1;
};

} // namespace

bool readObjModel(ModelLoad& load, const FileData& file)
{
    const char* text = reinterpret_cast<const char*>(file.getPtr(0));
    const char* const textEnd = text ? text + file.getLength() : nullptr;

    std::vector<vec3> positions, normals;
    std::vector<vec2> texcoords;
    std::vector<vec3> colors; // one per position once any has one
    bool anyColor = false;
    std::vector<Corner> corners;
    std::vector<FaceRecord> faces;
    std::vector<PartKey> partKeys;
    std::unordered_map<uint64_t, uint32_t> partOf;
    std::vector<std::string> objectNames(1);
    std::vector<std::string> materialNames;
    std::unordered_map<std::string, int32_t> materialNumber;
    std::vector<std::string> libraryNames;
    uint32_t object = 0, group = 0;
    int32_t material = -1;
    size_t skippedLines = 0, skippedPoints = 0;
    bool objectUsed = false;

    for (const char* line = text; line && line < textEnd;) {
        const char* end = line;
        while (end < textEnd && *end != '\n' && *end != '\r')
            ++end;
        const char* next = end < textEnd ? end + 1 : end;
        const char* p = line;
        while (p < end && isSpace(*p))
            ++p;
        line = next;
        if (p == end || *p == '#')
            continue;
        if (p[0] == 'v' && p + 1 < end && isSpace(p[1])) {
            float v[7] = { 0, 0, 0, 1, 1, 1, 1 };
            int count = 0;
            const char* at = p + 1;
            while (count < 7 && parseNumber(at, end, v[count]))
                ++count;
            positions.push_back(vec3(v[0], v[1], v[2]));
            if (count >= 6) {
                if (!anyColor)
                    colors.assign(positions.size() - 1, vec3(1, 1, 1));
                anyColor = true;
                colors.push_back(vec3(v[3], v[4], v[5]));
            } else if (anyColor) {
                colors.push_back(vec3(1, 1, 1));
            }
        } else if (isKeyword(p, end, "vt")) {
            float v[2] = { 0, 0 };
            const char* at = p + 2;
            for (int i = 0; i < 2 && parseNumber(at, end, v[i]); ++i) {
            }
            texcoords.push_back(vec2(v[0], v[1]));
        } else if (isKeyword(p, end, "vn")) {
            float v[3] = { 0, 0, 0 };
            const char* at = p + 2;
            for (int i = 0; i < 3 && parseNumber(at, end, v[i]); ++i) {
            }
            normals.push_back(vec3(v[0], v[1], v[2]));
        } else if (p[0] == 'f' && p + 1 < end && isSpace(p[1])) {
            FaceRecord face{ corners.size(), 0, 0, group };
            for (const char* at = p + 1;;) {
                while (at < end && isSpace(*at))
                    ++at;
                if (at == end)
                    break;
                Corner c{ resolveIndex(parseIndex(at, end), positions.size()), -1, -1 };
                if (at < end && *at == '/') {
                    ++at;
                    if (at < end && *at != '/')
                        c.t = resolveIndex(parseIndex(at, end), texcoords.size());
                    if (at < end && *at == '/') {
                        ++at;
                        c.n = resolveIndex(parseIndex(at, end), normals.size());
                    }
                }
                while (at < end && !isSpace(*at))
                    ++at;
                corners.push_back(c);
            }
            face.count = static_cast<uint32_t>(corners.size() - face.firstCorner);
            if (face.count < 3) {
                corners.resize(face.firstCorner);
                continue;
            }
            const uint64_t key = uint64_t(object) << 32 | uint32_t(material);
            const auto found = partOf.emplace(key, static_cast<uint32_t>(partKeys.size()));
            if (found.second)
                partKeys.push_back({ object, material });
            face.part = found.first->second;
            faces.push_back(face);
            objectUsed = true;
        } else if (isKeyword(p, end, "o") || isKeyword(p, end, "g")) {
            // A new object each time, as the parsers of other tools make one.
            if (objectUsed || !objectNames.back().empty()) {
                objectNames.emplace_back();
                ++object;
                objectUsed = false;
            }
            objectNames.back() = trimmed(p + 1, end);
        } else if (isKeyword(p, end, "usemtl")) {
            const std::string name = trimmed(p + 6, end);
            const auto found = materialNumber.emplace(name, static_cast<int32_t>(materialNames.size()));
            if (found.second)
                materialNames.push_back(name);
            material = found.first->second;
        } else if (isKeyword(p, end, "mtllib")) {
            addLibraryNames(load, trimmed(p + 6, end), libraryNames);
        } else if (isKeyword(p, end, "s")) {
            const std::string value = trimmed(p + 1, end);
            group = value == "off" ? 0 : static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
        } else if (isKeyword(p, end, "l")) {
            ++skippedLines;
        } else if (isKeyword(p, end, "p")) {
            ++skippedPoints;
        }
    }
    if (load.hasFailed())
        return false;
    if (skippedLines + skippedPoints > 0)
        load.warning("note: %s lines and %s points skipped (only faces are drawn)", std::to_string(skippedLines).c_str(), std::to_string(skippedPoints).c_str());

    Libraries libraries;
    readLibraries(load, libraryNames, materialNumber, libraries);
    if (load.hasFailed())
        return false;
    // The text is read: what it said is in the lists now.
    load.release(load.fileName);
    // A material name is looked up once, whatever number of faces use it.
    std::vector<int> libraryMaterial(materialNames.size(), -1);
    for (size_t i = 0; i < materialNames.size(); ++i) {
        const auto found = libraries.byName.find(materialNames[i]);
        if (found != libraries.byName.end())
            libraryMaterial[i] = found->second;
        else
            load.warning("warning: material \"%s\" is not defined; the default material is used",
                         materialNames[i].c_str());
    }

    // The parts' vertices and triangles, face by face in file order.
    std::vector<ModelPart> parts(partKeys.size());
    std::vector<std::vector<Vertex>> partVertices(partKeys.size());
    VertexTable table;
    std::vector<int32_t> faceVertices;
    std::vector<vec3> polygon;
    std::vector<int> triangles;
    size_t droppedFaces = 0, missingTexcoords = 0;
    for (const FaceRecord& face : faces) {
        ModelPart& part = parts[face.part];
        std::vector<Vertex>& vertices = partVertices[face.part];
        const Corner* c = &corners[face.firstCorner];
        bool drawable = true;
        for (uint32_t k = 0; k < face.count && drawable; ++k)
            drawable = c[k].p >= 0 && static_cast<size_t>(c[k].p) < positions.size()
                       && std::isfinite(positions[static_cast<size_t>(c[k].p)].x)
                       && std::isfinite(positions[static_cast<size_t>(c[k].p)].y)
                       && std::isfinite(positions[static_cast<size_t>(c[k].p)].z);
        if (!drawable) {
            ++droppedFaces;
            continue;
        }
        faceVertices.clear();
        for (uint32_t k = 0; k < face.count; ++k) {
            Corner corner = c[k];
            if (corner.t != -1 && (corner.t < 0 || static_cast<size_t>(corner.t) >= texcoords.size())) {
                ++missingTexcoords;
                corner.t = -1;
            }
            bool normalMissing = false;
            if (corner.n != -1 && (corner.n < 0 || static_cast<size_t>(corner.n) >= normals.size())) {
                normalMissing = true;
                corner.n = -1;
            }
            const VertexTable::Key key{ face.part, corner.p, corner.t, corner.n };
            int32_t* slot = table.find(key);
            int32_t vertex;
            if (*slot >= 0) {
                vertex = table.vertexOf(*slot);
            } else {
                vertex = static_cast<int32_t>(vertices.size());
                const size_t pi = static_cast<size_t>(corner.p);
                Vertex v = makeVertex(positions[pi]);
                if (corner.t >= 0)
                    v.tex = texcoords[static_cast<size_t>(corner.t)];
                if (corner.n >= 0)
                    v.n = normals[static_cast<size_t>(corner.n)];
                if (anyColor)
                    v.color = vec4(colors[pi].x, colors[pi].y, colors[pi].z, 1);
                vertices.push_back(v);
                part.normalNamed.push_back(corner.n >= 0);
                table.add(slot, key, vertex);
            }
            part.missingNormals += normalMissing;
            faceVertices.push_back(vertex);
        }
        if (face.count == 3) {
            part.indices.insert(part.indices.end(), faceVertices.begin(), faceVertices.end());
            part.smoothingGroups.push_back(face.group);
            continue;
        }
        polygon.clear();
        for (int32_t vertex : faceVertices) {
            const vec4& pos = vertices[static_cast<size_t>(vertex)].pos;
            polygon.push_back(vec3(pos.x, pos.y, pos.z));
        }
        triangles.clear();
        triangulate(polygon, triangles);
        for (int k : triangles)
            part.indices.push_back(faceVertices[static_cast<size_t>(k)]);
        part.smoothingGroups.insert(part.smoothingGroups.end(), triangles.size() / 3, face.group);
    }
    std::vector<Corner>().swap(corners);
    std::vector<FaceRecord>().swap(faces);
    if (droppedFaces > 0)
        load.warning("warning: %s faces name a vertex the file lacks or one that is not finite; they are left out", std::to_string(droppedFaces).c_str());
    if (missingTexcoords > 0)
        load.warning("warning: %s face corners name a texture coordinate the file lacks; they get none", std::to_string(missingTexcoords).c_str());

    // A mesh is named by its object, and by its material too where the
    // object has several.
    std::vector<uint32_t> partsOfObject(objectNames.size(), 0);
    for (const PartKey& key : partKeys)
        ++partsOfObject[key.object];
    MaterialBuilder builder(load);
    Model& model = load.model;
    std::vector<int> meshOfObject(objectNames.size(), -1);
    std::vector<uint32_t> source;
    for (size_t i = 0; i < parts.size(); ++i) {
        ModelPart& part = parts[i];
        if (part.indices.empty())
            continue;
        const PartKey& key = partKeys[i];
        const int number = key.material >= 0 ? libraryMaterial[static_cast<size_t>(key.material)] : -1;
        const std::string materialName =
            number >= 0 ? trimmed(libraries.materials[static_cast<size_t>(number)].name) : "default";
        part.name = objectNames[key.object];
        if (part.name.empty())
            part.name = materialName;
        else if (partsOfObject[key.object] > 1)
            part.name += "/" + materialName;
        const std::string partName = part.name;
        setVertices(part, partVertices[i]);
        std::shared_ptr<Mesh> mesh = finishModelPart(part, load, source);
        part = ModelPart();
        if (load.hasFailed())
            return false;
        if (!mesh) {
            load.warning("warning: part \"%s\" has no face with an area; it is left out", partName.c_str());
            continue;
        }
        if (anyColor)
            mesh->addArrayBinding(componentColor, targetColorArray);
        ModelPrimitive primitive;
        primitive.mesh = std::move(mesh);
        primitive.hasColors = anyColor;
        primitive.material =
            number >= 0 ? builder.material(libraries.materials[static_cast<size_t>(number)], number) : -1;
        if (load.hasFailed())
            return false;
        int& meshIndex = meshOfObject[key.object];
        if (meshIndex < 0) {
            meshIndex = static_cast<int>(model.meshes.size());
            model.meshes.emplace_back();
            model.meshes.back().name = objectNames[key.object];
            ModelNode node;
            node.name = objectNames[key.object];
            node.mesh = meshIndex;
            model.roots.push_back(static_cast<int>(model.nodes.size()));
            model.nodes.push_back(std::move(node));
        }
        model.meshes[static_cast<size_t>(meshIndex)].primitives.push_back(std::move(primitive));
    }
    if (model.meshes.empty())
        return load.fail("the model has no faces");
    return true;
}

} // namespace demokit::internal
