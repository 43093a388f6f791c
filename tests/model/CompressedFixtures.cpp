/*
 * Builds the models that the compression tests load: a sphere mesh, the same mesh as plain or
 * Draco-compressed glTF primitives, and meshopt-compressed buffer views. A MeshData goes either
 * straight into the writer's accessors or through encodeDraco, whose ids and point count then
 * shape the accessors of dracoPrimitive. The builders share the Writer's JSON document, and the
 * extensions they use are entered there by require. meshoptView lays out a second buffer that
 * holds no bytes, so a document with such views has to be finished by meshoptGlb, which declares
 * it.
 */
#include "tests/model/CompressedFixtures.h"

#include "system/Bytes.h"
#include "tests/support/Process.h"

#include <draco/compression/decode.h>
#include <draco/compression/encode.h>
#include <draco/mesh/mesh.h>

#include <algorithm>
#include <cmath>

using namespace demokit::internal;

namespace gltftest {

MeshData sphere(int rings, int segments, float radius)
{
    // Both loops include their last value, so 6 rings of 10 segments give 7 x 11 = 77 vertices.
    // rings and segments are divisors below and must be at least 1.
    MeshData mesh;
    const float pi = 3.14159265f;
    for (int ring = 0; ring <= rings; ++ring)
        for (int segment = 0; segment <= segments; ++segment) {
            const float u = float(segment) / float(segments), v = float(ring) / float(rings);
            const float theta = 2 * pi * u, phi = pi * v;
            // The poles lie on the y axis, ring 0 at +y. The vector has unit length, so it serves
            // unchanged as the normal and, times radius, as the position.
            const float n[3] = { std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta) };
            for (int k = 0; k < 3; ++k) {
                mesh.positions.push_back(radius * n[k]);
                mesh.normals.push_back(n[k]);
            }
            mesh.texcoords.insert(mesh.texcoords.end(), { u, v });
        }
    const uint32_t row = uint32_t(segments) + 1;
    for (uint32_t ring = 0; ring < uint32_t(rings); ++ring)
        for (uint32_t segment = 0; segment < uint32_t(segments); ++segment) {
            // Corners of one quad: b follows a around the ring, c and d lie one ring further down.
            // With 10 segments row is 11, so ring 1, segment 0 gives 11, 12, 22, 23.
            const uint32_t a = ring * row + segment, b = a + 1, c = a + row, d = c + 1;
            // Outward when seen from outside; the poles' triangles of zero
            // area are left out.
            if (ring != 0)
                mesh.indices.insert(mesh.indices.end(), { a, b, c });
            if (ring + 1 != uint32_t(rings))
                mesh.indices.insert(mesh.indices.end(), { b, d, c });
        }
    return mesh;
}

namespace {

// The accessors' bounds of positions, which glTF requires.
void bounds(Json& accessor, const std::vector<float>& positions)
{
    // Starts inverted so that the first vertex replaces both ends; empty positions would leave min
    // at 1e30 and max at -1e30.
    std::vector<double> lo(3, 1e30), hi(3, -1e30);
    for (size_t i = 0; i < positions.size(); ++i) {
        lo[i % 3] = std::min(lo[i % 3], double(positions[i]));
        hi[i % 3] = std::max(hi[i % 3], double(positions[i]));
    }
    accessor["min"] = lo;
    accessor["max"] = hi;
}

// Enters the extension in both lists, creating a list on first use and adding the name once,
// however many primitives or views ask for it.
void require(Writer& w, const char* extension)
{
    for (const char* list : { "extensionsUsed", "extensionsRequired" }) {
        Json& names = w.doc[list];
        if (!names.is_array())
            names = Json::array();
        if (std::find(names.begin(), names.end(), extension) == names.end())
            names.push_back(extension);
    }
}

// Copies values into a new float attribute and returns its unique id, not its index in the mesh:
// the unique id is what the glTF extension refers to.
int addAttribute(draco::Mesh& mesh, draco::GeometryAttribute::Type type, const std::vector<float>& values,
                 int components)
{
    draco::GeometryAttribute attribute;
    attribute.Init(type, nullptr, static_cast<uint8_t>(components), draco::DT_FLOAT32, false,
                   int64_t(sizeof(float)) * components, 0);
    const size_t count = values.size() / size_t(components);
    // The identity mapping ties value i to point i, so the mesh's indices can serve as point
    // indices unchanged.
    const int id = mesh.AddAttribute(attribute, true, static_cast<uint32_t>(count));
    for (size_t i = 0; i < count; ++i)
        mesh.attribute(id)->SetAttributeValue(draco::AttributeValueIndex(static_cast<uint32_t>(i)),
                                              &values[i * size_t(components)]);
    return static_cast<int>(mesh.attribute(id)->unique_id());
}

} // namespace

