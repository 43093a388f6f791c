#include "model/GltfReader.h"

#include "files/FileSystem.h"
#include "files/Path.h"
#include "glext/EntryPoints.h"
#include "model/GltfCompression.h"
#include "system/Bytes.h"
#include "system/DecodeLimit.h"
#include "system/Message.h"
#include "texture/TextureCreation.h"
#include "texture/TextureLoader.h"


// tinygltf reads the JSON and the buffers; every file goes through openFile
// (the callbacks below) and every image through the framework's decoders,
// so neither its file access nor its stb_image decoder is compiled in.
#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#define TINYGLTF_NO_FS
// Its writer, never called here, still names std::ofstream under
// TINYGLTF_NO_FS without including the header.
#include <fstream>
#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

using namespace demokit::internal;

namespace {

// Deeper JSON than this is refused before tinygltf sees it: it turns
// extras and extensions into values recursively.
const int maxJsonDepth = 64;
// An accessor without a buffer view stands for zeros; small ones are
// allowed whatever the buffers hold, larger ones only as large as the
// buffers, which the file could have filled instead.
const uint64_t zeroAllowance = 64 * 1024;
// Far deeper than any real scene graph; the node tree is built and later
// drawn and deleted recursively.
const int maxNodeDepth = 1000;

// Extensions a file may require that this reader honours in full: it reads
// accessors of every component type, which is all quantization asks for,
// and compressed geometry is decoded before the accessors are read
// (GltfCompression.h).
const char* const supportedRequiredExtensions[] = { "KHR_mesh_quantization", "KHR_draco_mesh_compression",
                                                    "EXT_meshopt_compression" };

void fail(const std::string& fileName, const std::string& message)
{
    reportMessage(MessageLevel::error, "model", "%s: %s", fileName.c_str(), message.c_str());
}

// tinygltf's messages may run over several lines; the first says what is
// wrong.
std::string firstLine(const std::string& text)
{
    size_t start = text.find_first_not_of("\r\n");
    if (start == std::string::npos)
        return "not a glTF file";
    return text.substr(start, text.find_first_of("\r\n", start) - start);
}

// The deepest nesting of arrays and objects, strings skipped.
int jsonDepth(const char* text, size_t length)
{
    int depth = 0, deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

bool unsignedMember(const nlohmann::json& object, const char* key, uint64_t fallback, uint64_t& value)
{
    const auto found = object.find(key);
    if (found == object.end()) {
        value = fallback;
        return true;
    }
    if (!found->is_number_unsigned())
        return false;
    value = found->get<uint64_t>();
    return true;
}

// tinygltf hands an image in a buffer view to the image callback as a
// pointer into the buffer without checking the view, so views of images are
// checked here first, from the JSON: every buffer's data is exactly its
// byteLength once tinygltf has it.
bool imageViewsInside(const char* text, size_t length, std::string& error)
{
    // Most files have no images; their JSON is not parsed twice.
    const char key[] = "\"images\"";
    if (std::search(text, text + length, key, key + sizeof key - 1) == text + length)
        return true;
    const nlohmann::json root = nlohmann::json::parse(text, text + length, nullptr, false);
    if (!root.is_object())
        return true; // tinygltf gives the message
    const auto images = root.find("images");
    if (images == root.end() || !images->is_array())
        return true;
    const auto views = root.find("bufferViews");
    const auto buffers = root.find("buffers");
    int number = 0;
    for (const nlohmann::json& image : *images) {
        const std::string which = "image " + std::to_string(number++);
        if (!image.is_object() || !image.contains("bufferView"))
            continue;
        uint64_t view = 0, buffer = 0, offset = 0, size = 0, bufferSize = 0;
        if (!unsignedMember(image, "bufferView", 0, view) || views == root.end() || !views->is_array()
            || view >= views->size()) {
            error = which + ": no such buffer view";
            return false;
        }
        const nlohmann::json& v = (*views)[view];
        if (!v.is_object() || !unsignedMember(v, "buffer", 0, buffer) || buffers == root.end()
            || !buffers->is_array() || buffer >= buffers->size()) {
            error = which + ": its buffer view has no buffer";
            return false;
        }
        const nlohmann::json& b = (*buffers)[buffer];
        if (!unsignedMember(v, "byteOffset", 0, offset) || !unsignedMember(v, "byteLength", 0, size)
            || !b.is_object() || !unsignedMember(b, "byteLength", 0, bufferSize) || size == 0
            || offset > bufferSize || size > bufferSize - offset) {
            error = which + ": buffer view outside its buffer";
            return false;
        }
    }
    return true;
}

// File access for tinygltf: every name is relative to the model's
// directory and read through openFile. Existence is answered by the read
// itself, so that a file is fetched once.
struct FileAccess {
    std::string directory;
};

bool anyFileExists(const std::string&, void*)
{
    return true;
}

std::string unchangedPath(const std::string& path, void*)
{
    return path;
}

bool readThroughOpenFile(std::vector<unsigned char>* out, std::string* err, const std::string& name,
                         void* user)
{
    const FileAccess& access = *static_cast<const FileAccess*>(user);
    const std::string path = buildFileName(access.directory, name);
    FileData* file = openFile(path.c_str());
    if (!file || !file->isOk()) {
        delete file;
        *err = "cannot open " + path;
        return false;
    }
    const unsigned char* bytes = file->getPtr(0);
    if (bytes)
        out->assign(bytes, bytes + file->getLength());
    delete file;
    return true;
}

bool noWrite(std::string* err, const std::string&, const std::vector<unsigned char>&, void*)
{
    *err = "writing is not supported";
    return false;
}

// The decoder that a file of this MIME type would be read with.
const char* extensionOf(const std::string& mimeType)
{
    if (mimeType == "image/png")
        return "png";
    if (mimeType == "image/jpeg")
        return "jpg";
    if (mimeType == "image/bmp")
        return "bmp";
    if (mimeType == "image/x-tga" || mimeType == "image/tga")
        return "tga";
    return nullptr;
}

struct ImageSink {
    const std::string* fileName;
    std::vector<std::unique_ptr<Texture>> images;
};

// Only images the file carries itself arrive here (external ones stay
// names, TINYGLTF_NO_EXTERNAL_IMAGE): decoded from memory as a file of the
// image's type would be. An image that does not decode leaves its maps
// empty, with a warning, like a missing image file.
bool decodeEmbeddedImage(tinygltf::Image* image, const int index, std::string*, std::string*, int, int,
                         const unsigned char* bytes, int size, void* user)
{
    ImageSink& sink = *static_cast<ImageSink*>(user);
    const char* extension = extensionOf(image->mimeType);
    TextureLoader* loader = extension ? findLoader(extension) : nullptr;
    Texture* decoded = nullptr;
    if (loader && size > 0 && index >= 0) {
        unsigned char* block = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(size)));
        if (block) {
            std::memcpy(block, bytes, static_cast<size_t>(size));
            FileData file(block, size);
            decoded = loader->load(&file);
        }
    }
    if (!decoded) {
        reportMessage(MessageLevel::warning, "model", "%s: image %d (%s) cannot be decoded; its maps stay empty", sink.fileName->c_str(),
                index, image->mimeType.empty() ? "no type" : image->mimeType.c_str());
        return true;
    }
    if (sink.images.size() <= static_cast<size_t>(index))
        sink.images.resize(static_cast<size_t>(index) + 1);
    sink.images[static_cast<size_t>(index)].reset(decoded);
    return true;
}

