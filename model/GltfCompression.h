#pragma once

// Compressed geometry in glTF files: buffer views packed by meshoptimizer
// (EXT_meshopt_compression, with its OCTAHEDRAL, QUATERNION and EXPONENTIAL
// filters) and primitives packed by Draco (KHR_draco_mesh_compression).
// Both are undone on the parsed file, so that everything after sees plain
// buffers, views and accessors.
//
// tinygltf itself refuses such files (a Draco primitive's indices have no
// buffer view; a meshopt fallback buffer has no data, or a uri the file
// need not carry), so the work is in two steps around its parse: the JSON
// is read first and what tinygltf would trip over is taken out and noted
// (prepareCompressedGltf), then the parsed model gets the decoded data
// (decodeCompressedGltf).
//
// Every size is checked before memory is reserved for it: against the data
// (a meshopt stream holds at most so many elements per byte), against the
// file's own counts and against the load's decode limit. Failures are one
// line naming the extension, for the reader to report with the file's name.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tinygltf {
class Model;
}

namespace demokit::internal {

// One meshopt-compressed buffer view, as its extension object describes it.
struct MeshoptView {
    enum class Mode { attributes, triangles, indices };
    enum class Filter { none, octahedral, quaternion, exponential };
    int view = -1;   // the buffer view that receives the decoded data
    int buffer = -1; // where the compressed bytes are
    uint64_t byteOffset = 0;
    uint64_t byteLength = 0;
    uint64_t byteStride = 0;
    uint64_t count = 0;
    Mode mode = Mode::attributes;
    Filter filter = Filter::none;
};

// One Draco-compressed primitive.
struct DracoPrimitive {
    size_t mesh = 0;
    size_t primitive = 0;
    int view = -1;                         // the Draco bitstream
    std::map<std::string, uint32_t> ids;   // attribute name -> Draco attribute id
    int indices = -1;                      // the primitive's index accessor, taken out for tinygltf
};

// What the JSON says about compression, for the second step.
struct CompressedGltf {
    std::vector<MeshoptView> meshoptViews;
    // Buffers marked as fallback, which only compressed views use; tinygltf
    // reads a one-byte stand-in instead of each.
    std::vector<int> fallbackBuffers;
    std::vector<DracoPrimitive> dracoPrimitives;
};

// bytes, length: the whole file, the .gltf text or the .glb; json,
// jsonLength: its JSON (all of the text, or the GLB's first chunk, already
// checked to lie inside). When the file uses neither extension, nothing is
// noted and rewritten stays empty; otherwise rewritten is the file to hand
// to tinygltf instead. False with error when the compression objects are
// malformed.
bool prepareCompressedGltf(const unsigned char* bytes, size_t length, const char* json, size_t jsonLength,
                           bool binary, CompressedGltf& compressed, std::vector<unsigned char>& rewritten,
                           std::string& error);

// Counts bytes about to be decoded against the load's decode limit; false
// (having said so) past it.
using CountBytes = std::function<bool(uint64_t bytes)>;

// Decodes what prepareCompressedGltf noted into model, parsed from the
// rewritten file: each meshopt view gets a buffer of its own with the
// decoded bytes, each Draco attribute and index accessor a view of its own
// in the accessor's component type (indices as unsigned int). Every
// decoded byte is counted first. False with error when the data is damaged
// or does not match the file's counts, false with error empty when count
// refused.
bool decodeCompressedGltf(tinygltf::Model& model, const CompressedGltf& compressed, const CountBytes& count,
                          std::string& error);

} // namespace demokit::internal
