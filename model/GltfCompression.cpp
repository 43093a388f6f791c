/*
 * Reads meshopt and Draco compressed glTF in two passes around tinygltf's parser.
 * prepareCompressedGltf works on the JSON text: Preparer notes in a CompressedGltf what has to be
 * decoded and edits the JSON so that it parses. decodeCompressedGltf works on the parsed model:
 * Decoder appends decoded bytes as new buffers and points views and accessors at them. The notes
 * name views, accessors, meshes and primitives by index, so their order must not change between
 * the passes. Meshopt views are decoded before Draco primitives, and the first failure ends either
 * pass.
 */
#include "model/GltfCompression.h"

#include "system/Bytes.h"

#include <draco/compression/decode.h>
#include <meshoptimizer.h>
#include <nlohmann/json.hpp>
// The declarations only: the implementation is compiled in GltfReader.cpp.
#include <tiny_gltf.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace demokit::internal {

namespace {

using Json = nlohmann::json;

// Each name serves three times: as the word searched for in the raw text, as the key under
// "extensions", and as the start of every failure message about it.
const char meshoptName[] = "EXT_meshopt_compression";
const char dracoName[] = "KHR_draco_mesh_compression";

// A meshopt stream cannot hold more than this: an attribute stream spends
// two header bits on a group of 16 bytes whose deltas are all zero (its
// densest), an index buffer one code byte on a triangle, an index sequence
// one byte on an index. A view that claims more elements than its bytes
// can hold is refused before its room is reserved.
const uint64_t attributeBytesPerByte = 64;
// Three indices to a triangle's one byte: 100 bytes hold at most 300 indices.
const uint64_t triangleIndicesPerByte = 3;
const uint64_t sequenceIndicesPerByte = 1;

// What tinygltf reads instead of a fallback buffer: it refuses an empty one.
const char fallbackStandIn[] = "data:application/octet-stream;base64,AA==";

// A plain search of the raw text, which need not end in a zero byte. A hit only means that the
// JSON is worth parsing: the name may stand in extensionsUsed or in some unrelated string.
bool mentions(const char* text, size_t length, const char* word)
{
    const size_t size = std::strlen(word);
    return std::search(text, text + length, word, word + size) != text + length;
}

// The object's extension of that name, or null.
Json* extensionOf(Json& object, const char* name)
{
    // Each level's type is tested before it is used, because the JSON is known to be well formed
    // here but not to follow the glTF schema.
    if (!object.is_object())
        return nullptr;
    const auto extensions = object.find("extensions");
    if (extensions == object.end() || !extensions->is_object())
        return nullptr;
    const auto found = extensions->find(name);
    // The result points into the caller's tree, so it holds only while that extension stays in its
    // object.
    return found != extensions->end() && found->is_object() ? &*found : nullptr;
}

// The object's array of that name, or null.
Json* arrayOf(Json& object, const char* name)
{
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(name);
    return found != object.end() && found->is_array() ? &*found : nullptr;
}

// An unsigned member no larger than most; absent gives 0, or false when
// required.
bool unsignedOf(const Json& object, const char* key, bool required, uint64_t most, uint64_t& value)
{
    const auto found = object.find(key);
    if (found == object.end()) {
        // Written even when the member is required, so an absent optional member such as
        // byteOffset reads as 0.
        value = 0;
        return !required;
    }
    // A negative number or one written with a fraction fails here: -1 is parsed as signed and 16.0
    // as floating point, and neither is an unsigned number to nlohmann.
    if (!found->is_number_unsigned())
        return false;
    // value is set before the range is tested, so after a false result it may hold a number above
    // most and must not be used.
    value = found->get<uint64_t>();
    return value <= most;
}

// A failure's one line: the extension, the part of the file, what is wrong.
bool refused(std::string& error, const char* extension, const std::string& what, const std::string& message)
{
    // Gives, for example, "KHR_draco_mesh_compression: mesh 0 primitive 1: no attributes". The
    // result is false in every case, so that a caller can report and fail in one return statement.
    error = std::string(extension) + ": " + what + ": " + message;
    return false;
}

// The pass over the JSON. It edits the tree in place and appends to out as it goes, so after a
// refusal both may be half done and the caller gives up on them.
struct Preparer {
    CompressedGltf& out;
    std::string& error;

    bool refuse(const char* extension, const std::string& what, const std::string& message)
    {
        return refused(error, extension, what, message);
    }