float loadFloat(const unsigned char* p)
{
    const uint32_t bits = loadLE32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// One component of an accessor element, normalized integers mapped to
// 0..1 or -1..1 as glTF defines them.
double componentValue(const unsigned char* p, int componentType, bool normalized)
{
    switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_BYTE: {
        const double v = static_cast<int8_t>(p[0]);
        return normalized ? std::max(v / 127.0, -1.0) : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return normalized ? p[0] / 255.0 : p[0];
    case TINYGLTF_COMPONENT_TYPE_SHORT: {
        const double v = static_cast<int16_t>(loadLE16(p));
        return normalized ? std::max(v / 32767.0, -1.0) : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return normalized ? loadLE16(p) / 65535.0 : loadLE16(p);
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: return loadLE32(p);
    default: return loadFloat(p);
    }
}

// A run of count elements inside one buffer view, checked to lie within
// the view and the view within its buffer.
struct Elements {
    const unsigned char* data = nullptr;
    size_t stride = 0;
    int componentType = 0;
    size_t componentSize = 0;
    size_t components = 0;
    bool normalized = false;

    double get(size_t element, size_t component) const
    {
        return componentValue(data + element * stride + component * componentSize, componentType, normalized);
    }
};

class Reader {
public:
    Reader(const tinygltf::Model& model, const std::string& fileName) : model(model), fileName(fileName) {}

    const tinygltf::Model& model;
    const std::string& fileName;
    std::string error;

    bool refuse(const std::string& message)
    {
        error = message;
        return false;
    }

    // The bytes of every buffer the file holds or names.
    uint64_t bufferBytes() const
    {
        uint64_t total = 0;
        for (const tinygltf::Buffer& buffer : model.buffers)
            total += buffer.data.size();
        return total;
    }

    // viewStride: the view's byteStride applies (an accessor's elements);
    // without it the elements are tightly packed (sparse indices and values).
    bool elements(int viewIndex, uint64_t byteOffset, size_t count, int componentType, size_t components,
                  bool normalized, bool viewStride, const std::string& what, Elements& out)
    {
        const int size = tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(componentType));
        if (size <= 0 || components == 0)
            return refuse(what + ": bad component type");
        out.componentType = componentType;
        out.componentSize = static_cast<size_t>(size);
        out.components = components;
        out.normalized = normalized;
        const size_t elementSize = out.componentSize * components;
        if (viewIndex < 0 || static_cast<size_t>(viewIndex) >= model.bufferViews.size())
            return refuse(what + ": no such buffer view");
        const tinygltf::BufferView& view = model.bufferViews[static_cast<size_t>(viewIndex)];
        if (view.buffer < 0 || static_cast<size_t>(view.buffer) >= model.buffers.size())
            return refuse(what + ": buffer view without a buffer");
        const std::vector<unsigned char>& buffer = model.buffers[static_cast<size_t>(view.buffer)].data;
        if (view.byteOffset > buffer.size() || view.byteLength > buffer.size() - view.byteOffset)
            return refuse(what + ": buffer view outside its buffer");
        out.stride = viewStride && view.byteStride != 0 ? view.byteStride : elementSize;
        if (out.stride < elementSize)
            return refuse(what + ": stride smaller than an element");
        if (count == 0)
            return true;
        if (count - 1 > (std::numeric_limits<size_t>::max() - elementSize) / out.stride)
            return refuse(what + ": count overflows");
        const size_t span = (count - 1) * out.stride + elementSize;
        if (byteOffset > view.byteLength || span > view.byteLength - byteOffset)
            return refuse(what + ": accessor outside its buffer view");
        out.data = buffer.data() + view.byteOffset + byteOffset;
        return true;
    }

    // Every element of the accessor, components in order, sparse
    // substitutions applied; values as double, exact for every component
    // type.
    template <typename T>
    bool decode(int accessorIndex, const std::string& what, std::vector<T>& out, size_t& components)
    {
        if (accessorIndex < 0 || static_cast<size_t>(accessorIndex) >= model.accessors.size())
            return refuse(what + ": no such accessor");
        const tinygltf::Accessor& accessor = model.accessors[static_cast<size_t>(accessorIndex)];
        const int n = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(accessor.type));
        if (n < 1 || n > 4)
            return refuse(what + ": not a scalar or vector accessor");
        components = static_cast<size_t>(n);
        const size_t count = accessor.count;
        if (count > static_cast<size_t>(INT32_MAX) || !withinDecodeLimit(uint64_t(count) * components * sizeof(T)))
            return refuse(what + ": too many elements");
        // Room for the elements is made once the file is known to hold them:
        // inside their buffer view, or (zeros without a view) within what
        // the file's buffers could have held.
        Elements e;
        if (accessor.bufferView >= 0) {
            if (!elements(accessor.bufferView, accessor.byteOffset, count, accessor.componentType, components,
                          accessor.normalized, true, what, e))
                return false;
        } else {
            const int size = tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(accessor.componentType));
            if (size <= 0)
                return refuse(what + ": bad component type");
            if (uint64_t(count) * components * static_cast<uint64_t>(size) > bufferBytes() + zeroAllowance)
                return refuse(what + ": more zeros without a buffer view than the file's buffers hold");
        }
        out.assign(count * components, T(0));
        if (e.data)
            for (size_t i = 0; i < count; ++i)
                for (size_t c = 0; c < components; ++c)
                    out[i * components + c] = static_cast<T>(e.get(i, c));
        if (!accessor.sparse.isSparse)
            return true;
        const auto& sparse = accessor.sparse;
        if (sparse.count < 1 || static_cast<size_t>(sparse.count) > count)
            return refuse(what + ": bad sparse count");
        const int indexType = sparse.indices.componentType;
        if (indexType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE && indexType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT
            && indexType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)
            return refuse(what + ": bad sparse index type");
        if (sparse.indices.byteOffset < 0 || sparse.values.byteOffset < 0)
            return refuse(what + ": negative sparse offset");
        Elements indices, values;
        const size_t sparseCount = static_cast<size_t>(sparse.count);
        if (!elements(sparse.indices.bufferView, static_cast<uint64_t>(sparse.indices.byteOffset), sparseCount,
                      indexType, 1, false, false, what + " (sparse indices)", indices)
            || !elements(sparse.values.bufferView, static_cast<uint64_t>(sparse.values.byteOffset), sparseCount,
                         accessor.componentType, components, accessor.normalized, false, what + " (sparse values)",
                         values))
            return false;
        for (size_t i = 0; i < sparseCount; ++i) {
            const double at = indices.get(i, 0);
            if (at >= static_cast<double>(count))
                return refuse(what + ": sparse index outside the accessor");
            const size_t element = static_cast<size_t>(at);
            for (size_t c = 0; c < components; ++c)
                out[element * components + c] = static_cast<T>(values.get(i, c));
        }
        return true;
    }

    template <typename T>
    bool decodeVector(int accessorIndex, const std::string& what, size_t vertices, size_t minComponents,
                      size_t maxComponents, std::vector<T>& out, size_t& components)
    {
        if (!decode(accessorIndex, what, out, components))
            return false;
        if (components < minComponents || components > maxComponents)
            return refuse(what + ": wrong element type");
        if (out.size() != vertices * components)
            return refuse(what + ": count differs from the positions'");
        return true;
    }

    static int attribute(const tinygltf::Primitive& primitive, const char* name)
    {
        const auto found = primitive.attributes.find(name);
        return found == primitive.attributes.end() ? -2 : found->second;
    }

    // The primitive's vertices and triangles into part; false when the
    // primitive is damaged. A primitive that draws nothing gives a part
    // without triangles.
    bool readPrimitive(const tinygltf::Primitive& primitive, const std::string& what, ModelPart& part)
    {
        const int positions = attribute(primitive, "POSITION");
        if (positions == -2) {
            // Nothing to place: glTF has such a primitive left undrawn.
            reportMessage(MessageLevel::warning, "model", "%s: %s has no positions; skipped", fileName.c_str(), what.c_str());
            return true;
        }
        std::vector<float> pos;
        size_t n = 0;
        if (!decode(positions, what + " POSITION", pos, n))
            return false;
        if (n != 3)
            return refuse(what + " POSITION: not 3-component vectors");
        const size_t count = pos.size() / 3;
        if (!withinDecodeLimit(uint64_t(count) * sizeof(Vertex)))
            return refuse(what + ": too many vertices");
        for (float v : pos)
            if (!std::isfinite(v))
                return refuse(what + ": position not finite");

        std::vector<float> normals, tangents, tex, colors;
        size_t colorComponents = 0;
        const int normalIndex = attribute(primitive, "NORMAL");
        const int tangentIndex = attribute(primitive, "TANGENT");
        const int texIndex = attribute(primitive, "TEXCOORD_0");
        const int colorIndex = attribute(primitive, "COLOR_0");
        if (normalIndex != -2 && !decodeVector(normalIndex, what + " NORMAL", count, 3, 3, normals, n))
            return false;
        // Tangents without normals mean nothing; glTF has them ignored.
        if (normalIndex != -2 && tangentIndex != -2
            && !decodeVector(tangentIndex, what + " TANGENT", count, 4, 4, tangents, n))
            return false;
        if (texIndex != -2 && !decodeVector(texIndex, what + " TEXCOORD_0", count, 2, 2, tex, n))
            return false;
        if (colorIndex != -2 && !decodeVector(colorIndex, what + " COLOR_0", count, 3, 4, colors, colorComponents))
            return false;

        part.vertices.resize(count);
        for (size_t i = 0; i < count; ++i) {
            Vertex& v = part.vertices[i];
            v = makeVertex(vec3(pos[3 * i], pos[3 * i + 1], pos[3 * i + 2]));
            if (!normals.empty())
                v.n = vec3(normals[3 * i], normals[3 * i + 1], normals[3 * i + 2]);
            if (!tangents.empty()) {
                // glTF's bitangent is cross(normal, tangent) times w; with v
                // turned to run up the image (below) it points along +v, the
                // framework's b.
                v.t = vec3(tangents[4 * i], tangents[4 * i + 1], tangents[4 * i + 2]);
                v.b = (v.n ^ v.t) * (tangents[4 * i + 3] < 0 ? -1.0f : 1.0f);
            }
            // glTF's texture origin is the image's top-left corner; the
            // framework's decoders store the bottom row first, as GL reads it.
            if (!tex.empty())
                v.tex = vec2(tex[2 * i], 1.0f - tex[2 * i + 1]);
            if (!colors.empty()) {
                const float* c = &colors[colorComponents * i];
                v.color = vec4(c[0], c[1], c[2], colorComponents == 4 ? c[3] : 1.0f);
            }
        }
        part.hasNormals = !normals.empty();
        part.hasTangents = !tangents.empty();
        part.hasColors = !colors.empty();

        std::vector<uint32_t> indices;
        if (primitive.indices >= 0) {
            if (static_cast<size_t>(primitive.indices) >= model.accessors.size())
                return refuse(what + ": no such index accessor");
            const tinygltf::Accessor& accessor = model.accessors[static_cast<size_t>(primitive.indices)];
            if (accessor.type != TINYGLTF_TYPE_SCALAR || accessor.normalized
                || (accessor.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE
                    && accessor.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT
                    && accessor.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT))
                return refuse(what + ": indices not unsigned integers");
            if (!decode(primitive.indices, what + " indices", indices, n))
                return false;
            for (uint32_t index : indices)
                if (index >= count)
                    return refuse(what + ": index " + std::to_string(index) + " past the "
                                  + std::to_string(count) + " vertices");
        } else {
            indices.resize(count);
            for (size_t i = 0; i < count; ++i)
                indices[i] = static_cast<uint32_t>(i);
        }
        return assemble(primitive.mode, indices, what, part);
    }

    // Triangles in glTF's order for each mode; triangles that repeat a
    // vertex (strips use them to restart) are dropped.
    bool assemble(int mode, const std::vector<uint32_t>& v, const std::string& what, ModelPart& part)
    {
        const size_t n = v.size();
        auto add = [&part](uint32_t a, uint32_t b, uint32_t c) {
            if (a == b || b == c || a == c)
                return;
            part.indices.push_back(static_cast<int32_t>(a));
            part.indices.push_back(static_cast<int32_t>(b));
            part.indices.push_back(static_cast<int32_t>(c));
        };
        switch (mode) {
        case TINYGLTF_MODE_TRIANGLES:
            part.indices.reserve(n / 3 * 3);
            for (size_t i = 0; i + 2 < n; i += 3)
                add(v[i], v[i + 1], v[i + 2]);
            return true;
        case TINYGLTF_MODE_TRIANGLE_STRIP:
            for (size_t i = 0; i + 2 < n; ++i)
                add(v[i], v[i + 1 + i % 2], v[i + 2 - i % 2]);
            return true;
        case TINYGLTF_MODE_TRIANGLE_FAN:
            for (size_t i = 0; i + 2 < n; ++i)
                add(v[i + 1], v[i + 2], v[0]);
            return true;
        case TINYGLTF_MODE_POINTS:
        case TINYGLTF_MODE_LINE:
        case TINYGLTF_MODE_LINE_LOOP:
        case TINYGLTF_MODE_LINE_STRIP:
            reportMessage(MessageLevel::warning, "model", "%s: %s draws points or lines; skipped", fileName.c_str(), what.c_str());
            part.vertices.clear();
            return true;
        default: return refuse(what + ": unknown mode " + std::to_string(mode));
        }
    }

    // The texture of a material slot: its image as a name relative to the
    // model (external files) or as an embedded image number, and its
    // sampler. False when the file's references are broken.
    bool texture(int textureIndex, const std::string& what, std::string& name, int& embedded,
                 const tinygltf::Sampler*& sampler)
    {
        embedded = -1;
        if (textureIndex < 0)
            return true;
        if (static_cast<size_t>(textureIndex) >= model.textures.size())
            return refuse(what + ": no such texture");
        const tinygltf::Texture& texture = model.textures[static_cast<size_t>(textureIndex)];
        if (texture.sampler >= 0) {
            if (static_cast<size_t>(texture.sampler) >= model.samplers.size())
                return refuse(what + ": no such sampler");
            if (!sampler)
                sampler = &model.samplers[static_cast<size_t>(texture.sampler)];
        }
        if (texture.source < 0)
            return true; // only an extension's image: not one the framework reads
        if (static_cast<size_t>(texture.source) >= model.images.size())
            return refuse(what + ": no such image");
        const tinygltf::Image& image = model.images[static_cast<size_t>(texture.source)];
        if (image.bufferView >= 0 || image.uri.empty() || tinygltf::IsDataURI(image.uri))
            embedded = texture.source;
        else
            name = tinygltf::dlib::urldecode(image.uri);
        return true;
    }

    static GLenum wrapMode(int mode)
    {
        switch (mode) {
        case TINYGLTF_TEXTURE_WRAP_REPEAT:
        case TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE:
        case TINYGLTF_TEXTURE_WRAP_MIRRORED_REPEAT: return static_cast<GLenum>(mode);
        default: return 0;
        }
    }

    static GLenum filterMode(int mode, bool minification)
    {
        switch (mode) {
        case TINYGLTF_TEXTURE_FILTER_NEAREST:
        case TINYGLTF_TEXTURE_FILTER_LINEAR: return static_cast<GLenum>(mode);
        case TINYGLTF_TEXTURE_FILTER_NEAREST_MIPMAP_NEAREST:
        case TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_NEAREST:
        case TINYGLTF_TEXTURE_FILTER_NEAREST_MIPMAP_LINEAR:
        case TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR: return minification ? static_cast<GLenum>(mode) : 0;
        default: return 0;
        }
    }

    bool material(int materialIndex, PartMaterial& out, std::array<int, 3>& embedded)
    {
        embedded = { -1, -1, -1 };
        if (materialIndex < 0)
            return true;
        if (static_cast<size_t>(materialIndex) >= model.materials.size())
            return refuse("no such material " + std::to_string(materialIndex));
        const tinygltf::Material& m = model.materials[static_cast<size_t>(materialIndex)];
        const std::string what = "material " + std::to_string(materialIndex);
        out.name = m.name;
        const std::vector<double>& factor = m.pbrMetallicRoughness.baseColorFactor;
        if (factor.size() == 4)
            out.color = vec4(static_cast<float>(factor[0]), static_cast<float>(factor[1]),
                             static_cast<float>(factor[2]), static_cast<float>(factor[3]));
        // The maps share one sampler state: the first slot's that has one.
        const tinygltf::Sampler* sampler = nullptr;
        if (!texture(m.pbrMetallicRoughness.baseColorTexture.index, what, out.diffuseMap, embedded[0], sampler)
            || !texture(m.normalTexture.index, what, out.normalMap, embedded[1], sampler)
            || !texture(m.pbrMetallicRoughness.metallicRoughnessTexture.index, what, out.specularMap, embedded[2],
                        sampler))
            return false;
        if (sampler) {
            out.wrapS = wrapMode(sampler->wrapS);
            out.wrapT = wrapMode(sampler->wrapT);
            out.minFilter = filterMode(sampler->minFilter, true);
            out.magFilter = filterMode(sampler->magFilter, false);
        }
        return true;
    }

    static bool finite(const std::vector<double>& values)
    {
        for (double v : values)
            if (!std::isfinite(v))
                return false;
        return true;
    }

    // The node's matrix (its own, or translation x rotation x scale) as
    // the link's position and orientation. mat3 reaches GL through
    // getHomMatrix, which sends m[i] as column i: m[i][j] is the matrix's
    // element in row j, column i, as glTF's column-major array holds it.
    bool placement(const tinygltf::Node& node, const std::string& what, GltfNode& out)
    {
        double matrix[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
        if (!node.matrix.empty()) {
            if (node.matrix.size() != 16 || !finite(node.matrix))
                return refuse(what + ": bad matrix");
            std::copy(node.matrix.begin(), node.matrix.end(), matrix);
        } else {
            if ((!node.translation.empty() && node.translation.size() != 3)
                || (!node.rotation.empty() && node.rotation.size() != 4)
                || (!node.scale.empty() && node.scale.size() != 3) || !finite(node.translation)
                || !finite(node.rotation) || !finite(node.scale))
                return refuse(what + ": bad translation, rotation or scale");
            double x = 0, y = 0, z = 0, w = 1;
            if (!node.rotation.empty()) {
                const double length = std::sqrt(node.rotation[0] * node.rotation[0] + node.rotation[1] * node.rotation[1]
                                                + node.rotation[2] * node.rotation[2]
                                                + node.rotation[3] * node.rotation[3]);
                if (!(length > 0) || !std::isfinite(length))
                    return refuse(what + ": rotation is not a quaternion");
                x = node.rotation[0] / length;
                y = node.rotation[1] / length;
                z = node.rotation[2] / length;
                w = node.rotation[3] / length;
            }
            const double r[3][3] = { { 1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w) },
                                     { 2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w) },
                                     { 2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y) } };
            const double s[3] = { node.scale.empty() ? 1 : node.scale[0], node.scale.empty() ? 1 : node.scale[1],
                                  node.scale.empty() ? 1 : node.scale[2] };
            for (int column = 0; column < 3; ++column)
                for (int row = 0; row < 3; ++row)
                    matrix[4 * column + row] = r[row][column] * s[column];
            for (int row = 0; row < 3; ++row)
                matrix[12 + row] = node.translation.empty() ? 0 : node.translation[static_cast<size_t>(row)];
        }
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                out.orientation.m[i][j] = static_cast<float>(matrix[4 * i + j]);
        out.position = vec3(static_cast<float>(matrix[12]), static_cast<float>(matrix[13]),
                            static_cast<float>(matrix[14]));
        for (int i = 0; i < 9; ++i)
            if (!std::isfinite(out.orientation[0][i]))
                return refuse(what + ": matrix not finite");
        if (!std::isfinite(out.position.x) || !std::isfinite(out.position.y) || !std::isfinite(out.position.z))
            return refuse(what + ": matrix not finite");
        return true;
    }

    // The nodes the scene draws: they and their descendants must form
    // trees, each node with one parent at most and none its own ancestor.
    bool sceneRoots(std::vector<int>& roots)
    {
        const size_t count = model.nodes.size();
        std::vector<int> parent(count, -1);
        for (size_t i = 0; i < count; ++i)
            for (int child : model.nodes[i].children) {
                if (child < 0 || static_cast<size_t>(child) >= count)
                    return refuse("node " + std::to_string(i) + ": no such child node " + std::to_string(child));
                if (parent[static_cast<size_t>(child)] != -1)
                    return refuse("node " + std::to_string(child) + " has two parents");
                parent[static_cast<size_t>(child)] = static_cast<int>(i);
            }
        // Up every parent chain once: a chain that comes back to a node
        // still being walked is a cycle.
        std::vector<char> state(count, 0); // 0 new, 1 on the current chain, 2 done
        for (size_t i = 0; i < count; ++i) {
            size_t at = i;
            while (state[at] == 0) {
                state[at] = 1;
                if (parent[at] < 0)
                    break;
                at = static_cast<size_t>(parent[at]);
            }
            if (state[at] == 1 && parent[at] >= 0)
                return refuse("node " + std::to_string(at) + " is its own ancestor");
            for (at = i; state[at] == 1; at = static_cast<size_t>(parent[at])) {
                state[at] = 2;
                if (parent[at] < 0)
                    break;
            }
        }

        if (model.defaultScene >= 0 && static_cast<size_t>(model.defaultScene) >= model.scenes.size())
            return refuse("no such scene " + std::to_string(model.defaultScene));
        if (model.scenes.empty()) {
            for (size_t i = 0; i < count; ++i)
                if (parent[i] == -1)
                    roots.push_back(static_cast<int>(i));
            return true;
        }
        const tinygltf::Scene& scene = model.scenes[static_cast<size_t>(std::max(model.defaultScene, 0))];
        std::vector<char> listed(count, 0);
        for (int node : scene.nodes) {
            if (node < 0 || static_cast<size_t>(node) >= count)
                return refuse("scene: no such node " + std::to_string(node));
            if (parent[static_cast<size_t>(node)] != -1 || listed[static_cast<size_t>(node)])
                return refuse("scene: node " + std::to_string(node) + " is placed twice");
            listed[static_cast<size_t>(node)] = 1;
            roots.push_back(node);
        }
        return true;
    }

    bool read(std::vector<std::unique_ptr<Texture>>& images, GltfScene& scene)
    {
        for (const std::string& extension : model.extensionsRequired) {
            bool supported = false;
            for (const char* known : supportedRequiredExtensions)
                supported = supported || extension == known;
            if (!supported)
                return refuse("requires the extension " + extension + ", which this reader lacks");
        }
        std::vector<int> roots;
        if (!sceneRoots(roots))
            return false;

        // Only what the scene reaches is read; each node once, the tree
        // being checked above.
        std::vector<int> nodeNumber(model.nodes.size(), -1);
        std::vector<std::vector<int>> meshParts(model.meshes.size());
        std::vector<char> meshRead(model.meshes.size(), 0);
        // Taken from the back: pushed in reverse, so the file's order stays.
        std::vector<std::pair<int, int>> pending; // (glTF node, depth)
        for (auto root = roots.rbegin(); root != roots.rend(); ++root)
            pending.emplace_back(*root, 1);
        uint64_t instancedBytes = 0;
        while (!pending.empty()) {
            const int index = pending.back().first;
            const int depth = pending.back().second;
            pending.pop_back();
            if (depth > maxNodeDepth)
                return refuse("node tree deeper than " + std::to_string(maxNodeDepth));
            const tinygltf::Node& node = model.nodes[static_cast<size_t>(index)];
            const std::string what = "node " + std::to_string(index);
            nodeNumber[static_cast<size_t>(index)] = static_cast<int>(scene.nodes.size());
            scene.nodes.emplace_back();
            GltfNode out;
            out.name = node.name.empty() ? what : node.name;
            if (!placement(node, what, out))
                return false;
            if (node.mesh >= 0) {
                if (static_cast<size_t>(node.mesh) >= model.meshes.size())
                    return refuse(what + ": no such mesh " + std::to_string(node.mesh));
                const size_t m = static_cast<size_t>(node.mesh);
                if (!meshRead[m]) {
                    meshRead[m] = 1;
                    if (!readMesh(static_cast<int>(m), scene, meshParts[m]))
                        return false;
                }
                out.parts = meshParts[m];
                for (int p : out.parts) {
                    const ModelPart& part = scene.parts[static_cast<size_t>(p)];
                    instancedBytes += part.vertices.size() * sizeof(Vertex) + part.indices.size() * sizeof(int32_t);
                }
                if (!withinDecodeLimit(instancedBytes))
                    return refuse("the meshes the nodes place pass the decode limit");
            }
            scene.nodes[static_cast<size_t>(nodeNumber[static_cast<size_t>(index)])] = std::move(out);
            for (auto child = node.children.rbegin(); child != node.children.rend(); ++child)
                pending.emplace_back(*child, depth + 1);
        }
        for (size_t i = 0; i < model.nodes.size(); ++i) {
            if (nodeNumber[i] < 0)
                continue;
            for (int child : model.nodes[i].children)
                scene.nodes[static_cast<size_t>(nodeNumber[i])].children.push_back(
                    nodeNumber[static_cast<size_t>(child)]);
        }
        for (int root : roots)
            scene.roots.push_back(nodeNumber[static_cast<size_t>(root)]);
        images.resize(model.images.size());
        scene.images = std::move(images);
        return true;
    }

    bool readMesh(int meshIndex, GltfScene& scene, std::vector<int>& parts)
    {
        const tinygltf::Mesh& mesh = model.meshes[static_cast<size_t>(meshIndex)];
        for (size_t i = 0; i < mesh.primitives.size(); ++i) {
            const tinygltf::Primitive& primitive = mesh.primitives[i];
            const std::string what = "mesh " + std::to_string(meshIndex) + " primitive " + std::to_string(i);
            ModelPart part;
            part.name = (mesh.name.empty() ? "mesh " + std::to_string(meshIndex) : mesh.name)
                      + (mesh.primitives.size() > 1 ? "/" + std::to_string(i) : "");
            std::array<int, 3> embedded;
            if (!readPrimitive(primitive, what, part) || !material(primitive.material, part.material, embedded))
                return false;
            if (part.indices.empty())
                continue;
            parts.push_back(static_cast<int>(scene.parts.size()));
            scene.parts.push_back(std::move(part));
            scene.embeddedMaps.push_back(embedded);
        }
        return true;
    }
};