Json plainPrimitive(Writer& w, const MeshData& mesh, int indexType)
{
    Json attributes = { { "POSITION", w.floats(mesh.positions, "VEC3") } };
    if (!mesh.normals.empty())
        attributes["NORMAL"] = w.floats(mesh.normals, "VEC3");
    if (!mesh.texcoords.empty())
        attributes["TEXCOORD_0"] = w.floats(mesh.texcoords, "VEC2");
    // Widened because the writer takes doubles, which hold every 32-bit index exactly. indexType
    // is passed on as given, so the caller picks one that fits the largest index.
    const std::vector<double> indices(mesh.indices.begin(), mesh.indices.end());
    return { { "attributes", attributes }, { "indices", w.values(indices, indexType, "SCALAR") } };
}

// Encodes the mesh, then decodes the result at once just to learn its point count. A failed
// encoding returns an empty DracoMesh; a failed decoding keeps bytes and ids but leaves points at
// 0.
DracoMesh encodeDraco(const MeshData& mesh, const DracoSettings& settings)
{
    draco::Mesh source;
    source.set_num_points(static_cast<uint32_t>(mesh.positions.size() / 3));
    DracoMesh out;
    out.ids["POSITION"] = addAttribute(source, draco::GeometryAttribute::POSITION, mesh.positions, 3);
    if (!mesh.normals.empty())
        out.ids["NORMAL"] = addAttribute(source, draco::GeometryAttribute::NORMAL, mesh.normals, 3);
    if (!mesh.texcoords.empty())
        out.ids["TEXCOORD_0"] = addAttribute(source, draco::GeometryAttribute::TEX_COORD, mesh.texcoords, 2);
    // Adding to i rather than subtracting from size() keeps an empty list from wrapping around.
    // Indices left over after the last full triangle are dropped.
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3)
        source.AddFace({ draco::PointIndex(mesh.indices[i]), draco::PointIndex(mesh.indices[i + 1]),
                         draco::PointIndex(mesh.indices[i + 2]) });

    draco::Encoder encoder;
    const std::pair<draco::GeometryAttribute::Type, int> bits[] = {
        { draco::GeometryAttribute::POSITION, settings.positionBits },
        { draco::GeometryAttribute::NORMAL, settings.normalBits },
        { draco::GeometryAttribute::TEX_COORD, settings.texcoordBits } };
    // A type without a setting here is stored as unquantized floats, which is how 0 bits becomes
    // lossless.
    for (const auto& [type, count] : bits)
        if (count > 0)
            encoder.SetAttributeQuantization(type, count);
    encoder.SetEncodingMethod(settings.sequential ? draco::MESH_SEQUENTIAL_ENCODING : draco::MESH_EDGEBREAKER_ENCODING);
    draco::EncoderBuffer buffer;
    if (!encoder.EncodeMeshToBuffer(source, &buffer).ok())
        return {};
    out.bytes.assign(buffer.data(), buffer.data() + buffer.size());
    // The decoder buffer only points into buffer, which therefore has to stay alive until decoding
    // is done.
    draco::DecoderBuffer in;
    in.Init(buffer.data(), buffer.size());
    draco::Decoder decoder;
    auto decoded = decoder.DecodeMeshFromBuffer(&in);
    out.points = decoded.ok() ? decoded.value()->num_points() : 0;
    return out;
}

Json dracoPrimitive(Writer& w, const MeshData& mesh, const DracoSettings& settings)
{
    return dracoPrimitive(w, mesh, encodeDraco(mesh, settings));
}

// encoded must come from this same mesh: the vertex counts are taken from encoded, but the index
// count and the position bounds from mesh.
Json dracoPrimitive(Writer& w, const MeshData& mesh, const DracoMesh& encoded)
{
    Json attributes = Json::object();
    for (const auto& [name, id] : encoded.ids) {
        // View -1 leaves the accessor without a bufferView, as its data comes out of the
        // bitstream.
        const int accessor = w.accessor(-1, 0, floatType, encoded.points, name == "TEXCOORD_0" ? "VEC2" : "VEC3");
        if (name == "POSITION")
            bounds(w.doc["accessors"][accessor], mesh.positions);
        attributes[name] = accessor;
    }
    require(w, "KHR_draco_mesh_compression");
    // The smallest index type that holds them, as Draco's own writers do
    // (assimp 5.2 reads no others).
    const int indexType = encoded.points <= 0xFFFF ? unsignedShortType : unsignedIntType;
    const int indices = w.accessor(-1, 0, indexType, mesh.indices.size(), "SCALAR");
    const Json extension = { { "bufferView", w.view(encoded.bytes) }, { "attributes", encoded.ids } };
    return { { "attributes", attributes },
             { "indices", indices },
             { "extensions", { { "KHR_draco_mesh_compression", extension } } } };
}