    // Reads one view's extension object into view and checks only what the JSON alone can show.
    // Whether the numbers fit the real buffers is left to Decoder::meshopt, which has the data.
    bool fields(const Json& extension, const std::string& what, MeshoptView& view)
    {
        // No upper limit for the sizes here: Decoder::meshopt compares them with the buffer, the
        // view and each other before it allocates anything.
        const uint64_t any = std::numeric_limits<uint64_t>::max();
        uint64_t buffer = 0;
        // One row per member, read by the loop below. buffer goes through a local variable because
        // the view keeps it as an int while the others are 64 bits wide.
        const struct {
            const char* key;
            bool required;
            uint64_t most;
            uint64_t* value;
        } members[] = { { "buffer", true, uint64_t(std::numeric_limits<int>::max()), &buffer },
                        { "byteOffset", false, any, &view.byteOffset },
                        { "byteLength", true, any, &view.byteLength },
                        { "byteStride", true, any, &view.byteStride },
                        { "count", true, any, &view.count } };
        for (const auto& member : members)
            if (!unsignedOf(extension, member.key, member.required, member.most, *member.value))
                return refuse(meshoptName, what, std::string("no valid ") + member.key);
        // The cast loses nothing, as the table limits buffer to the largest int.
        view.buffer = static_cast<int>(buffer);

        // A missing mode and one that is not a string both become an empty name, which matches no
        // case and is refused.
        const auto mode = extension.find("mode");
        const std::string modeName = mode != extension.end() && mode->is_string() ? mode->get<std::string>() : "";
        if (modeName == "ATTRIBUTES")
            view.mode = MeshoptView::Mode::attributes;
        else if (modeName == "TRIANGLES")
            view.mode = MeshoptView::Mode::triangles;
        else if (modeName == "INDICES")
            view.mode = MeshoptView::Mode::indices;
        else
            return refuse(meshoptName, what, "unknown mode \"" + modeName + "\"");

        // Unlike the mode, the filter may be left out and then means NONE. One that is present but
        // not a string becomes an empty name and is refused.
        const auto filter = extension.find("filter");
        const std::string filterName = filter == extension.end() ? "NONE"
                                     : filter->is_string()       ? filter->get<std::string>()
                                                                 : "";
        if (filterName == "NONE")
            view.filter = MeshoptView::Filter::none;
        else if (filterName == "OCTAHEDRAL")
            view.filter = MeshoptView::Filter::octahedral;
        else if (filterName == "QUATERNION")
            view.filter = MeshoptView::Filter::quaternion;
        else if (filterName == "EXPONENTIAL")
            view.filter = MeshoptView::Filter::exponential;
        else
            return refuse(meshoptName, what, "unknown filter \"" + filterName + "\"");
        return true;
    }

    // Goes through buffers, then views, then images, in that order: the test on images needs the
    // marks that the first two loops set.
    bool meshopt(Json& root)
    {
        Json* buffers = arrayOf(root, "buffers");
        Json* views = arrayOf(root, "bufferViews");
        std::vector<char> fallback(buffers ? buffers->size() : 0, 0);
        for (size_t i = 0; i < fallback.size(); ++i) {
            Json& buffer = (*buffers)[i];
            const Json* extension = extensionOf(buffer, meshoptName);
            // contains comes first because reading a missing key of a const object is undefined in
            // nlohmann. The comparison accepts the JSON value true alone; a number 1 does not
            // count.
            if (!extension || !extension->contains("fallback") || (*extension)["fallback"] != true)
                continue;
            // Its bytes are never needed: its views are decoded from others.
            fallback[i] = 1;
            // Noted for Decoder::isFallback: once the buffer is replaced, nothing in the parsed
            // model tells it from an ordinary one.
            out.fallbackBuffers.push_back(static_cast<int>(i));
            buffer["uri"] = fallbackStandIn;
            // Changed together with the uri, as tinygltf compares a data URI's size with
            // byteLength; the size of the real fallback buffer would no longer match.
            buffer["byteLength"] = 1;
        }
        std::vector<char> compressedView(views ? views->size() : 0, 0);
        for (size_t i = 0; i < compressedView.size(); ++i) {
            // A view without the extension is left alone, even one in a fallback buffer:
            // Decoder::run refuses that case after decoding.
            const Json* extension = extensionOf((*views)[i], meshoptName);
            if (!extension)
                continue;
            MeshoptView view;
            // The view's own index is kept beside the buffer from the extension, because the two
            // differ in role: compressed bytes are read from the extension's buffer, and the
            // decoded ones replace what the view itself points at.
            view.view = static_cast<int>(i);
            if (!fields(*extension, "buffer view " + std::to_string(i), view))
                return false;
            compressedView[i] = 1;
            out.meshoptViews.push_back(view);
        }
        // tinygltf hands an image's view to the image decoder while it
        // parses, before anything is decoded: an image cannot be in data
        // that is not there yet.
        const Json* images = arrayOf(root, "images");
        for (size_t i = 0; images && i < images->size(); ++i) {
            const Json& image = (*images)[i];
            // unsignedOf accepts an index equal to the size, so the second comparison excludes it.
            // Without a bufferViews array the size is 0, every index is out of range, and the null
            // views is not dereferenced.
            uint64_t view = 0, buffer = 0;
            if (!image.is_object() || !image.contains("bufferView")
                || !unsignedOf(image, "bufferView", true, compressedView.size(), view) || view >= compressedView.size())
                continue; // the reader's own checks give the message
            const Json& imageView = (*views)[view];
            const bool inFallback = imageView.is_object() && unsignedOf(imageView, "buffer", true, fallback.size(), buffer)
                                 && buffer < fallback.size() && fallback[buffer];
            if (compressedView[view] || inFallback)
                return refuse(meshoptName, "image " + std::to_string(i),
                              "its buffer view is compressed or in a fallback buffer");
        }
        return true;
    }