// An embedded image into the map of its slot, with the part's sampler
// state: what Material::load does for a map given by name.
void attachImage(TextureMap& map, int unit, Texture& image, const PartMaterial& material, const std::string& name)
{
    if (map.texture != 0)
        glDeleteTextures(1, &map.texture);
    map.name = name;
    map.unit = unit;
    map.target = GL_TEXTURE_2D;
    map.texture = beginTexture(GL_TEXTURE_2D);
    image.upload(GL_TEXTURE_2D, map.mipmap);
    setLinearFilters(GL_TEXTURE_2D, map.mipmap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(material.wrapS ? material.wrapS : GL_REPEAT));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(material.wrapT ? material.wrapT : GL_REPEAT));
    if (material.minFilter)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(material.minFilter));
    if (material.magFilter)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(material.magFilter));
}

} // namespace

bool readGltf(FileData* file, const std::string& fileName, bool binary, GltfScene& scene)
{
    const unsigned char* bytes = file ? file->getPtr(0) : nullptr;
    if (!bytes) {
        fail(fileName, "empty file");
        return false;
    }
    const size_t length = static_cast<size_t>(file->getLength());
    // The JSON: the whole text, or the GLB's first chunk (tinygltf checks
    // the chunk lengths again and gives the messages).
    const char* json = reinterpret_cast<const char*>(bytes);
    size_t jsonLength = length;
    if (binary) {
        jsonLength = 0;
        if (length >= 20 && loadLE32(bytes + 12) <= length - 20) {
            jsonLength = loadLE32(bytes + 12);
            json += 20;
        }
        // tinygltf measures the binary chunk without its own 8-byte header,
        // so a chunk that claims the rest of the file after that header
        // would be read 8 bytes past the end.
        const uint64_t binaryStart = 20 + uint64_t(jsonLength);
        if (jsonLength > 0 && binaryStart + 8 <= length &&
            binaryStart + 8 + loadLE32(bytes + binaryStart) > std::min<uint64_t>(length, loadLE32(bytes + 8))) {
            fail(fileName, "binary chunk longer than the file");
            return false;
        }
    }
    if (jsonDepth(json, jsonLength) > maxJsonDepth) {
        fail(fileName, "JSON nested deeper than " + std::to_string(maxJsonDepth));
        return false;
    }
    std::string error;
    if (jsonLength > 0 && !imageViewsInside(json, jsonLength, error)) {
        fail(fileName, error);
        return false;
    }

    // What tinygltf would refuse in compressed files is taken out of the
    // JSON first and decoded once it has parsed the rest.
    CompressedGltf compressed;
    std::vector<unsigned char> rewritten;
    if (jsonLength > 0
        && !prepareCompressedGltf(bytes, length, json, jsonLength, binary, compressed, rewritten, error)) {
        fail(fileName, error);
        return false;
    }
    const unsigned char* parsed = rewritten.empty() ? bytes : rewritten.data();
    const size_t parsedLength = rewritten.empty() ? length : rewritten.size();

    FileAccess access{ getPath(fileName) };
    ImageSink sink{ &fileName, {} };
    tinygltf::TinyGLTF loader;
    loader.SetFsCallbacks({ anyFileExists, unchangedPath, readThroughOpenFile, noWrite, &access });
    loader.SetImageLoader(decodeEmbeddedImage, &sink);
    tinygltf::Model model;
    std::string warning;
    bool loaded = false;
    try {
        loaded = binary ? loader.LoadBinaryFromMemory(&model, &error, &warning, parsed,
                                                      static_cast<unsigned>(parsedLength), "")
                        : loader.LoadASCIIFromString(&model, &error, &warning, reinterpret_cast<const char*>(parsed),
                                                     static_cast<unsigned>(parsedLength), "");
    } catch (const std::exception& e) {
        loaded = false;
        error = e.what();
    }
    if (!loaded) {
        fail(fileName, firstLine(error));
        return false;
    }
    if (!decodeCompressedGltf(model, compressed, error)) {
        fail(fileName, error);
        return false;
    }
    Reader reader(model, fileName);
    if (!reader.read(sink.images, scene)) {
        fail(fileName, reader.error);
        return false;
    }
    return true;
}

