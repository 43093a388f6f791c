/*
 * Builds up a glTF document in two shared pieces, the JSON tree doc and the byte buffer bin, and
 * turns them into a model file in one of three forms. Data goes in bottom up: bytes become a view,
 * a view is described by an accessor or image, and each step returns the index that the next one
 * stores as its reference. The buffers entry is made only on output, in a copy of doc, so one
 * Writer can be written in several forms.
 */
#include "tests/model/GltfWriter.h"

#include "system/Bytes.h"

#include <cstring>

using namespace demokit::internal;

namespace gltftest {

Writer::Writer()
{
    doc["asset"] = { { "version", "2.0" }, { "generator", "demokit tests" } };
}

// The index returned is zero-based. The array is created on first use, so an unused kind never
// appears as an empty array.
int Writer::add(const char* array, const Json& object)
{
    if (!doc.contains(array))
        doc[array] = Json::array();
    doc[array].push_back(object);
    return static_cast<int>(doc[array].size()) - 1;
}

int Writer::view(const Bytes& bytes, int stride)
{
    // Padding comes before the offset is read and belongs to no view: with 6 bytes in bin, two
    // zeros are added and byteOffset is 8.
    while (bin.size() % 4 != 0)
        bin.push_back(0);
    Json v = { { "buffer", 0 }, { "byteOffset", bin.size() }, { "byteLength", bytes.size() } };
    if (stride > 0)
        v["byteStride"] = stride;
    bin.insert(bin.end(), bytes.begin(), bytes.end());
    return add("bufferViews", v);
}

int Writer::accessor(int view, size_t byteOffset, int componentType, size_t count, const std::string& type,
                     bool normalized)
{
    Json a = { { "componentType", componentType }, { "count", count }, { "type", type } };
    // A negative view leaves bufferView out, which glTF reads as an accessor of zeros.
    if (view >= 0)
        a["bufferView"] = view;
    if (byteOffset > 0)
        a["byteOffset"] = byteOffset;
    if (normalized)
        a["normalized"] = true;
    return add("accessors", a);
}

namespace {

size_t componentsOf(const std::string& type)
{
    return type == "SCALAR" ? 1 : type == "VEC2" ? 2 : type == "VEC3" ? 3 : type == "VEC4" ? 4 : 16;
}

} // namespace

int Writer::values(const std::vector<double>& values, int componentType, const std::string& type, bool normalized)
{
    const int v = view(pack(values, componentType));
    // The count is in elements, not numbers: 12 values of VEC3 give 4.
    const int a = accessor(v, 0, componentType, values.size() / componentsOf(type), type, normalized);
    if (type == "VEC3" && componentType == floatType && !values.empty()) {
        // POSITION accessors must carry their bounds; assimp does not need
        // them, but other readers do.
        std::vector<double> lo(values.begin(), values.begin() + 3), hi = lo;
        // The remainder picks the axis: 1 5 2 4 0 3 gives min 1 0 2 and max 4 5 3.
        for (size_t i = 0; i < values.size(); ++i) {
            lo[i % 3] = std::min(lo[i % 3], values[i]);
            hi[i % 3] = std::max(hi[i % 3], values[i]);
        }
        doc["accessors"][a]["min"] = lo;
        doc["accessors"][a]["max"] = hi;
    }
    return a;
}

int Writer::floats(const std::vector<float>& values, const std::string& type)
{
    return this->values(std::vector<double>(values.begin(), values.end()), floatType, type);
}

int Writer::embeddedImage(const Bytes& bytes, const std::string& mimeType)
{
    return add("images", { { "bufferView", view(bytes) }, { "mimeType", mimeType } });
}

int Writer::imageFile(const std::string& uri)
{
    return add("images", { { "uri", uri } });
}

int Writer::texture(int image, int wrapS, int wrapT, int minFilter, int magFilter)
{
    // An explicit object, since a default Json is null and would be written so when all four
    // settings are left out.
    Json sampler = Json::object();
    if (wrapS >= 0)
        sampler["wrapS"] = wrapS;
    if (wrapT >= 0)
        sampler["wrapT"] = wrapT;
    if (minFilter >= 0)
        sampler["minFilter"] = minFilter;
    if (magFilter >= 0)
        sampler["magFilter"] = magFilter;
    const int s = add("samplers", sampler);
    return add("textures", { { "source", image }, { "sampler", s } });
}

Bytes pack(const std::vector<double>& values, int componentType)
{
    Bytes out;
    for (double v : values) {
        switch (componentType) {
        case byteType:
        // Going through int keeps negative values defined: -1 becomes 255. Fractions are cut off
        // and nothing is scaled, so normalized data must arrive as integers.
        case unsignedByteType: out.push_back(static_cast<unsigned char>(static_cast<int>(v))); break;
        case shortType:
        case unsignedShortType: appendLE16(out, static_cast<uint32_t>(static_cast<int>(v))); break;
        // Converted directly, because int cannot hold indices above 2147483647.
        case unsignedIntType: appendLE32(out, static_cast<uint32_t>(v)); break;
        default: {
            const float f = static_cast<float>(v);
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            appendLE32(out, bits);
        }
        }
    }
    return out;
}

std::string base64(const Bytes& bytes)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Missing bytes at the end count as zero and their digits become '='. The single byte 0x41
        // gives "QQ==".
        const uint32_t n = uint32_t(bytes[i]) << 16 | (i + 1 < bytes.size() ? uint32_t(bytes[i + 1]) << 8 : 0)
                         | (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        out += digits[n >> 18 & 63];
        out += digits[n >> 12 & 63];
        out += i + 1 < bytes.size() ? digits[n >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? digits[n & 63] : '=';
    }
    return out;
}

Bytes glbOf(const std::string& json, const Bytes& bin)
{
    std::string text = json;
    // Spaces keep the padded text valid JSON; the binary chunk is padded with zeros.
    while (text.size() % 4 != 0)
        text += ' ';
    Bytes chunk = bin;
    while (chunk.size() % 4 != 0)
        chunk.push_back(0);
    Bytes out = { 'g', 'l', 'T', 'F' };
    appendLE32(out, 2);
    // Lengths include padding: 10 bytes of text and 5 of data become 12 and 8, for a total of 12 +
    // 8 + 12 + 8 + 8 = 48.
    appendLE32(out, static_cast<uint32_t>(12 + 8 + text.size() + (chunk.empty() ? 0 : 8 + chunk.size())));
    appendLE32(out, static_cast<uint32_t>(text.size()));
    appendLE32(out, 0x4E4F534A);
    out.insert(out.end(), text.begin(), text.end());
    if (!chunk.empty()) {
        appendLE32(out, static_cast<uint32_t>(chunk.size()));
        appendLE32(out, 0x004E4942);
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    return out;
}

Bytes Writer::bytes(Form form) const
{
    Json d = doc;
    if (!bin.empty()) {
        // This is the length before padding, so a .glb chunk may be up to 3 bytes longer. Without
        // a uri, the buffer is the file's own binary chunk.
        Json buffer = { { "byteLength", bin.size() } };
        if (form == Form::DataUri)
            buffer["uri"] = "data:application/octet-stream;base64," + base64(bin);
        d["buffers"] = Json::array({ buffer });
    }
    const std::string text = d.dump();
    if (form == Form::Binary)
        return glbOf(text, bin);
    return Bytes(text.begin(), text.end());
}

std::string Writer::write(const TempDir& dir, const std::string& stem, Form form) const
{
    if (form != Form::External)
        return dir.write(stem + (form == Form::Binary ? ".glb" : ".gltf"), bytes(form));
    Json d = doc;
    if (!bin.empty()) {
        dir.write(stem + ".bin", bin);
        // The uri is relative to the model file, so directories in stem are dropped: "sub/a" gives
        // "a.bin". With no slash, npos + 1 wraps to 0 and the whole stem is kept.
        const std::string uri = stem.substr(stem.rfind('/') + 1) + ".bin";
        d["buffers"] = Json::array({ { { "byteLength", bin.size() }, { "uri", uri } } });
    }
    return dir.write(stem + ".gltf", d.dump());
}

} // namespace gltftest