    // Notes each primitive that has the extension and takes away its index accessor. The accessors
    // themselves stay in the JSON: their counts and types are what the decoded data is checked
    // against later.
    bool draco(Json& root)
    {
        Json* meshes = arrayOf(root, "meshes");
        for (size_t m = 0; meshes && m < meshes->size(); ++m) {
            Json* primitives = arrayOf((*meshes)[m], "primitives");
            for (size_t p = 0; primitives && p < primitives->size(); ++p) {
                Json& primitive = (*primitives)[p];
                const Json* extension = extensionOf(primitive, dracoName);
                if (!extension)
                    continue;
                const std::string what = "mesh " + std::to_string(m) + " primitive " + std::to_string(p);
                DracoPrimitive noted;
                noted.mesh = m;
                noted.primitive = p;
                // Indices are ints in tinygltf's model, so a larger one could not be carried over.
                const uint64_t most = uint64_t(std::numeric_limits<int>::max());
                uint64_t view = 0;
                if (!unsignedOf(*extension, "bufferView", true, most, view))
                    return refuse(dracoName, what, "no valid bufferView");
                noted.view = static_cast<int>(view);
                const auto attributes = extension->find("attributes");
                if (attributes == extension->end() || !attributes->is_object())
                    return refuse(dracoName, what, "no attributes");
                for (const auto& attribute : attributes->items()) {
                    uint64_t id = 0;
                    // The value is looked up again by its key so that it passes the same type and
                    // range test as the other numbers. Draco's unique ids are 32 bits wide, hence
                    // the limit.
                    if (!unsignedOf(*attributes, attribute.key().c_str(), true, std::numeric_limits<uint32_t>::max(), id))
                        return refuse(dracoName, what, attribute.key() + ": not a Draco attribute id");
                    noted.ids[attribute.key()] = static_cast<uint32_t>(id);
                }
                // The index accessor has no view until the Draco data is
                // decoded, which tinygltf refuses.
                if (primitive.contains("indices")) {
                    uint64_t indices = 0;
                    if (!unsignedOf(primitive, "indices", true, most, indices))
                        return refuse(dracoName, what, "bad indices");
                    // Taken before the erase, since the parsed model will no longer show it.
                    // Decoder::draco puts it back once the accessor has data, and takes a negative
                    // number to mean that the primitive had no indices.
                    noted.indices = static_cast<int>(indices);
                    primitive.erase("indices");
                }
                out.dracoPrimitives.push_back(std::move(noted));
            }
        }
        return true;
    }
};

// A .glb with another JSON chunk: the same header fields and everything
// after the first chunk as it was.
bool withJsonChunk(const unsigned char* bytes, size_t length, size_t jsonEnd, std::string text,
                   std::vector<unsigned char>& out, std::string& error)
{
    // GLB chunks are aligned to four bytes and a JSON chunk is filled up with spaces, which a
    // parser skips: a text of 301 bytes becomes 304.
    while (text.size() % 4 != 0)
        text += ' ';
    // The 20 bytes are the 12-byte file header and the first chunk's 8-byte header. With an old
    // file of 1000 bytes whose JSON ends at 220 and a new text of 300, the total is 20 + 300 + 780
    // = 1100.
    const uint64_t total = 20 + uint64_t(text.size()) + (length - jsonEnd);
    // The header stores the file's length in 32 bits; a larger total would be cut off silently by
    // the casts below.
    if (total > std::numeric_limits<uint32_t>::max()) {
        error = "the JSON chunk outgrows a GLB";
        return false;
    }
    out.reserve(static_cast<size_t>(total));
    // Magic and version are copied, then come the two lengths that change, then bytes 16 to 19,
    // the chunk's type. This relies on bytes holding the whole header and on jsonEnd lying within
    // length.
    out.assign(bytes, bytes + 8);
    appendLE32(out, static_cast<uint32_t>(total));
    appendLE32(out, static_cast<uint32_t>(text.size()));
    out.insert(out.end(), bytes + 16, bytes + 20);
    out.insert(out.end(), text.begin(), text.end());
    out.insert(out.end(), bytes + jsonEnd, bytes + length);
    return true;
}

// Decodes into the parsed model.
struct Decoder {
    // Everything is held by reference, so a Decoder must not outlive the arguments of the call
    // that makes it.
    Decoder(tinygltf::Model& model, const CompressedGltf& compressed, const CountBytes& count, std::string& error)
        : model(model), compressed(compressed), count(count), error(error)
    {
    }