int meshoptView(Writer& w, const Bytes& stream, uint64_t count, uint64_t stride, const std::string& mode,
                const std::string& filter)
{
    // The decoded views lie one after another in the fallback buffer.
    uint64_t end = 0;
    if (w.doc.contains("bufferViews"))
        for (const Json& view : w.doc["bufferViews"])
            if (view["buffer"] == 1)
                end = std::max(end, (view["byteOffset"].get<uint64_t>() + view["byteLength"].get<uint64_t>() + 3) / 4 * 4);
    // The writer first makes an ordinary view of the compressed bytes. Its offset has to be copied
    // into the extension before the view is overwritten to describe the decoded data, or the
    // stream's place would be lost.
    const int view = w.view(stream);
    Json& v = w.doc["bufferViews"][view];
    const Json compressed = { { "buffer", 0 },         { "byteOffset", v["byteOffset"] }, { "byteLength", stream.size() },
                              { "byteStride", stride }, { "count", count },               { "mode", mode },
                              { "filter", filter } };
    v = { { "buffer", 1 },
          { "byteOffset", end },
          { "byteLength", count * stride },
          { "extensions", { { "EXT_meshopt_compression", compressed } } } };
    // glTF allows byteStride on a view of vertex attributes only, so index views carry it just
    // inside the extension.
    if (mode == "ATTRIBUTES")
        v["byteStride"] = stride;
    require(w, "EXT_meshopt_compression");
    return view;
}

Bytes meshoptGlb(const Writer& w)
{
    // The buffer reaches to the furthest end of its views: 18 bytes at 0 and 12 at 20 make 32. The
    // lookup on a const document needs bufferViews to exist, so w must hold a view already.
    uint64_t fallback = 0;
    for (const Json& view : w.doc["bufferViews"])
        if (view["buffer"] == 1)
            fallback = std::max(fallback, view["byteOffset"].get<uint64_t>() + view["byteLength"].get<uint64_t>());
    // Works on a copy, so w stays as it was. Buffer 0 is the .glb's binary chunk; buffer 1 has a
    // length but neither uri nor bytes.
    Json doc = w.doc;
    doc["buffers"] = { { { "byteLength", w.bin.size() } },
                       { { "byteLength", fallback },
                         { "extensions", { { "EXT_meshopt_compression", { { "fallback", true } } } } } } };
    return glbOf(doc.dump(), w.bin);
}

std::string runGltfpack(const std::string& input, const std::string& output, const std::vector<std::string>& options)
{
    std::vector<std::string> argv = { "gltfpack", "-i", input, "-o", output };
    argv.insert(argv.end(), options.begin(), options.end());
    const ProcessResult result = runProcess(argv);
    // A missing or empty output counts as a failure even when the exit status is 0.
    if (result.exitStatus != 0 || readFileBytes(output).empty())
        return "gltfpack " + input + " failed (" + std::to_string(result.exitStatus) + "): " + result.err + result.out;
    return "";
}

Json jsonOf(const Bytes& file, Bytes* binary)
{
    // The number is "glTF" read as a little-endian word. Anything else, or a file too short for
    // the header and first chunk header, is parsed as JSON text, leaving binary untouched.
    if (file.size() < 20 || loadLE32(file.data()) != 0x46546C67)
        return Json::parse(file.begin(), file.end(), nullptr, false);
    // A .glb has a 12-byte header, then chunks of length, type and data, so the JSON starts at 20.
    // With 100 bytes of JSON the next chunk starts at 120 and its data at 128. Both lengths are
    // clamped to the file's end.
    const size_t length = std::min<size_t>(loadLE32(file.data() + 12), file.size() - 20);
    const size_t bin = 20 + length;
    if (binary && bin + 8 <= file.size())
        binary->assign(file.begin() + std::ptrdiff_t(bin + 8),
                       file.begin() + std::ptrdiff_t(std::min<size_t>(file.size(), bin + 8 + loadLE32(file.data() + bin))));
    // With exceptions off, malformed JSON comes back as a discarded value, which the caller can
    // test for.
    return Json::parse(file.begin() + 20, file.begin() + std::ptrdiff_t(bin), nullptr, false);
}

} // namespace gltftest