SceneNode* readGltfModel(FileData* file, const std::string& fileName, bool binary)
{
    GltfScene scene;
    if (!readGltf(file, fileName, binary, scene))
        return nullptr;
    const std::string directory = getPath(fileName);

    // A part placed once is handed over; one placed by several nodes is
    // copied for all but its last use.
    std::vector<int> uses(scene.parts.size(), 0);
    for (const GltfNode& node : scene.nodes)
        for (int p : node.parts)
            ++uses[static_cast<size_t>(p)];

    const bool withContext = hasCurrentGLContext();
    SceneNode* root = new SceneNode(nullptr);
    std::vector<std::pair<int, SceneNode*>> pending;
    for (int r : scene.roots)
        pending.emplace_back(r, root);
    while (!pending.empty()) {
        const GltfNode& node = scene.nodes[static_cast<size_t>(pending.back().first)];
        SceneNode* parent = pending.back().second;
        pending.pop_back();
        SceneNode* built = new SceneNode(nullptr);
        parent->addChild(node.name, built, node.position, node.orientation);
        for (int p : node.parts) {
            ModelPart& source = scene.parts[static_cast<size_t>(p)];
            ModelPart copy;
            ModelPart& part = --uses[static_cast<size_t>(p)] == 0 ? source : (copy = source);
            const std::string partName = part.name;
            const PartMaterial material = part.material;
            Mesh* mesh = finishModelPart(part, directory, fileName);
            if (!mesh) {
                delete root;
                return nullptr;
            }
            // As finishModelPart loads maps only while a context is current,
            // so are embedded images sent; they have no name to load later.
            const std::array<int, 3>& embedded = scene.embeddedMaps[static_cast<size_t>(p)];
            GLint bound = 0;
            if (withContext)
                glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
            for (int slot = 0; slot < 3 && withContext; ++slot) {
                const int image = embedded[static_cast<size_t>(slot)];
                if (image >= 0 && scene.images[static_cast<size_t>(image)])
                    attachImage(mesh->material.maps[slot], slot, *scene.images[static_cast<size_t>(image)],
                                material, fileName + "#image" + std::to_string(image));
            }
            if (withContext)
                glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
            if (node.parts.size() == 1)
                built->setMesh(mesh);
            else
                built->addChild(partName, mesh, vec3(0, 0, 0), mat3(1));
        }
        for (int child : node.children)
            pending.emplace_back(child, built);
    }
    return root;
}