    tinygltf::Model& model;
    const CompressedGltf& compressed;
    // Asked with the size of each decoded block before its memory is taken. When it answers false,
    // decoding stops without a message being written here.
    const CountBytes& count;
    std::string& error;
    // The extension being decoded, for a failure the libraries throw.
    const char* current = meshoptName;
    // Per accessor filled from Draco data: the view and attribute id it
    // came from, so that primitives sharing one are decoded once.
    std::map<int, std::pair<int, int64_t>> filled;
    // Owns the decoded Draco geometry by view index. Map entries stay in place as others are
    // added, so the pointers handed out by geometry() hold for the Decoder's lifetime.
    std::map<int, std::unique_ptr<draco::PointCloud>> geometries;

    bool refuse(const char* extension, const std::string& what, const std::string& message)
    {
        return refused(error, extension, what, message);
    }

    bool isFallback(int buffer) const
    {
        return std::find(compressed.fallbackBuffers.begin(), compressed.fallbackBuffers.end(), buffer)
            != compressed.fallbackBuffers.end();
    }

    // A new buffer holding bytes; its number.
    int addBuffer(std::vector<unsigned char>&& bytes)
    {
        // Growing the array can move the buffers in it: a reference to an element of model.buffers
        // must not be used after this call or after addView.
        model.buffers.emplace_back();
        model.buffers.back().data = std::move(bytes);
        return static_cast<int>(model.buffers.size()) - 1;
    }

    int addView(std::vector<unsigned char>&& bytes)
    {
        tinygltf::BufferView view;
        // Read before the bytes are moved away, when the size is still there. byteStride stays 0,
        // which means tightly packed, as fill and fillIndices write their elements.
        view.byteLength = bytes.size();
        view.buffer = addBuffer(std::move(bytes));
        model.bufferViews.push_back(view);
        return static_cast<int>(model.bufferViews.size()) - 1;
    }

    // Whether the stride is one that the mode and the filter can work with. A stride of 0 fails in
    // each mode, which the division in meshopt() relies on. A stride of 12 passes for attributes
    // without a filter or with the exponential one, but not with the octahedral (4 or 8) or the
    // quaternion filter (8).
    static bool strideFits(const MeshoptView& v)
    {
        const bool index = v.byteStride == 2 || v.byteStride == 4;
        switch (v.mode) {
        case MeshoptView::Mode::attributes:
            if (v.byteStride == 0 || v.byteStride > 256 || v.byteStride % 4 != 0)
                return false;
            break;
        case MeshoptView::Mode::triangles:
        case MeshoptView::Mode::indices:
            if (!index || v.filter != MeshoptView::Filter::none)
                return false;
            break;
        }
        switch (v.filter) {
        case MeshoptView::Filter::octahedral: return v.byteStride == 4 || v.byteStride == 8;
        case MeshoptView::Filter::quaternion: return v.byteStride == 8;
        default: return true;
        }
    }

