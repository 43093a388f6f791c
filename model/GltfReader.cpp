#include "model/GltfReader.h"

#include "model/GltfCompression.h"
#include "model/ModelPart.h"
#include "system/Bytes.h"
#include "system/DecodeLimit.h"
#include "system/Message.h"

// tinygltf reads the JSON and the buffers; every file goes through the
// load's file access (the callbacks below) and every image through the
// framework's decoders, so neither its file access nor its stb_image
// decoder is compiled in.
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
#include <map>
#include <type_traits>

namespace demokit::internal {

namespace {

// Deeper JSON than this is refused before tinygltf sees it: it turns
// extras and extensions into values recursively.
const int maxJsonDepth = 64;
// An accessor without a buffer view stands for zeros; small ones are
// allowed whatever the buffers hold, larger ones only as large as the
// buffers, which the file could have filled instead.
const uint64_t zeroAllowance = 64 * 1024;
// Far deeper than any real scene graph.
const int maxNodeDepth = 1000;

// Extensions a file may require that this reader honours: quantization
// asks only for accessors of every component type, which it reads; the
// others it reads in full (compressed geometry is decoded before the
// accessors are read, GltfCompression.h), or (texture transforms, unlit,
// emissive strength, lights) keeps for drawing; Basis Universal textures it
// leaves to their fallback images.
const char* const supportedRequiredExtensions[] = { "KHR_mesh_quantization", "KHR_draco_mesh_compression",
                                                    "EXT_meshopt_compression", "KHR_texture_transform",
                                                    "KHR_materials_unlit", "KHR_materials_emissive_strength",
                                                    "KHR_lights_punctual", "KHR_texture_basisu" };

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


// The first extension the file requires that this reader lacks, or empty.
// Read from the JSON before tinygltf, whose messages about the data such
// an extension replaces would not name it.
std::string unsupportedRequiredExtension(const char* text, size_t length)
{
    const char key[] = "\"extensionsRequired\"";
    if (std::search(text, text + length, key, key + sizeof key - 1) == text + length)
        return std::string();
    const nlohmann::json root = nlohmann::json::parse(text, text + length, nullptr, false);
    if (!root.is_object())
        return std::string();
    const auto required = root.find("extensionsRequired");
    if (required == root.end() || !required->is_array())
        return std::string();
    for (const nlohmann::json& name : *required) {
        if (!name.is_string())
            continue;
        const std::string extension = name.get<std::string>();
        bool supported = false;
        for (const char* known : supportedRequiredExtensions)
            supported = supported || extension == known;
        if (!supported)
            return extension;
    }
    return std::string();
}

// File access for tinygltf: every name is a reference of the model, kept
// inside its folder and read once per load. Existence is answered by the
// read itself, so that a file is fetched once.
bool anyFileExists(const std::string&, void*)
{
    return true;
}

std::string unchangedPath(const std::string& path, void*)
{
    return path;
}

bool readThroughLoad(std::vector<unsigned char>* out, std::string* err, const std::string& name, void* user)
{
    ModelLoad& load = *static_cast<ModelLoad*>(user);
    std::string path;
    if (!load.resolve(name, "buffer", path)) {
        *err = "buffer " + name + " lies outside the model's folder";
        return false;
    }
    FileData* file = load.file(path);
    if (!file) {
        *err = "cannot open " + path;
        return false;
    }
    // Each buffer holds a copy: a file named by many buffers counts each.
    if (!load.count(static_cast<uint64_t>(file->getLength()))) {
        *err = "the buffers pass the decode limit";
        return false;
    }
    const unsigned char* bytes = file->getPtr(0);
    if (bytes)
        out->assign(bytes, bytes + file->getLength());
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
    if (mimeType == "image/ktx2")
        return "ktx2";
    if (mimeType == "image/vnd-ms.dds" || mimeType == "image/vnd.ms-dds")
        return "dds";
    return nullptr;
}

// The bytes of the images the file carries in data: URIs, by image
// number; images in buffer views are read from their view when used.
struct ImageSink {
    std::map<int, std::vector<unsigned char>> dataUris;
};

bool keepEmbeddedImage(tinygltf::Image* image, const int index, std::string*, std::string*, int, int,
                       const unsigned char* bytes, int size, void* user)
{
    if (image->bufferView < 0 && size > 0 && index >= 0)
        static_cast<ImageSink*>(user)->dataUris[index].assign(bytes, bytes + size);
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


double number(const tinygltf::Value& value, const char* key, double fallback)
{
    if (!value.IsObject() || !value.Has(key) || !value.Get(key).IsNumber())
        return fallback;
    return value.Get(key).GetNumberAsDouble();
}

bool vector2(const tinygltf::Value& value, const char* key, vec2& out)
{
    if (!value.IsObject() || !value.Has(key))
        return false;
    const tinygltf::Value& array = value.Get(key);
    if (!array.IsArray() || array.ArrayLen() != 2 || !array.Get(0).IsNumber() || !array.Get(1).IsNumber())
        return false;
    out = vec2(static_cast<float>(array.Get(0).GetNumberAsDouble()), static_cast<float>(array.Get(1).GetNumberAsDouble()));
    return std::isfinite(out.x) && std::isfinite(out.y);
}

bool finite(const std::vector<double>& values)
{
    for (double v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

vec3 vector3(const std::vector<double>& values, const vec3& fallback)
{
    if (values.size() != 3 || !finite(values))
        return fallback;
    return vec3(static_cast<float>(values[0]), static_cast<float>(values[1]), static_cast<float>(values[2]));
}

// A primitive's geometry as the file names it: primitives naming the same
// accessors in the same way (and, with morph targets, under the same
// default weights) make the same mesh.
std::string geometryKey(const tinygltf::Primitive& primitive, const std::vector<double>& weights)
{
    std::string key = std::to_string(primitive.mode) + ":" + std::to_string(primitive.indices);
    for (const auto& attribute : primitive.attributes)
        key += "|" + attribute.first + "=" + std::to_string(attribute.second);
    for (const auto& target : primitive.targets) {
        key += "|t";
        for (const auto& attribute : target)
            key += "," + attribute.first + "=" + std::to_string(attribute.second);
    }
    if (!primitive.targets.empty())
        for (double w : weights)
            key += "|w" + std::to_string(w);
    return key;
}

// An attribute's elements as floats: read where its buffer holds them when
// they are stored as plain floats, else decoded into a list of its own (data
// then points into it, so an attribute is never copied).
struct FloatAttribute {
    FloatAttribute() = default;
    FloatAttribute(const FloatAttribute&) = delete;
    FloatAttribute& operator=(const FloatAttribute&) = delete;

    bool present = false;
    std::vector<float> decoded;
    const unsigned char* data = nullptr;
    size_t stride = 0;
    size_t components = 0;
    size_t count = 0;

    // The first n components of element i (unaligned in the buffer, as a
    // file may place them).
    void get(size_t i, float* out, size_t n) const { std::memcpy(out, data + i * stride, n * sizeof(float)); }
};

// A primitive's geometry read from the buffers, waiting to become a mesh
// once the buffers are let go (so that they and the finished meshes are
// never held at once): its part, and what is per vertex beside the record
// in the part's vertex order, for every primitive of the model that names
// the same accessors.
struct PendingGeometry {
    ModelPart part;
    // hasColors, TEXCOORD_1, joints and weights, morph targets, per part
    // vertex; no mesh yet.
    ModelPrimitive extras;
    // What the load counted for the part and the extras while they wait.
    uint64_t stagedBytes = 0;
    std::vector<std::pair<size_t, size_t>> primitives; // (mesh, primitive) of Model::meshes
};

// The values of a per-vertex list for each mesh vertex, from the part
// vertex it came from.
template <typename T>
std::vector<T> inMeshOrder(const std::vector<T>& values, const std::vector<uint32_t>& source)
{
    std::vector<T> out;
    if (values.empty())
        return out;
    out.resize(source.size());
    for (size_t i = 0; i < source.size(); ++i)
        out[i] = values[source[i]];
    return out;
}

class Reader {
public:
    Reader(const tinygltf::Model& file, ModelLoad& load, const ImageSink& sink)
        : file(file), load(load), model(load.model), sink(sink)
    {
    }

    const tinygltf::Model& file;
    ModelLoad& load;
    Model& model;
    const ImageSink& sink;
    std::string error;
    bool sawPointsOrLines = false;

    bool refuse(const std::string& message)
    {
        error = message;
        return false;
    }

    // The bytes of every buffer the file holds or names.
    uint64_t bufferBytes() const
    {
        uint64_t total = 0;
        for (const tinygltf::Buffer& buffer : file.buffers)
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
        if (viewIndex < 0 || static_cast<size_t>(viewIndex) >= file.bufferViews.size())
            return refuse(what + ": no such buffer view");
        const tinygltf::BufferView& view = file.bufferViews[static_cast<size_t>(viewIndex)];
        if (view.buffer < 0 || static_cast<size_t>(view.buffer) >= file.buffers.size())
            return refuse(what + ": buffer view without a buffer");
        const std::vector<unsigned char>& buffer = file.buffers[static_cast<size_t>(view.buffer)].data;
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

    // The accessor checked and found: its elements inside their buffer view
    // (data null without a view: zeros, within what the file's buffers
    // could have held), its components per element and its count. Sparse
    // substitutions are decode's.
    bool locate(int accessorIndex, const std::string& what, size_t valueSize, Elements& e, size_t& components,
                size_t& count)
    {
        if (accessorIndex < 0 || static_cast<size_t>(accessorIndex) >= file.accessors.size())
            return refuse(what + ": no such accessor");
        const tinygltf::Accessor& accessor = file.accessors[static_cast<size_t>(accessorIndex)];
        const int n = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(accessor.type));
        if (n < 1 || n > 16)
            return refuse(what + ": not a scalar, vector or matrix accessor");
        components = static_cast<size_t>(n);
        count = accessor.count;
        if (count > static_cast<size_t>(INT32_MAX) || !withinDecodeLimit(uint64_t(count) * components * valueSize))
            return refuse(what + ": too many elements");
        // Room for the elements is made once the file is known to hold them:
        // inside their buffer view, or (zeros without a view) within what
        // the file's buffers could have held.
        if (accessor.bufferView >= 0)
            return elements(accessor.bufferView, accessor.byteOffset, count, accessor.componentType, components,
                            accessor.normalized, true, what, e);
        const int size = tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(accessor.componentType));
        if (size <= 0)
            return refuse(what + ": bad component type");
        if (uint64_t(count) * components * static_cast<uint64_t>(size) > bufferBytes() + zeroAllowance)
            return refuse(what + ": more zeros without a buffer view than the file's buffers hold");
        return true;
    }

    // Every element of the accessor, components in order, sparse
    // substitutions applied; values as double, exact for every component
    // type.
    template <typename T>
    bool decode(int accessorIndex, const std::string& what, std::vector<T>& out, size_t& components)
    {
        Elements e;
        size_t count = 0;
        if (!locate(accessorIndex, what, sizeof(T), e, components, count))
            return false;
        const tinygltf::Accessor& accessor = file.accessors[static_cast<size_t>(accessorIndex)];
        out.assign(count * components, T(0));
        // Floats into floats and unsigned integers into unsigned integers,
        // the common cases, are copied as they are stored (little-endian,
        // as every target of the framework is).
        const bool asStored = (std::is_same<T, float>::value && e.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT)
                              || (std::is_same<T, uint32_t>::value
                                  && e.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT);
        if (e.data && asStored)
            for (size_t i = 0; i < count; ++i)
                std::memcpy(&out[i * components], e.data + i * e.stride, components * sizeof(T));
        else if (e.data)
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

    static int attribute(const std::map<std::string, int>& attributes, const char* name)
    {
        const auto found = attributes.find(name);
        return found == attributes.end() ? -2 : found->second;
    }

    bool read()
    {
        std::vector<int> roots;
        if (!sceneRoots(roots))
            return false;
        if (!readSamplers() || !readTextures() || !readMaterials() || !readCameras() || !readLights())
            return false;
        model.nodes.resize(file.nodes.size());
        model.meshes.resize(file.meshes.size());
        for (size_t i = 0; i < file.meshes.size(); ++i) {
            model.meshes[i].name = file.meshes[i].name;
            for (double w : file.meshes[i].weights)
                model.meshes[i].weights.push_back(std::isfinite(w) ? static_cast<float>(w) : 0.0f);
        }
        std::vector<char> meshRead(file.meshes.size(), 0);
        for (size_t i = 0; i < file.nodes.size(); ++i) {
            if (!readNode(static_cast<int>(i)))
                return false;
            const int mesh = file.nodes[i].mesh;
            if (mesh >= 0 && !meshRead[static_cast<size_t>(mesh)]) {
                meshRead[static_cast<size_t>(mesh)] = 1;
                if (!readMesh(mesh))
                    return false;
            }
        }
        for (size_t i = 0; i < file.nodes.size(); ++i)
            for (int child : file.nodes[i].children) {
                model.nodes[i].children.push_back(child);
                model.nodes[static_cast<size_t>(child)].parent = static_cast<int>(i);
            }
        model.roots = roots;
        if (!readSkins() || !readAnimations())
            return false;
        if (!drawsAnything())
            return refuse("the model has no faces");
        return true;
    }

    // Whether a node of the scene draws a primitive.
    bool drawsAnything()
    {
        for (int node : sceneNodes(model.roots))
            if (model.nodes[static_cast<size_t>(node)].mesh >= 0
                && !model.meshes[static_cast<size_t>(model.nodes[static_cast<size_t>(node)].mesh)].primitives.empty())
                return true;
        return false;
    }

    // What read left for after the buffers are let go: the meshes, and the
    // skins of the nodes that draw them.
    bool finish()
    {
        if (!finishGeometries())
            return false;
        if (!drawsAnything())
            return refuse("the model has no faces");
        assignSkins();
        return true;
    }

private:
    // The nodes the scene draws: they and their descendants must form
    // trees, each node with one parent at most and none its own ancestor.
    bool sceneRoots(std::vector<int>& roots)
    {
        const size_t count = file.nodes.size();
        std::vector<int> parent(count, -1);
        for (size_t i = 0; i < count; ++i)
            for (int child : file.nodes[i].children) {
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

        if (file.defaultScene >= 0 && static_cast<size_t>(file.defaultScene) >= file.scenes.size())
            return refuse("no such scene " + std::to_string(file.defaultScene));
        if (file.scenes.empty()) {
            for (size_t i = 0; i < count; ++i)
                if (parent[i] == -1)
                    roots.push_back(static_cast<int>(i));
            return checkDepth(roots);
        }
        const tinygltf::Scene& scene = file.scenes[static_cast<size_t>(std::max(file.defaultScene, 0))];
        std::vector<char> listed(count, 0);
        for (int node : scene.nodes) {
            if (node < 0 || static_cast<size_t>(node) >= count)
                return refuse("scene: no such node " + std::to_string(node));
            if (parent[static_cast<size_t>(node)] != -1 || listed[static_cast<size_t>(node)])
                return refuse("scene: node " + std::to_string(node) + " is placed twice");
            listed[static_cast<size_t>(node)] = 1;
            roots.push_back(node);
        }
        return checkDepth(roots);
    }


    // Every node under the roots, and how deep the deepest lies.
    std::vector<int> sceneNodes(const std::vector<int>& roots) const
    {
        std::vector<int> nodes;
        std::vector<std::pair<int, int>> pending;
        for (auto root = roots.rbegin(); root != roots.rend(); ++root)
            pending.emplace_back(*root, 1);
        while (!pending.empty()) {
            const auto [index, depth] = pending.back();
            pending.pop_back();
            nodes.push_back(index);
            for (auto child = file.nodes[static_cast<size_t>(index)].children.rbegin();
                 child != file.nodes[static_cast<size_t>(index)].children.rend(); ++child)
                pending.emplace_back(*child, depth + 1);
        }
        return nodes;
    }

    bool checkDepth(const std::vector<int>& roots)
    {
        std::vector<std::pair<int, int>> pending;
        for (int root : roots)
            pending.emplace_back(root, 1);
        while (!pending.empty()) {
            const auto [index, depth] = pending.back();
            pending.pop_back();
            if (depth > maxNodeDepth)
                return refuse("node tree deeper than " + std::to_string(maxNodeDepth));
            for (int child : file.nodes[static_cast<size_t>(index)].children)
                pending.emplace_back(child, depth + 1);
        }
        return true;
    }

    bool readNode(int index)
    {
        const tinygltf::Node& node = file.nodes[static_cast<size_t>(index)];
        ModelNode& out = model.nodes[static_cast<size_t>(index)];
        const std::string what = "node " + std::to_string(index);
        out.name = node.name;
        if (!node.matrix.empty()) {
            if (node.matrix.size() != 16 || !finite(node.matrix))
                return refuse(what + ": bad matrix");
            out.hasMatrix = true;
            for (int i = 0; i < 16; ++i)
                out.matrix.m[i / 4][i % 4] = static_cast<float>(node.matrix[static_cast<size_t>(i)]);
        } else {
            if ((!node.translation.empty() && node.translation.size() != 3)
                || (!node.rotation.empty() && node.rotation.size() != 4)
                || (!node.scale.empty() && node.scale.size() != 3) || !finite(node.translation)
                || !finite(node.rotation) || !finite(node.scale))
                return refuse(what + ": bad translation, rotation or scale");
            out.translation = vector3(node.translation, vec3(0, 0, 0));
            out.scale = vector3(node.scale, vec3(1, 1, 1));
            if (!node.rotation.empty()) {
                const double length = std::sqrt(node.rotation[0] * node.rotation[0] + node.rotation[1] * node.rotation[1]
                                                + node.rotation[2] * node.rotation[2]
                                                + node.rotation[3] * node.rotation[3]);
                if (!(length > 0) || !std::isfinite(length))
                    return refuse(what + ": rotation is not a quaternion");
                out.rotation = quat(static_cast<float>(node.rotation[0] / length), static_cast<float>(node.rotation[1] / length),
                                    static_cast<float>(node.rotation[2] / length), static_cast<float>(node.rotation[3] / length));
            }
        }
        if (node.mesh >= 0 && static_cast<size_t>(node.mesh) >= file.meshes.size())
            return refuse(what + ": no such mesh " + std::to_string(node.mesh));
        out.mesh = node.mesh;
        if (node.camera >= 0 && static_cast<size_t>(node.camera) < model.cameras.size())
            out.camera = node.camera;
        else if (node.camera >= 0)
            load.warning("warning: %s names no such camera %d; it carries none", what.c_str(), node.camera);
        for (double w : node.weights)
            out.weights.push_back(std::isfinite(w) ? static_cast<float>(w) : 0.0f);
        const auto light = node.extensions.find("KHR_lights_punctual");
        if (light != node.extensions.end()) {
            const double number = demokit::internal::number(light->second, "light", -1);
            if (number >= 0 && number < static_cast<double>(model.lights.size()))
                out.light = static_cast<int>(number);
            else
                load.warning("warning: %s names no such light; it carries none", what.c_str());
        }
        return true;
    }

    bool readMesh(int meshIndex)
    {
        const tinygltf::Mesh& mesh = file.meshes[static_cast<size_t>(meshIndex)];
        for (size_t i = 0; i < mesh.primitives.size(); ++i) {
            const std::string what = "mesh " + std::to_string(meshIndex) + " primitive " + std::to_string(i);
            const std::string name = (mesh.name.empty() ? "mesh " + std::to_string(meshIndex) : mesh.name)
                                   + (mesh.primitives.size() > 1 ? "/" + std::to_string(i) : "");
            if (!readPrimitive(meshIndex, mesh.primitives[i], what, name))
                return false;
        }
        return true;
    }

    // The primitive into its mesh's list, its geometry read once for every
    // primitive naming the same accessors (the mesh is made later, by
    // finishGeometries). A primitive that draws nothing is left out with a
    // note.
    bool readPrimitive(int meshIndex, const tinygltf::Primitive& primitive, const std::string& what, const std::string& name)
    {
        if (primitive.material >= 0 && static_cast<size_t>(primitive.material) >= model.materials.size())
            return refuse("no such material " + std::to_string(primitive.material));
        const std::vector<double>& weights = file.meshes[static_cast<size_t>(meshIndex)].weights;
        const std::string key = geometryKey(primitive, weights);
        auto known = geometries.find(key);
        if (known == geometries.end()) {
            PendingGeometry geometry;
            bool drawn = false;
            if (!readGeometry(primitive, weights, what, name, geometry, drawn))
                return false;
            known = geometries.emplace(key, drawn ? static_cast<int>(pending.size()) : -1).first;
            if (drawn)
                pending.push_back(std::move(geometry));
        }
        if (known->second < 0)
            return true; // left out the first time, with its note
        ModelPrimitive out;
        out.material = primitive.material;
        std::vector<ModelPrimitive>& primitives = model.meshes[static_cast<size_t>(meshIndex)].primitives;
        pending[static_cast<size_t>(known->second)].primitives.emplace_back(static_cast<size_t>(meshIndex),
                                                                            primitives.size());
        primitives.push_back(std::move(out));
        return true;
    }

    static uint64_t extraBytes(const ModelPrimitive& p)
    {
        uint64_t bytes = p.texCoords1.size() * sizeof(vec2);
        for (int k = 0; k < 2; ++k)
            bytes += p.joints[k].size() * sizeof(p.joints[k][0]) + p.weights[k].size() * sizeof(vec4);
        for (const MorphTarget& t : p.targets)
            bytes += (t.positions.size() + t.normals.size() + t.tangents.size()) * sizeof(vec3);
        return bytes;
    }

    // An attribute's floats, where its buffer holds them when inPlace
    // allows it and they are stored as plain floats, else decoded; with
    // decode's checks and messages, and the element type checked.
    bool attributeFloats(int accessorIndex, const std::string& what, size_t minComponents, size_t maxComponents,
                         bool inPlace, FloatAttribute& out)
    {
        const tinygltf::Accessor* accessor = accessorIndex >= 0 && static_cast<size_t>(accessorIndex) < file.accessors.size()
                                           ? &file.accessors[static_cast<size_t>(accessorIndex)]
                                           : nullptr;
        inPlace = inPlace && accessor && accessor->componentType == TINYGLTF_COMPONENT_TYPE_FLOAT
                  && !accessor->sparse.isSparse && accessor->bufferView >= 0;
        if (inPlace) {
            Elements e;
            if (!locate(accessorIndex, what, sizeof(float), e, out.components, out.count))
                return false;
            out.data = e.data;
            out.stride = e.stride;
        } else {
            if (!decode(accessorIndex, what, out.decoded, out.components))
                return false;
            out.count = out.decoded.size() / out.components;
            out.data = reinterpret_cast<const unsigned char*>(out.decoded.data());
            out.stride = out.components * sizeof(float);
        }
        if (out.components < minComponents || out.components > maxComponents)
            return refuse(what + ": wrong element type");
        out.present = true;
        return true;
    }

    // A per-vertex attribute beside the positions: as many as they are.
    bool vertexAttribute(int accessorIndex, const std::string& what, size_t vertices, size_t minComponents,
                         size_t maxComponents, bool inPlace, FloatAttribute& out)
    {
        if (!attributeFloats(accessorIndex, what, minComponents, maxComponents, inPlace, out))
            return false;
        if (out.count != vertices)
            return refuse(what + ": count differs from the positions'");
        return true;
    }

    // The primitive's geometry into geometry: its triangles straight from
    // the indices, then the records of the vertices they use (in the order
    // first used, or the file's when they use all) straight from the
    // attributes, and the rest per vertex beside them; all of it counted
    // until finishGeometries makes it a mesh. drawn false: the primitive
    // draws nothing and is left out with a note.
    bool readGeometry(const tinygltf::Primitive& primitive, const std::vector<double>& meshWeights,
                      const std::string& what, const std::string& name, PendingGeometry& geometry, bool& drawn)
    {
        drawn = false;
        const std::map<std::string, int>& attributes = primitive.attributes;
        const int positions = attribute(attributes, "POSITION");
        if (positions == -2) {
            // Nothing to place: glTF has such a primitive left undrawn.
            load.warning("warning: %s has no positions; skipped", what.c_str());
            return true;
        }
        const int mode = primitive.mode;
        if (mode == TINYGLTF_MODE_POINTS || mode == TINYGLTF_MODE_LINE || mode == TINYGLTF_MODE_LINE_LOOP
            || mode == TINYGLTF_MODE_LINE_STRIP) {
            load.warning("warning: %s draws points or lines; skipped", what.c_str());
            sawPointsOrLines = true;
            return true;
        }
        if (mode != TINYGLTF_MODE_TRIANGLES && mode != TINYGLTF_MODE_TRIANGLE_STRIP && mode != TINYGLTF_MODE_TRIANGLE_FAN)
            return refuse(what + ": unknown mode " + std::to_string(mode));
        // The default weights of morph targets move positions, normals and
        // tangents, which are then decoded to be moved.
        bool morphed = false;
        for (size_t t = 0; t < primitive.targets.size() && t < meshWeights.size(); ++t) {
            const float w = static_cast<float>(meshWeights[t]);
            morphed = morphed || (w != 0 && std::isfinite(w));
        }
        FloatAttribute pos;
        if (!attributeFloats(positions, what + " POSITION", 1, 16, !morphed, pos))
            return false;
        if (pos.components != 3)
            return refuse(what + " POSITION: not 3-component vectors");
        const size_t count = pos.count;

        FloatAttribute normals, tangents, tex, tex1, colors, joints[2], jointWeights[2];
        const int normalIndex = attribute(attributes, "NORMAL");
        const int tangentIndex = attribute(attributes, "TANGENT");
        if (normalIndex != -2 && !vertexAttribute(normalIndex, what + " NORMAL", count, 3, 3, !morphed, normals))
            return false;
        // Tangents without normals mean nothing; glTF has them ignored.
        if (normalIndex != -2 && tangentIndex != -2
            && !vertexAttribute(tangentIndex, what + " TANGENT", count, 4, 4, !morphed, tangents))
            return false;
        const int texIndex = attribute(attributes, "TEXCOORD_0");
        if (texIndex != -2 && !vertexAttribute(texIndex, what + " TEXCOORD_0", count, 2, 2, true, tex))
            return false;
        const int tex1Index = attribute(attributes, "TEXCOORD_1");
        if (tex1Index != -2 && !vertexAttribute(tex1Index, what + " TEXCOORD_1", count, 2, 2, true, tex1))
            return false;
        const int colorIndex = attribute(attributes, "COLOR_0");
        if (colorIndex != -2 && !vertexAttribute(colorIndex, what + " COLOR_0", count, 3, 4, true, colors))
            return false;
        for (int set = 0; set < 2; ++set) {
            const std::string j = "JOINTS_" + std::to_string(set), w = "WEIGHTS_" + std::to_string(set);
            const int ji = attribute(attributes, j.c_str()), wi = attribute(attributes, w.c_str());
            if (ji == -2 || wi == -2)
                continue;
            if (!vertexAttribute(ji, what + " " + j, count, 4, 4, true, joints[set])
                || !vertexAttribute(wi, what + " " + w, count, 4, 4, true, jointWeights[set]))
                return false;
        }

        // Morph targets: what each moves, and the static shape under the
        // mesh's default weights.
        std::vector<std::array<FloatAttribute, 3>> targets(primitive.targets.size());
        const char* const targetNames[3] = { "POSITION", "NORMAL", "TANGENT" };
        for (size_t t = 0; t < primitive.targets.size(); ++t)
            for (int a = 0; a < 3; ++a) {
                const int index = attribute(primitive.targets[t], targetNames[a]);
                if (index != -2
                    && !vertexAttribute(index, what + " target " + std::to_string(t) + " " + targetNames[a], count, 3,
                                        3, true, targets[t][static_cast<size_t>(a)]))
                    return false;
            }
        for (size_t t = 0; t < targets.size() && t < meshWeights.size(); ++t) {
            const float w = static_cast<float>(meshWeights[t]);
            if (w == 0 || !std::isfinite(w))
                continue;
            std::vector<float>* moved[3] = { &pos.decoded, &normals.decoded, &tangents.decoded };
            for (int a = 0; a < 3; ++a) {
                const FloatAttribute& delta = targets[t][static_cast<size_t>(a)];
                std::vector<float>& values = *moved[a];
                if (!delta.present || values.empty())
                    continue;
                const size_t stride = a == 2 ? 4 : 3;
                for (size_t v = 0; v < count; ++v) {
                    float d[3];
                    delta.get(v, d, 3);
                    for (size_t c = 0; c < 3; ++c)
                        values[v * stride + c] += w * d[c];
                }
            }
        }

        // The triangles, in the file's vertex numbers.
        std::vector<unsigned char> finitePosition(count, 1);
        size_t notFinite = 0;
        for (size_t i = 0; i < count; ++i) {
            float p[3];
            pos.get(i, p, 3);
            if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
                finitePosition[i] = 0;
                ++notFinite;
            }
        }
        ModelPart& part = geometry.part;
        if (!readTriangles(primitive, mode, count, finitePosition, what, part))
            return false;
        if (notFinite > 0)
            load.warning("warning: %s: %s vertices with a position not finite; the triangles using them are left out",
                         what.c_str(), std::to_string(notFinite).c_str());
        if (part.indices.empty()) {
            load.warning("warning: %s draws no triangle; skipped", what.c_str());
            return true;
        }
        std::vector<unsigned char>().swap(finitePosition);

        // Only the vertices the triangles use: primitives that share one
        // vertex list with indices of their own each hold their part.
        std::vector<uint32_t> order;
        keepUsedVertices(part.indices, count, order);
        const size_t vertices = order.empty() ? count : order.size();
        const auto element = [&order](size_t k) { return order.empty() ? k : static_cast<size_t>(order[k]); };

        // Room for what waits, counted before it is made.
        ModelPrimitive& extras = geometry.extras;
        uint64_t extraSize = tex1.present ? vertices * sizeof(vec2) : 0;
        for (int set = 0; set < 2; ++set)
            if (joints[set].present)
                extraSize += vertices * (sizeof(extras.joints[set][0]) + sizeof(vec4));
        for (const auto& target : targets)
            for (const FloatAttribute& a : target)
                extraSize += a.present ? vertices * sizeof(vec3) : 0;
        geometry.stagedBytes =
            uint64_t(vertices) * sizeof(Vertex) + uint64_t(part.indices.size()) * sizeof(int32_t) + extraSize;
        if (!load.count(geometry.stagedBytes))
            return refuse("");

        // The records, each field written once.
        part.name = name;
        part.vertices.reset(new Vertex[vertices]);
        part.numVertices = vertices;
        if (normals.present)
            part.normalNamed.assign(vertices, 1);
        part.hasTangents = tangents.present;
        for (size_t k = 0; k < vertices; ++k) {
            const size_t i = element(k);
            Vertex& v = part.vertices[k];
            float p[3];
            pos.get(i, p, 3);
            v.pos = vec4(p[0], p[1], p[2], 1);
            v.n = vec3(0, 0, 0);
            if (normals.present) {
                float c[3];
                normals.get(i, c, 3);
                v.n = vec3(c[0], c[1], c[2]);
            }
            if (tangents.present) {
                // glTF's bitangent is cross(normal, tangent) times w; with v
                // turned to run up the image (below) it points along +v, the
                // framework's b.
                float t[4];
                tangents.get(i, t, 4);
                v.t = vec3(t[0], t[1], t[2]);
                v.b = (v.n ^ v.t) * (t[3] < 0 ? -1.0f : 1.0f);
            } else {
                v.t = vec3(0, 0, 0);
                v.b = vec3(0, 0, 0);
            }
            // glTF's texture origin is the image's top-left corner; the
            // framework's images are sampled bottom row first.
            v.tex = vec2(0, 0);
            if (tex.present) {
                float uv[2];
                tex.get(i, uv, 2);
                v.tex = vec2(uv[0], 1.0f - uv[1]);
            }
            v.color = vec4(1, 1, 1, 1);
            if (colors.present) {
                float c[4] = { 1, 1, 1, 1 };
                colors.get(i, c, colors.components);
                v.color = vec4(c[0], c[1], c[2], c[3]);
            }
        }
        extras.hasColors = colors.present;

        // What is per vertex beside the record, in the part's order.
        if (tex1.present) {
            extras.texCoords1.resize(vertices);
            for (size_t k = 0; k < vertices; ++k) {
                float uv[2];
                tex1.get(element(k), uv, 2);
                extras.texCoords1[k] = vec2(uv[0], 1.0f - uv[1]);
            }
        }
        for (int set = 0; set < 2; ++set) {
            if (!joints[set].present)
                continue;
            extras.joints[set].resize(vertices);
            extras.weights[set].resize(vertices);
            for (size_t k = 0; k < vertices; ++k) {
                float j[4], w[4];
                joints[set].get(element(k), j, 4);
                jointWeights[set].get(element(k), w, 4);
                for (size_t c = 0; c < 4; ++c)
                    extras.joints[set][k][c] = j[c] >= 0 && j[c] <= 65535 ? static_cast<uint16_t>(j[c]) : 0;
                extras.weights[set][k] = vec4(w[0], w[1], w[2], w[3]);
            }
        }
        extras.targets.resize(targets.size());
        for (size_t t = 0; t < targets.size(); ++t) {
            std::vector<vec3>* into[3] = { &extras.targets[t].positions, &extras.targets[t].normals,
                                           &extras.targets[t].tangents };
            for (int a = 0; a < 3; ++a) {
                const FloatAttribute& delta = targets[t][static_cast<size_t>(a)];
                if (!delta.present || delta.count == 0)
                    continue;
                into[a]->resize(vertices);
                for (size_t k = 0; k < vertices; ++k) {
                    float d[3];
                    delta.get(element(k), d, 3);
                    (*into[a])[k] = vec3(d[0], d[1], d[2]);
                }
            }
        }
        drawn = true;
        return true;
    }

    // The primitive's triangles into the part, read where the index
    // accessor lies (decoded first only when it is sparse or has no view),
    // every index checked against the vertices before any is used.
    bool readTriangles(const tinygltf::Primitive& primitive, int mode, size_t vertices,
                       const std::vector<unsigned char>& finitePosition, const std::string& what, ModelPart& part)
    {
        if (primitive.indices < 0)
            return triangles(mode, vertices, [](size_t i) { return static_cast<uint32_t>(i); }, vertices, finitePosition,
                             what, part);
        if (static_cast<size_t>(primitive.indices) >= file.accessors.size())
            return refuse(what + ": no such index accessor");
        const tinygltf::Accessor& accessor = file.accessors[static_cast<size_t>(primitive.indices)];
        if (accessor.type != TINYGLTF_TYPE_SCALAR || accessor.normalized
            || (accessor.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE
                && accessor.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT
                && accessor.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT))
            return refuse(what + ": indices not unsigned integers");
        size_t components = 0, count = 0;
        if (accessor.sparse.isSparse || accessor.bufferView < 0) {
            std::vector<uint32_t> indices;
            if (!decode(primitive.indices, what + " indices", indices, components))
                return false;
            return triangles(mode, indices.size(), [&](size_t i) { return indices[i]; }, vertices, finitePosition,
                             what, part);
        }
        Elements e;
        if (!locate(primitive.indices, what + " indices", sizeof(uint32_t), e, components, count))
            return false;
        const unsigned char* data = e.data;
        const size_t stride = e.stride;
        switch (e.componentType) {
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
            return triangles(mode, count, [=](size_t i) { return uint32_t(data[i * stride]); }, vertices,
                             finitePosition, what, part);
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
            return triangles(mode, count, [=](size_t i) { return uint32_t(loadLE16(data + i * stride)); }, vertices,
                             finitePosition, what, part);
        default:
            return triangles(mode, count, [=](size_t i) { return loadLE32(data + i * stride); }, vertices,
                             finitePosition, what, part);
        }
    }

    // Every one of the n indices checked, then the triangles in glTF's order
    // for each mode; triangles that repeat a vertex (strips use them to
    // restart) or touch a position that is not finite are dropped.
    template <typename Index>
    bool triangles(int mode, size_t n, Index v, size_t vertices, const std::vector<unsigned char>& finitePosition,
                   const std::string& what, ModelPart& part)
    {
        for (size_t i = 0; i < n; ++i)
            if (v(i) >= vertices)
                return refuse(what + ": index " + std::to_string(v(i)) + " past the " + std::to_string(vertices)
                              + " vertices");
        std::vector<int32_t>& out = part.indices;
        auto add = [&](uint32_t a, uint32_t b, uint32_t c) {
            if (a == b || b == c || a == c || !finitePosition[a] || !finitePosition[b] || !finitePosition[c])
                return;
            out.push_back(static_cast<int32_t>(a));
            out.push_back(static_cast<int32_t>(b));
            out.push_back(static_cast<int32_t>(c));
        };
        if (mode == TINYGLTF_MODE_TRIANGLES) {
            out.reserve(n / 3 * 3);
            for (size_t i = 0; i + 2 < n; i += 3)
                add(v(i), v(i + 1), v(i + 2));
        } else if (mode == TINYGLTF_MODE_TRIANGLE_STRIP) {
            for (size_t i = 0; i + 2 < n; ++i)
                add(v(i), v(i + 1 + i % 2), v(i + 2 - i % 2));
        } else {
            for (size_t i = 0; i + 2 < n; ++i)
                add(v(i + 1), v(i + 2), v(0));
        }
        return true;
    }

    // The meshes of the geometries read, now that the buffers are gone, and
    // what the primitives naming each keep beside it, in the mesh's vertex
    // order: the first primitive's own, copied for the others. What waited
    // is counted as the mesh and extras it became instead.
    bool finishGeometries()
    {
        std::vector<uint32_t> source;
        for (PendingGeometry& g : pending) {
            load.uncount(g.stagedBytes);
            const std::string name = g.part.name;
            std::shared_ptr<Mesh> mesh = finishModelPart(g.part, load, source);
            if (!mesh && load.hasFailed())
                return refuse("");
            if (!mesh) {
                load.warning("warning: part \"%s\" has no face with an area; it is left out", name.c_str());
                g = PendingGeometry();
                continue;
            }
            const ModelPrimitive& staged = g.extras;
            if (staged.hasColors)
                mesh->addArrayBinding(componentColor, targetColorArray);
            ModelPrimitive& out = primitiveAt(g.primitives[0]);
            out.mesh = mesh;
            out.hasColors = staged.hasColors;
            out.texCoords1 = inMeshOrder(staged.texCoords1, source);
            for (int set = 0; set < 2; ++set) {
                out.joints[set] = inMeshOrder(staged.joints[set], source);
                out.weights[set] = inMeshOrder(staged.weights[set], source);
            }
            out.targets.resize(staged.targets.size());
            for (size_t t = 0; t < staged.targets.size(); ++t) {
                out.targets[t].positions = inMeshOrder(staged.targets[t].positions, source);
                out.targets[t].normals = inMeshOrder(staged.targets[t].normals, source);
                out.targets[t].tangents = inMeshOrder(staged.targets[t].tangents, source);
            }
            g.extras = ModelPrimitive();
            if (!load.count(extraBytes(out)))
                return refuse("");
            for (size_t k = 1; k < g.primitives.size(); ++k) {
                ModelPrimitive& copy = primitiveAt(g.primitives[k]);
                const ModelPrimitive& first = primitiveAt(g.primitives[0]);
                copy.mesh = mesh;
                copy.hasColors = first.hasColors;
                copy.texCoords1 = first.texCoords1;
                for (int set = 0; set < 2; ++set) {
                    copy.joints[set] = first.joints[set];
                    copy.weights[set] = first.weights[set];
                }
                copy.targets = first.targets;
                if (!load.count(extraBytes(copy)))
                    return refuse("");
            }
            g = PendingGeometry();
        }
        pending.clear();
        // The primitives of parts left out above.
        for (ModelMesh& mesh : model.meshes)
            mesh.primitives.erase(std::remove_if(mesh.primitives.begin(), mesh.primitives.end(),
                                                 [](const ModelPrimitive& p) { return !p.mesh; }),
                                  mesh.primitives.end());
        return true;
    }

    ModelPrimitive& primitiveAt(const std::pair<size_t, size_t>& at)
    {
        return model.meshes[at.first].primitives[at.second];
    }

    static GLenum wrapMode(int mode)
    {
        switch (mode) {
        case TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE:
        case TINYGLTF_TEXTURE_WRAP_MIRRORED_REPEAT: return static_cast<GLenum>(mode);
        default: return GL_REPEAT;
        }
    }

    static GLenum filterMode(int mode, bool minification, GLenum fallback)
    {
        switch (mode) {
        case TINYGLTF_TEXTURE_FILTER_NEAREST:
        case TINYGLTF_TEXTURE_FILTER_LINEAR: return static_cast<GLenum>(mode);
        case TINYGLTF_TEXTURE_FILTER_NEAREST_MIPMAP_NEAREST:
        case TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_NEAREST:
        case TINYGLTF_TEXTURE_FILTER_NEAREST_MIPMAP_LINEAR:
        case TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR: return minification ? static_cast<GLenum>(mode) : fallback;
        default: return fallback;
        }
    }

    bool readSamplers()
    {
        for (const tinygltf::Sampler& s : file.samplers) {
            ModelSampler out;
            out.wrapS = wrapMode(s.wrapS);
            out.wrapT = wrapMode(s.wrapT);
            out.magFilter = filterMode(s.magFilter, false, out.magFilter);
            out.minFilter = filterMode(s.minFilter, true, out.minFilter);
            model.samplers.push_back(out);
        }
        return true;
    }

    // The model's image of the file's image, decoded once per source.
    int image(int index)
    {
        const tinygltf::Image& image = file.images[static_cast<size_t>(index)];
        const std::string name = "image " + std::to_string(index);
        if (image.bufferView >= 0) {
            // Checked against its buffer before tinygltf read it.
            const tinygltf::BufferView& view = file.bufferViews[static_cast<size_t>(image.bufferView)];
            const tinygltf::Buffer& buffer = file.buffers[static_cast<size_t>(view.buffer)];
            if (view.byteOffset > buffer.data.size() || view.byteLength > buffer.data.size() - view.byteOffset)
                return -1;
            return load.embeddedImage("view " + std::to_string(image.bufferView), name, buffer.data.data() + view.byteOffset,
                                      view.byteLength, extensionOf(image.mimeType));
        }
        const auto data = sink.dataUris.find(index);
        if (data != sink.dataUris.end())
            return load.embeddedImage(std::string(data->second.begin(), data->second.end()), name, data->second.data(),
                                      data->second.size(), extensionOf(image.mimeType));
        if (image.uri.empty())
            return -1;
        std::string path;
        if (!load.resolve(tinygltf::dlib::urldecode(image.uri), "image", path))
            return -1;
        return load.imageFile(path);
    }

    bool readTextures()
    {
        std::map<int, int> images;
        for (size_t i = 0; i < file.textures.size(); ++i) {
            const tinygltf::Texture& t = file.textures[i];
            ModelTexture out;
            if (t.sampler >= 0) {
                if (static_cast<size_t>(t.sampler) >= model.samplers.size())
                    return refuse("texture " + std::to_string(i) + ": no such sampler");
                out.sampler = t.sampler;
            }
            const bool basis = t.extensions.count("KHR_texture_basisu") > 0;
            if (t.source >= 0) {
                if (static_cast<size_t>(t.source) >= file.images.size())
                    return refuse("texture " + std::to_string(i) + ": no such image");
                const auto found = images.find(t.source);
                out.image = found != images.end() ? found->second : (images[t.source] = image(t.source));
                if (load.hasFailed())
                    return refuse("");
            } else if (basis) {
                load.warning("warning: texture %s has only a KHR_texture_basisu image, which the reader cannot "
                             "transcode; its maps are left out", std::to_string(i).c_str());
            }
            model.textures.push_back(out);
        }
        return true;
    }

    // A material slot from its texture reference: the texture, the set of
    // texture coordinates and KHR_texture_transform.
    bool map(int index, int texCoord, const tinygltf::ExtensionMap& extensions, const std::string& what, MaterialMap& out)
    {
        if (index < 0)
            return true;
        if (static_cast<size_t>(index) >= model.textures.size())
            return refuse(what + ": no such texture");
        if (model.textures[static_cast<size_t>(index)].image < 0)
            return true;
        out.texture = index;
        out.texCoord = texCoord == 1 ? 1 : 0;
        const auto transform = extensions.find("KHR_texture_transform");
        if (transform != extensions.end() && transform->second.IsObject()) {
            const tinygltf::Value& t = transform->second;
            out.hasTransform = true;
            vector2(t, "offset", out.transform.offset);
            vector2(t, "scale", out.transform.scale);
            const double rotation = number(t, "rotation", 0);
            out.transform.rotation = std::isfinite(rotation) ? static_cast<float>(rotation) : 0.0f;
            const double set = number(t, "texCoord", -1);
            if (set == 0 || set == 1)
                out.texCoord = static_cast<int>(set);
        }
        return true;
    }

    bool readMaterials()
    {
        for (size_t i = 0; i < file.materials.size(); ++i) {
            const tinygltf::Material& m = file.materials[i];
            const std::string what = "material " + std::to_string(i);
            ModelMaterial out;
            out.name = m.name;
            const tinygltf::PbrMetallicRoughness& pbr = m.pbrMetallicRoughness;
            if (pbr.baseColorFactor.size() == 4 && finite(pbr.baseColorFactor))
                out.baseColorFactor = vec4(static_cast<float>(pbr.baseColorFactor[0]), static_cast<float>(pbr.baseColorFactor[1]),
                                           static_cast<float>(pbr.baseColorFactor[2]), static_cast<float>(pbr.baseColorFactor[3]));
            if (std::isfinite(pbr.metallicFactor))
                out.metallicFactor = static_cast<float>(pbr.metallicFactor);
            if (std::isfinite(pbr.roughnessFactor))
                out.roughnessFactor = static_cast<float>(pbr.roughnessFactor);
            out.emissiveFactor = vector3(m.emissiveFactor, vec3(0, 0, 0));
            if (!map(pbr.baseColorTexture.index, pbr.baseColorTexture.texCoord, pbr.baseColorTexture.extensions, what,
                     out.baseColorMap)
                || !map(pbr.metallicRoughnessTexture.index, pbr.metallicRoughnessTexture.texCoord,
                        pbr.metallicRoughnessTexture.extensions, what, out.metallicRoughnessMap)
                || !map(m.normalTexture.index, m.normalTexture.texCoord, m.normalTexture.extensions, what, out.normalMap)
                || !map(m.occlusionTexture.index, m.occlusionTexture.texCoord, m.occlusionTexture.extensions, what,
                        out.occlusionMap)
                || !map(m.emissiveTexture.index, m.emissiveTexture.texCoord, m.emissiveTexture.extensions, what,
                        out.emissiveMap))
                return false;
            if (std::isfinite(m.normalTexture.scale))
                out.normalMap.scale = static_cast<float>(m.normalTexture.scale);
            if (std::isfinite(m.occlusionTexture.strength))
                out.occlusionMap.scale = static_cast<float>(m.occlusionTexture.strength);
            out.alphaMode = m.alphaMode == "MASK" ? AlphaMode::mask : m.alphaMode == "BLEND" ? AlphaMode::blend : AlphaMode::opaque;
            if (std::isfinite(m.alphaCutoff))
                out.alphaCutoff = static_cast<float>(m.alphaCutoff);
            out.doubleSided = m.doubleSided;
            out.unlit = m.extensions.count("KHR_materials_unlit") > 0;
            const auto strength = m.extensions.find("KHR_materials_emissive_strength");
            if (strength != m.extensions.end()) {
                const double value = number(strength->second, "emissiveStrength", 1);
                if (std::isfinite(value) && value >= 0)
                    out.emissiveStrength = static_cast<float>(value);
            }
            model.materials.push_back(std::move(out));
        }
        return true;
    }

    bool readCameras()
    {
        for (const tinygltf::Camera& c : file.cameras) {
            ModelCamera out;
            out.name = c.name;
            const auto positive = [](double v, float fallback) {
                return std::isfinite(v) && v > 0 ? static_cast<float>(v) : fallback;
            };
            if (c.type == "orthographic") {
                out.type = ModelCamera::Type::orthographic;
                out.xmag = positive(std::fabs(c.orthographic.xmag), 1);
                out.ymag = positive(std::fabs(c.orthographic.ymag), 1);
                out.znear = std::isfinite(c.orthographic.znear) && c.orthographic.znear >= 0
                              ? static_cast<float>(c.orthographic.znear) : 0.0f;
                out.zfar = positive(c.orthographic.zfar, out.znear + 1);
            } else {
                out.yfov = positive(c.perspective.yfov, out.yfov);
                out.aspectRatio = positive(c.perspective.aspectRatio, 0);
                out.znear = positive(c.perspective.znear, out.znear);
                out.zfar = positive(c.perspective.zfar, 0);
            }
            model.cameras.push_back(out);
        }
        return true;
    }

    bool readLights()
    {
        for (const tinygltf::Light& l : file.lights) {
            ModelLight out;
            out.name = l.name;
            out.type = l.type == "directional" ? ModelLight::Type::directional
                     : l.type == "spot"        ? ModelLight::Type::spot
                                               : ModelLight::Type::point;
            out.color = vector3(l.color, vec3(1, 1, 1));
            if (std::isfinite(l.intensity))
                out.intensity = static_cast<float>(l.intensity);
            if (std::isfinite(l.range) && l.range > 0)
                out.range = static_cast<float>(l.range);
            if (std::isfinite(l.spot.innerConeAngle))
                out.innerConeAngle = static_cast<float>(l.spot.innerConeAngle);
            if (std::isfinite(l.spot.outerConeAngle))
                out.outerConeAngle = static_cast<float>(l.spot.outerConeAngle);
            model.lights.push_back(out);
        }
        return true;
    }

    bool readSkins()
    {
        for (size_t i = 0; i < file.skins.size(); ++i) {
            const tinygltf::Skin& s = file.skins[i];
            const std::string what = "skin " + std::to_string(i);
            ModelSkin out;
            out.name = s.name;
            bool sound = true;
            for (int joint : s.joints)
                sound = sound && joint >= 0 && static_cast<size_t>(joint) < model.nodes.size();
            if (s.skeleton >= 0 && static_cast<size_t>(s.skeleton) < model.nodes.size())
                out.skeleton = s.skeleton;
            if (sound) {
                out.joints = s.joints;
                out.inverseBindMatrices.assign(out.joints.size(), mat4::identity());
                if (s.inverseBindMatrices >= 0) {
                    std::vector<float> values;
                    size_t n = 0;
                    std::string saved = error;
                    if (!decode(s.inverseBindMatrices, what + " inverseBindMatrices", values, n) || n != 16
                        || values.size() < 16 * out.joints.size()) {
                        error = saved;
                        sound = false;
                    } else {
                        for (size_t j = 0; j < out.joints.size(); ++j)
                            for (int k = 0; k < 16; ++k)
                                out.inverseBindMatrices[j].m[k / 4][k % 4] = values[16 * j + static_cast<size_t>(k)];
                    }
                }
            }
            if (!sound) {
                load.warning("warning: %s names joints or matrices the file lacks; it is left without joints", what.c_str());
                out.joints.clear();
                out.inverseBindMatrices.clear();
            }
            if (!load.count(out.inverseBindMatrices.size() * sizeof(mat4) + out.joints.size() * sizeof(int)))
                return refuse("");
            model.skins.push_back(std::move(out));
        }
        return true;
    }

    // The nodes' skins, once their meshes hold the joints they move.
    void assignSkins()
    {
        for (size_t i = 0; i < file.nodes.size(); ++i) {
            const int skin = file.nodes[i].skin;
            if (skin >= 0 && static_cast<size_t>(skin) < model.skins.size()) {
                model.nodes[i].skin = skin;
                keepJointsInRange(model.nodes[i].mesh, model.skins[static_cast<size_t>(skin)].joints.size());
            }
            else if (skin >= 0)
                load.warning("warning: node %s names no such skin %d; it is drawn unskinned", std::to_string(i).c_str(), skin);
        }
    }

    // A skinned mesh's joint numbers index its skin's joints: an influence
    // of a joint the skin lacks, or of a weight that is not finite, counts
    // for nothing (joint 0, weight 0), with a warning.
    void keepJointsInRange(int meshIndex, size_t joints)
    {
        if (meshIndex < 0)
            return;
        size_t mended = 0;
        for (ModelPrimitive& primitive : model.meshes[static_cast<size_t>(meshIndex)].primitives)
            for (int set = 0; set < 2; ++set)
                for (size_t v = 0; v < primitive.joints[set].size(); ++v)
                    for (size_t c = 0; c < 4; ++c) {
                        float& weight = primitive.weights[set][v][static_cast<int>(c)];
                        uint16_t& joint = primitive.joints[set][v][c];
                        if (joint < joints && std::isfinite(weight))
                            continue;
                        if (weight != 0)
                            ++mended;
                        joint = 0;
                        weight = 0;
                    }
        if (mended > 0)
            load.warning("warning: mesh %d: %s joint influences name a joint its skin lacks or weigh what is not finite; "
                         "they count for nothing",
                         meshIndex, std::to_string(mended).c_str());
    }

    // The number of morph targets of a node's mesh.
    size_t targetsOf(int node) const
    {
        const int mesh = model.nodes[static_cast<size_t>(node)].mesh;
        if (mesh < 0)
            return 0;
        const tinygltf::Mesh& m = file.meshes[static_cast<size_t>(mesh)];
        return m.primitives.empty() ? 0 : m.primitives[0].targets.size();
    }

    // An animation sampler read and checked: times finite and rising,
    // values finite and as many as the interpolation asks of the times.
    bool readSampler(const tinygltf::AnimationSampler& s, size_t components, const std::string& what,
                     AnimationSampler& out, std::string& fault)
    {
        const std::string saved = error;
        std::vector<float> times, values;
        size_t n = 0, m = 0;
        if (!decode(s.input, what + " input", times, n) || !decode(s.output, what + " output", values, m)) {
            fault = error;
            error = saved;
            return false;
        }
        out.interpolation = s.interpolation == "STEP"          ? Interpolation::step
                          : s.interpolation == "CUBICSPLINE" ? Interpolation::cubicSpline
                                                             : Interpolation::linear;
        if (n != 1 || times.empty()) {
            fault = "its times are not a list of numbers";
            return false;
        }
        for (size_t i = 0; i < times.size(); ++i)
            if (!std::isfinite(times[i]) || (i > 0 && !(times[i] > times[i - 1]))) {
                fault = "its times do not increase";
                return false;
            }
        const size_t perKey = (out.interpolation == Interpolation::cubicSpline ? 3 : 1) * components;
        if (components == 0 || values.size() != times.size() * perKey) {
            fault = "its values do not match its times";
            return false;
        }
        for (float v : values)
            if (!std::isfinite(v)) {
                fault = "a value is not finite";
                return false;
            }
        out.times = std::move(times);
        out.values = std::move(values);
        out.components = static_cast<int>(components);
        return load.count((out.times.size() + out.values.size()) * sizeof(float));
    }

    bool readAnimations()
    {
        for (size_t a = 0; a < file.animations.size(); ++a) {
            const tinygltf::Animation& animation = file.animations[a];
            ModelAnimation out;
            out.name = animation.name;
            // (file sampler, components) -> ours, or -1 with why it cannot
            // be played: each is read once however many channels name it.
            std::map<std::pair<int, size_t>, std::pair<int, std::string>> samplers;
            for (size_t c = 0; c < animation.channels.size(); ++c) {
                const tinygltf::AnimationChannel& channel = animation.channels[c];
                const std::string what = "animation " + std::to_string(a) + " channel " + std::to_string(c);
                AnimationChannel kept;
                kept.node = channel.target_node;
                const std::string& path = channel.target_path;
                kept.path = path == "rotation" ? AnimationPath::rotation
                          : path == "scale"    ? AnimationPath::scale
                          : path == "weights"  ? AnimationPath::weights
                                               : AnimationPath::translation;
                std::string fault;
                if (path != "translation" && path != "rotation" && path != "scale" && path != "weights")
                    fault = "it moves " + (path.empty() ? std::string("nothing") : path) + ", which a node lacks";
                else if (kept.node < 0 || static_cast<size_t>(kept.node) >= model.nodes.size())
                    fault = "it names no such node";
                else if (channel.sampler < 0 || static_cast<size_t>(channel.sampler) >= animation.samplers.size())
                    fault = "it names no such sampler";
                else if (model.nodes[static_cast<size_t>(kept.node)].hasMatrix && kept.path != AnimationPath::weights)
                    fault = "its node is placed by a matrix";
                size_t components = kept.path == AnimationPath::rotation ? 4
                                  : kept.path == AnimationPath::weights  ? 0
                                                                         : 3;
                if (fault.empty() && kept.path == AnimationPath::weights) {
                    components = targetsOf(kept.node);
                    if (components == 0)
                        fault = "its node's mesh has no morph targets";
                }
                if (fault.empty()) {
                    const auto key = std::make_pair(channel.sampler, components);
                    auto found = samplers.find(key);
                    if (found == samplers.end()) {
                        AnimationSampler sampler;
                        int index = -1;
                        std::string why;
                        if (readSampler(animation.samplers[static_cast<size_t>(channel.sampler)], components,
                                        what + " sampler", sampler, why)) {
                            out.samplers.push_back(std::move(sampler));
                            index = static_cast<int>(out.samplers.size() - 1);
                        } else if (load.hasFailed()) {
                            return refuse("");
                        }
                        found = samplers.emplace(key, std::make_pair(index, why)).first;
                    }
                    kept.sampler = found->second.first;
                    fault = found->second.second;
                }
                if (!fault.empty() || kept.sampler < 0) {
                    load.warning("warning: %s is left out: %s", what.c_str(), fault.c_str());
                    continue;
                }
                out.channels.push_back(kept);
            }
            for (const AnimationSampler& s : out.samplers)
                out.duration = std::max(out.duration, s.times.back());
            model.animations.push_back(std::move(out));
        }
        return true;
    }

    // Geometry keys -> pending; -1: left out.
    std::map<std::string, int> geometries;
    std::vector<PendingGeometry> pending;
};

} // namespace

bool readGltfModel(ModelLoad& load, const FileData& data, bool binary)
{
    const std::string& fileName = load.fileName;
    const unsigned char* bytes = data.getPtr(0);
    if (!bytes)
        return load.fail("empty file");
    const size_t length = static_cast<size_t>(data.getLength());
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
        if (jsonLength > 0 && binaryStart + 8 <= length
            && binaryStart + 8 + loadLE32(bytes + binaryStart) > std::min<uint64_t>(length, loadLE32(bytes + 8)))
            return load.fail("binary chunk longer than the file");
    }
    if (jsonDepth(json, jsonLength) > maxJsonDepth)
        return load.fail("JSON nested deeper than %d", maxJsonDepth);
    std::string error;
    if (jsonLength > 0 && !imageViewsInside(json, jsonLength, error))
        return load.fail("%s", error.c_str());
    const std::string missing = jsonLength > 0 ? unsupportedRequiredExtension(json, jsonLength) : std::string();
    if (!missing.empty())
        return load.fail("requires %s, which this reader lacks", missing.c_str());

    // What tinygltf would refuse in compressed files is taken out of the
    // JSON first and decoded once it has parsed the rest.
    CompressedGltf compressed;
    std::vector<unsigned char> rewritten;
    if (jsonLength > 0 && !prepareCompressedGltf(bytes, length, json, jsonLength, binary, compressed, rewritten, error))
        return load.fail("%s", error.c_str());
    const unsigned char* parsed = rewritten.empty() ? bytes : rewritten.data();
    const size_t parsedLength = rewritten.empty() ? length : rewritten.size();

    ImageSink sink;
    tinygltf::TinyGLTF loader;
    loader.SetFsCallbacks({ anyFileExists, unchangedPath, readThroughLoad, noWrite, &load });
    loader.SetImageLoader(keepEmbeddedImage, &sink);
    tinygltf::Model file;
    std::string warning;
    bool loaded = false;
    try {
        loaded = binary ? loader.LoadBinaryFromMemory(&file, &error, &warning, parsed,
                                                      static_cast<unsigned>(parsedLength), "")
                        : loader.LoadASCIIFromString(&file, &error, &warning, reinterpret_cast<const char*>(parsed),
                                                     static_cast<unsigned>(parsedLength), "");
    } catch (const std::exception& e) {
        loaded = false;
        error = e.what();
    }
    if (!loaded)
        return load.fail("%s", firstLine(error).c_str());
    // tinygltf holds its own copy of everything the file's bytes said.
    load.release(fileName);
    std::vector<unsigned char>().swap(rewritten);
    // Compressed geometry is turned into plain buffers, views and accessors
    // here, before the reader walks them.
    if (!decodeCompressedGltf(file, compressed, [&load](uint64_t bytes) { return load.count(bytes); }, error))
        return error.empty() ? false : load.fail("%s", error.c_str());

    Reader reader(file, load, sink);
    if (!reader.read()) {
        if (reader.error == "the model has no faces" && reader.sawPointsOrLines)
            return load.fail("the model has no faces");
        return reader.error.empty() ? false : load.fail("%s", reader.error.c_str());
    }
    // Everything the buffers held is read by now: they go before the
    // meshes are made.
    for (tinygltf::Buffer& buffer : file.buffers)
        std::vector<unsigned char>().swap(buffer.data);
    if (!reader.finish())
        return reader.error.empty() ? false : load.fail("%s", reader.error.c_str());
    return true;
}

} // namespace demokit::internal
