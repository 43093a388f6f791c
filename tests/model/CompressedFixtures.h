#pragma once

// Compressed glTF files for the tests, made by the field's own tools from
// models the tests write: gltfpack packs a written .gltf with meshopt
// compression and quantization, and the Draco encoder library turns a
// written mesh into a Draco bitstream that the test writer wraps as the
// Draco extension describes. assimp, the peer, reads the Draco files too.

#include "tests/model/GltfWriter.h"

#include <map>
#include <string>
#include <vector>

namespace gltftest {

// An indexed triangle list; normals and texture coordinates may be empty.
struct MeshData {
    std::vector<float> positions; // x, y, z per vertex
    std::vector<float> normals;
    std::vector<float> texcoords; // u, v per vertex
    std::vector<uint32_t> indices;
};

// A sphere of radius around the origin: rings x segments quads, two
// triangles each, with outward normals and texture coordinates running
// 0..1 around and from pole to pole (the seam's vertices doubled).
MeshData sphere(int rings, int segments, float radius);

// Appends a primitive of plain accessors: float positions (with their
// bounds), normals and texture coordinates, indices as indexType.
Json plainPrimitive(Writer& w, const MeshData& mesh, int indexType);

// Draco's quantization bits per attribute; 0 keeps the attribute's floats.
struct DracoSettings {
    int positionBits = 0;
    int normalBits = 0;
    int texcoordBits = 0;
    // Sequential connectivity instead of edgebreaker's.
    bool sequential = false;
};

// mesh as a Draco bitstream, with the Draco attribute id of each glTF
// attribute it holds and the points it decodes to (edgebreaker splits a
// vertex where the surface is not a manifold there, so the accessors count
// what Draco says).
struct DracoMesh {
    Bytes bytes;
    std::map<std::string, int> ids;
    size_t points = 0;
};
DracoMesh encodeDraco(const MeshData& mesh, const DracoSettings& settings);

// Appends a Draco-compressed primitive: the bitstream in a view of w's
// buffer, accessors without views (counts and component types as the
// plain ones), the extension naming the attribute ids; the file requires
// the extension. The second form takes mesh's bitstream as given.
Json dracoPrimitive(Writer& w, const MeshData& mesh, const DracoSettings& settings);
Json dracoPrimitive(Writer& w, const MeshData& mesh, const DracoMesh& encoded);

// Appends a meshopt-compressed view: stream (made by meshoptimizer's
// encoder) in w's buffer, decoding to count elements of stride bytes in
// the fallback buffer (buffer 1, which meshoptGlb writes). Returns the
// view's number.
int meshoptView(Writer& w, const Bytes& stream, uint64_t count, uint64_t stride, const std::string& mode,
                const std::string& filter = "NONE");
// The .glb of w with its meshopt views' fallback buffer, which the file
// marks as such and requires the extension for.
Bytes meshoptGlb(const Writer& w);

// Runs gltfpack on input with options (-i and -o added); its complaint, or
// empty when it wrote output.
std::string runGltfpack(const std::string& input, const std::string& output, const std::vector<std::string>& options);

// The JSON of a .gltf text or a .glb, and the .glb's binary chunk.
Json jsonOf(const Bytes& file, Bytes* binary = nullptr);

} // namespace gltftest