    // Decodes one view into a buffer of its own and points the view at it. All sizes are checked
    // against each other before count is asked and memory taken, and the view is changed only
    // after decoding has succeeded.
    bool meshopt(const MeshoptView& v)
    {
        const std::string what = "buffer view " + std::to_string(v.view);
        if (v.view < 0 || static_cast<size_t>(v.view) >= model.bufferViews.size())
            return refuse(meshoptName, what, "no such buffer view");
        if (v.buffer < 0 || static_cast<size_t>(v.buffer) >= model.buffers.size())
            return refuse(meshoptName, what, "no such buffer " + std::to_string(v.buffer));
        if (isFallback(v.buffer))
            return refuse(meshoptName, what, "its compressed data is in a fallback buffer");
        const std::vector<unsigned char>& source = model.buffers[static_cast<size_t>(v.buffer)].data;
        // Written as a subtraction because byteOffset + byteLength could wrap around in 64 bits
        // and seem to fit.
        if (v.byteOffset > source.size() || v.byteLength > source.size() - v.byteOffset)
            return refuse(meshoptName, what, "compressed data outside its buffer");
        if (!strideFits(v))
            return refuse(meshoptName, what, "byteStride " + std::to_string(v.byteStride) + " does not suit its mode and filter");
        if (v.count == 0)
            return refuse(meshoptName, what, "no elements");
        if (v.mode == MeshoptView::Mode::triangles && v.count % 3 != 0)
            return refuse(meshoptName, what, "TRIANGLES count " + std::to_string(v.count) + " not a multiple of 3");
        // For attributes of stride 16, 10 compressed bytes allow 10 * 64 / 16 = 40 elements.
        // byteLength is no larger than a buffer in memory at this point, so the products do not
        // overflow, and the limit on count keeps count * byteStride below from overflowing too.
        const uint64_t most = v.mode == MeshoptView::Mode::attributes
                                ? v.byteLength * attributeBytesPerByte / v.byteStride
                            : v.mode == MeshoptView::Mode::triangles ? v.byteLength * triangleIndicesPerByte
                                                                     : v.byteLength * sequenceIndicesPerByte;
        if (v.count > most)
            return refuse(meshoptName, what, "count " + std::to_string(v.count) + " is more than "
                                                 + std::to_string(v.byteLength) + " compressed bytes hold");
        tinygltf::BufferView& target = model.bufferViews[static_cast<size_t>(v.view)];
        const uint64_t size = v.count * v.byteStride;
        // Accessors were laid out against the view's byteLength, so the decoded data has to fill
        // exactly that: 40 elements of stride 16 need a view of 640 bytes.
        if (size != target.byteLength)
            return refuse(meshoptName, what, "count times byteStride is " + std::to_string(size)
                                                 + " bytes, the view's byteLength " + std::to_string(target.byteLength));
        // A view may leave its stride out, which reads as 0 and is not a contradiction.
        if (target.byteStride != 0 && target.byteStride != v.byteStride)
            return refuse(meshoptName, what, "byteStride differs from the view's");
        if (!count(size))
            return false;

        std::vector<unsigned char> decoded(static_cast<size_t>(size));
        const unsigned char* data = source.data() + v.byteOffset;
        const size_t elements = static_cast<size_t>(v.count), stride = static_cast<size_t>(v.byteStride);
        const size_t length = static_cast<size_t>(v.byteLength);
        int status = 0;
        switch (v.mode) {
        case MeshoptView::Mode::attributes:
            status = meshopt_decodeVertexBuffer(decoded.data(), elements, stride, data, length);
            break;
        case MeshoptView::Mode::triangles:
            status = meshopt_decodeIndexBuffer(decoded.data(), elements, stride, data, length);
            break;
        case MeshoptView::Mode::indices:
            status = meshopt_decodeIndexSequence(decoded.data(), elements, stride, data, length);
            break;
        }
        // The meshopt decoders return 0 on success and a negative code for data they cannot read.
        if (status != 0)
            return refuse(meshoptName, what, "damaged compressed data");
        // The filters turn the decoded elements into their final values in place, with the same
        // count and stride, so they have to run after the decoder and need no second block.
        switch (v.filter) {
        case MeshoptView::Filter::none: break;
        case MeshoptView::Filter::octahedral: meshopt_decodeFilterOct(decoded.data(), elements, stride); break;
        case MeshoptView::Filter::quaternion: meshopt_decodeFilterQuat(decoded.data(), elements, stride); break;
        case MeshoptView::Filter::exponential: meshopt_decodeFilterExp(decoded.data(), elements, stride); break;
        }
        // The compressed buffer is kept, because other views may still have to be decoded from it.
        // source must not be used from here on, since the buffers may have moved.
        const int buffer = addBuffer(std::move(decoded));
        tinygltf::BufferView& decodedView = model.bufferViews[static_cast<size_t>(v.view)];
        decodedView.buffer = buffer;
        // The old offset belonged to the view's former buffer; the new one starts with this view's
        // data. byteLength already equals the decoded size.
        decodedView.byteOffset = 0;
        return true;
    }

    // The decoded geometry of a Draco view, decoded once however many
    // primitives use it; null after a refusal.
    const draco::PointCloud* geometry(int viewIndex, const std::string& what)
    {
        // Primitives may share a view. A failed decode is not remembered, which does not matter as
        // run() stops at the first failure.
        const auto known = geometries.find(viewIndex);
        if (known != geometries.end())
            return known->second.get();
        if (viewIndex < 0 || static_cast<size_t>(viewIndex) >= model.bufferViews.size()) {
            refuse(dracoName, what, "no such buffer view " + std::to_string(viewIndex));
            return nullptr;
        }
        const tinygltf::BufferView& view = model.bufferViews[static_cast<size_t>(viewIndex)];
        if (view.buffer < 0 || static_cast<size_t>(view.buffer) >= model.buffers.size()) {
            refuse(dracoName, what, "its buffer view has no buffer");
            return nullptr;
        }
        const std::vector<unsigned char>& buffer = model.buffers[static_cast<size_t>(view.buffer)].data;
        if (view.byteOffset > buffer.size() || view.byteLength > buffer.size() - view.byteOffset) {
            refuse(dracoName, what, "its buffer view is outside its buffer");
            return nullptr;
        }
        draco::DecoderBuffer in;
        // Draco's buffer points at these bytes without copying them, so model.buffers must not
        // change until the decoding below is done.
        in.Init(reinterpret_cast<const char*>(buffer.data() + view.byteOffset), view.byteLength);
        draco::Decoder decoder;
        // This call reads meshes as well as point clouds. For a mesh the object is a draco::Mesh
        // behind the base pointer, which draco() finds out with a dynamic_cast.
        auto decoded = decoder.DecodePointCloudFromBuffer(&in);
        if (!decoded.ok()) {
            refuse(dracoName, what, "damaged Draco data (" + decoded.status().error_msg_string() + ")");
            return nullptr;
        }
        return (geometries[viewIndex] = std::move(decoded).value()).get();
    }

    // Reads one value of the attribute as T, whatever type Draco stores it in, and writes its
    // components to out. components must be 1 to 4, the room in values; fill() checks that. False
    // when Draco cannot convert the value to T.
    template <typename T>
    static bool convert(const draco::PointAttribute& attribute, draco::AttributeValueIndex at, int components,
                        unsigned char* out)
    {
        T values[4];
        if (!attribute.ConvertValue<T>(at, static_cast<int8_t>(components), values))
            return false;
        std::memcpy(out, values, sizeof(T) * static_cast<size_t>(components));
        return true;
    }

    // The accessor's elements from one Draco attribute, in the accessor's
    // own component type, into a view of their own.
    bool fill(int accessorIndex, const draco::PointCloud& geometry, int view, uint32_t id, const std::string& what)
    {
        if (accessorIndex < 0 || static_cast<size_t>(accessorIndex) >= model.accessors.size())
            return refuse(dracoName, what, "no such accessor " + std::to_string(accessorIndex));
        const auto done = filled.find(accessorIndex);
        if (done != filled.end()) {
            // Two primitives may share an accessor if both take it from the same place: with view
            // 3 and id 0 each time, the second finds it done. A different view or id would
            // overwrite the first one's data and is refused.
            if (done->second == std::make_pair(view, int64_t(id)))
                return true;
            return refuse(dracoName, what, "accessor " + std::to_string(accessorIndex) + " is decoded from two sources");
        }
        const draco::PointAttribute* attribute = geometry.GetAttributeByUniqueId(id);
        if (!attribute)
            return refuse(dracoName, what, "no Draco attribute " + std::to_string(id));
        tinygltf::Accessor& accessor = model.accessors[static_cast<size_t>(accessorIndex)];
        const size_t points = geometry.num_points();
        // One element is written per point, so the counts have to agree. The check also ties the
        // allocation below to a number the file itself declares.
        if (accessor.count != points)
            return refuse(dracoName, what, "the accessor counts " + std::to_string(accessor.count) + ", the Draco data "
                                               + std::to_string(points));
        const int components = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(accessor.type));
        const int size = tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(accessor.componentType));
        // Matrices have more than four components and are refused here; tinygltf gives -1 for a
        // type it does not know, which fails as well.
        if (components < 1 || components > 4 || size <= 0)
            return refuse(dracoName, what, "not a scalar or vector accessor");
        if (attribute->num_components() != components)
            return refuse(dracoName, what, "the Draco attribute has " + std::to_string(attribute->num_components())
                                               + " components, the accessor " + std::to_string(components));
        // Without the identity mapping each point looks up its value in a table, which must have
        // an entry for every point before mapped_index may be called.
        if (!attribute->is_mapping_identity() && attribute->indices_map_size() < points)
            return refuse(dracoName, what, "damaged Draco data (points without values)");
        // The packed size of one element: a VEC3 of floats takes 3 * 4 = 12 bytes, so 1000 points
        // need 12000.
        const size_t element = static_cast<size_t>(components) * static_cast<size_t>(size);
        if (!count(uint64_t(points) * element))
            return false;
        std::vector<unsigned char> bytes(points * element);
        for (size_t i = 0; i < points; ++i) {
            // Draco lets several points share one stored value. Here each point gets its own copy,
            // so that the points' numbers, which the faces use, index the accessor directly.
            const draco::AttributeValueIndex at = attribute->mapped_index(draco::PointIndex(static_cast<uint32_t>(i)));
            if (at.value() >= attribute->size())
                return refuse(dracoName, what, "damaged Draco data (a point without a value)");
            unsigned char* out = bytes.data() + i * element;
            bool converted = false;
            // The accessor's type decides, not the one Draco stores, because the rest of the model
            // describes the data by the accessor.
            switch (accessor.componentType) {
            case TINYGLTF_COMPONENT_TYPE_BYTE: converted = convert<int8_t>(*attribute, at, components, out); break;
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: converted = convert<uint8_t>(*attribute, at, components, out); break;
            case TINYGLTF_COMPONENT_TYPE_SHORT: converted = convert<int16_t>(*attribute, at, components, out); break;
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: converted = convert<uint16_t>(*attribute, at, components, out); break;
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: converted = convert<uint32_t>(*attribute, at, components, out); break;
            case TINYGLTF_COMPONENT_TYPE_FLOAT: converted = convert<float>(*attribute, at, components, out); break;
            default: return refuse(dracoName, what, "no component type for Draco values");
            }
            if (!converted)
                return refuse(dracoName, what, "a Draco value does not fit the accessor's component type");
        }
        // The reference to the accessor is still good after this: addView grows the buffers and
        // the views, not the accessors.
        accessor.bufferView = addView(std::move(bytes));
        accessor.byteOffset = 0;
        filled[accessorIndex] = std::make_pair(view, int64_t(id));
        return true;
    }

    // The triangles of a Draco mesh as unsigned ints.
    bool fillIndices(int accessorIndex, const draco::Mesh& mesh, int view, const std::string& what)
    {
        if (accessorIndex < 0 || static_cast<size_t>(accessorIndex) >= model.accessors.size())
            return refuse(dracoName, what, "no such index accessor " + std::to_string(accessorIndex));
        const auto done = filled.find(accessorIndex);
        if (done != filled.end()) {
            // -1 stands where fill() records an attribute id. Ids are unsigned 32-bit numbers
            // widened to 64 bits, so none equals it, and an accessor used both for indices and for
            // an attribute is refused.
            if (done->second == std::make_pair(view, int64_t(-1)))
                return true;
            return refuse(dracoName, what, "accessor " + std::to_string(accessorIndex) + " is decoded from two sources");
        }
        tinygltf::Accessor& accessor = model.accessors[static_cast<size_t>(accessorIndex)];
        // Widened before the multiplication, as three times a 32-bit face count may not fit in 32
        // bits.
        const uint64_t indices = uint64_t(mesh.num_faces()) * 3;
        if (accessor.count != indices)
            return refuse(dracoName, what, "the index accessor counts " + std::to_string(accessor.count)
                                               + ", the Draco mesh " + std::to_string(indices));
        if (!count(indices * 4))
            return false;
        std::vector<unsigned char> bytes;
        bytes.reserve(static_cast<size_t>(indices) * 4);
        // Each corner is a point number, the same numbering in which fill() wrote the attributes.
        // glTF data is little-endian, hence appendLE32 whatever the machine's byte order.
        for (uint32_t f = 0; f < mesh.num_faces(); ++f)
            for (const draco::PointIndex& corner : mesh.face(draco::FaceIndex(f)))
                appendLE32(bytes, corner.value());
        // The accessor may have declared a narrower type such as unsigned short. The data written
        // is four bytes wide, so its description is changed to match.
        accessor.type = TINYGLTF_TYPE_SCALAR;
        accessor.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
        accessor.normalized = false;
        accessor.bufferView = addView(std::move(bytes));
        accessor.byteOffset = 0;
        filled[accessorIndex] = std::make_pair(view, int64_t(-1));
        return true;
    }

    // Fills the accessors of one primitive from its Draco view: first the attributes, then, for
    // triangles, the indices. Meshopt views have to be decoded before this, since geometry() reads
    // the model's buffers as they are.
    bool draco(const DracoPrimitive& d)
    {
        const std::string what = "mesh " + std::to_string(d.mesh) + " primitive " + std::to_string(d.primitive);
        if (d.mesh >= model.meshes.size() || d.primitive >= model.meshes[d.mesh].primitives.size())
            return refuse(dracoName, what, "no such primitive");
        const int mode = model.meshes[d.mesh].primitives[d.primitive].mode;
        // Draco's faces are separate triangles, so strips, fans and lines have nothing here to be
        // filled from.
        if (mode != TINYGLTF_MODE_TRIANGLES && mode != TINYGLTF_MODE_POINTS)
            return refuse(dracoName, what, "mode " + std::to_string(mode) + " is neither triangles nor points");
        const draco::PointCloud* decoded = geometry(d.view, what);
        if (!decoded)
            return false;
        // Null for a point cloud. A primitive of points may still come from a Draco mesh: its
        // points are used and its faces ignored.
        const auto* mesh = dynamic_cast<const draco::Mesh*>(decoded);
        if (mode == TINYGLTF_MODE_TRIANGLES && !mesh)
            return refuse(dracoName, what, "triangles, but the Draco data holds points");
        if (mode == TINYGLTF_MODE_POINTS && d.indices >= 0)
            return refuse(dracoName, what, "points with indices");
        for (const auto& [name, id] : d.ids) {
            const tinygltf::Primitive& primitive = model.meshes[d.mesh].primitives[d.primitive];
            const auto attribute = primitive.attributes.find(name);
            // A name that the extension lists but the primitive does not use is skipped.
            // Attributes that only the primitive has are not touched and keep the data of their
            // own accessors.
            if (attribute != primitive.attributes.end() && !fill(attribute->second, *decoded, d.view, id, what + " " + name))
                return false;
        }
        if (mode != TINYGLTF_MODE_TRIANGLES)
            return true;
        int indices = d.indices;
        if (indices < 0) {
            // Draco's points are in its own order; only its faces say
            // which make the triangles.
            tinygltf::Accessor accessor;
            // The count is set from the mesh so that the comparison in fillIndices holds; type,
            // component type and view are filled in there.
            accessor.count = size_t(mesh->num_faces()) * 3;
            model.accessors.push_back(accessor);
            indices = static_cast<int>(model.accessors.size()) - 1;
        }
        if (!fillIndices(indices, *mesh, d.view, what + " indices"))
            return false;
        // Gives the primitive back the index accessor that Preparer::draco removed, or the one
        // just made.
        model.meshes[d.mesh].primitives[d.primitive].indices = indices;
        return true;
    }

    // Meshopt goes first because the check after it relies on the decoded views having moved to
    // new buffers: one still in a fallback buffer was never decoded. Draco follows and may then
    // read any view, including one that meshopt has just filled.
    bool run()
    {
        for (const MeshoptView& view : compressed.meshoptViews)
            if (!meshopt(view))
                return false;
        // A view of a fallback buffer that was not decoded has no data.
        for (size_t i = 0; i < model.bufferViews.size(); ++i)
            if (isFallback(model.bufferViews[i].buffer))
                return refuse(meshoptName, "buffer view " + std::to_string(i),
                              "in a fallback buffer without compressed data");
        // From here on an exception is reported under Draco's name; see the handler in
        // decodeCompressedGltf.
        current = dracoName;
        for (const DracoPrimitive& primitive : compressed.dracoPrimitives)
            if (!draco(primitive))
                return false;
        return true;
    }
};

} // namespace

// True with rewritten empty means that the original bytes are the ones to parse; true with
// content, that rewritten takes their place. False comes with a message in error. For a binary
// file json must point into bytes, as the chunk's end is worked out from the two pointers.
bool prepareCompressedGltf(const unsigned char* bytes, size_t length, const char* json, size_t jsonLength,
                           bool binary, CompressedGltf& compressed, std::vector<unsigned char>& rewritten,
                           std::string& error)
{
    compressed = CompressedGltf();
    rewritten.clear();
    // Files that mention neither extension leave here without the cost of parsing the JSON a
    // second time.
    const bool meshopt = mentions(json, jsonLength, meshoptName);
    const bool draco = mentions(json, jsonLength, dracoName);
    if (!meshopt && !draco)
        return true;
    // The last argument turns exceptions off: text that does not parse gives a discarded value,
    // which is no object and takes the exit below.
    Json root = Json::parse(json, json + jsonLength, nullptr, false);
    if (!root.is_object())
        return true; // tinygltf gives the message
    Preparer preparer{ compressed, error };
    // Each step runs only if its name occurred in the text. Both edit the same tree, so a file
    // with both extensions is written out once with both changes.
    if ((meshopt && !preparer.meshopt(root)) || (draco && !preparer.draco(root)))
        return false;
    std::string text;
    try {
        text = root.dump();
    } catch (const std::exception&) {
        return true; // text nlohmann cannot write back is not one tinygltf reads either
    }
    if (!binary) {
        // In a text file the JSON is the whole content, so nothing has to be put around it.
        rewritten.assign(text.begin(), text.end());
        return true;
    }
    // The JSON's end as an offset into the file: text that starts at byte 20 and is 200 long ends
    // at 220. What follows is copied as it was.
    const size_t jsonEnd = static_cast<size_t>(reinterpret_cast<const unsigned char*>(json) - bytes) + jsonLength;
    return withJsonChunk(bytes, length, jsonEnd, std::move(text), rewritten, error);
}

// Call this on the model that tinygltf parsed from the prepared bytes, with the same
// CompressedGltf. After a false result the model may be decoded in part and should not be used.
bool decodeCompressedGltf(tinygltf::Model& model, const CompressedGltf& compressed, const CountBytes& count,
                          std::string& error)
{
    if (compressed.meshoptViews.empty() && compressed.fallbackBuffers.empty() && compressed.dracoPrimitives.empty())
        return true;
    // Cleared so that a message left from earlier is not taken for this call's when count refuses
    // and nothing is written here.
    error.clear();
    Decoder decoder(model, compressed, count, error);
    try {
        // The Decoder lives outside the try block so that the handler can still read which
        // extension it was working on.
        return decoder.run();
    } catch (const std::exception&) {
        // Memory ran out (the Draco library reserves what its data
        // describes, within the file's counts).
        error = std::string(decoder.current) + ": out of memory";
        return false;
    }
}

} // namespace demokit::internal
