// Compressed glTF geometry against the model it was made from. The test
// writes a source model, gltfpack packs it (meshopt compression, with and
// without its filters, with and without quantization) and the Draco
// encoder library compresses its mesh; each packed file must load with
// the source's triangles: every corner's position, normal and texture
// coordinate in the model's space, within what the packing's quantization
// keeps. Damaged compressed data is refused with a message naming the
// extension and the file. No GL context.

#include "tests/model/CompressedFixtures.h"
#include "tests/model/GltfFixtures.h"
#include "tests/model/ModelSummary.h"

#include "model/GltfCompression.h"
#include "model/Model.h"
#include "system/Bytes.h"
#include "system/Message.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <meshoptimizer.h>

// The declarations as the reader compiles tinygltf (model/GltfReader.cpp).
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#define TINYGLTF_NO_FS
#include <fstream>
#include <tiny_gltf.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

using namespace gltftest;
using namespace demokit::internal;

namespace {

using Triangles = std::vector<std::array<WorldCorner, 3>>;

// The sphere's mesh placed by a turned node and again by its scaled child.
void placeTwice(Writer& w, const Json& primitive)
{
    const int mesh = w.add("meshes", { { "primitives", Json::array({ primitive }) } });
    const int inner = w.add("nodes", { { "name", "inner" }, { "mesh", mesh }, { "translation", { 0, 3, 0 } },
                                       { "scale", { 0.5, 0.5, 0.5 } } });
    const int outer = w.add("nodes", { { "name", "outer" },
                                       { "mesh", mesh },
                                       { "translation", { 1, 2, 3 } },
                                       { "rotation", { 0, 0.3826834, 0, 0.9238795 } },
                                       { "children", { inner } } });
    w.doc["scenes"] = Json::array({ { { "nodes", { outer } } } });
    w.doc["scene"] = 0;
}

const MeshData ball = sphere(6, 10, 2.0f);

// The source: the sphere with normals and texture coordinates, textured so
// that gltfpack keeps them.
std::string writeSource(const TempDir& dir)
{
    Writer w;
    const int texture = w.texture(w.imageFile("stone.png"));
    const int material =
        w.add("materials", { { "pbrMetallicRoughness", { { "baseColorTexture", { { "index", texture } } } } } });
    Json primitive = plainPrimitive(w, ball, unsignedShortType);
    primitive["material"] = material;
    placeTwice(w, primitive);
    dir.write("stone.png", makeImage({ "-size", "4x4", "xc:gray" }, "png"));
    return w.write(dir, "source", Form::External);
}

// The same, its mesh Draco-compressed.
std::string writeDraco(const TempDir& dir, const DracoSettings& settings, Form form)
{
    Writer w;
    placeTwice(w, dracoPrimitive(w, ball, settings));
    return w.write(dir, "draco", form);
}

// Messages of a load, kept from the console.
struct QuietMessages {
    std::string errors;
    QuietMessages()
    {
        setMessageHandler([this](MessageLevel level, const char*, const char* text) {
            if (level == MessageLevel::error)
                errors += std::string(text) + "\n";
        });
    }
    ~QuietMessages() { setMessageHandler({}); }
};

Triangles load(const std::string& path, std::string* errors = nullptr)
{
    QuietMessages messages;
    const std::unique_ptr<SceneNode> root(loadModel(path.c_str()));
    if (errors)
        *errors = messages.errors;
    return root ? worldTriangles(root.get()) : Triangles();
}

struct Tolerance {
    float position;
    float normalDot; // the least cosine between a normal and the source's
    float tex;
};

// gltfpack's dequantizing texture transform, when the file has one: the
// file's coordinates are offset + scale * stored, v counted from the
// image's top (the reader turns it to run up the image).
vec2 untransformed(const Json& doc, const vec2& tex)
{
    const Json* transform = nullptr;
    if (doc.contains("materials"))
        for (const Json& material : doc["materials"]) {
            const Json info = material.value("pbrMetallicRoughness", Json::object()).value("baseColorTexture", Json::object());
            if (info.contains("extensions") && info["extensions"].contains("KHR_texture_transform"))
                transform = &material["pbrMetallicRoughness"]["baseColorTexture"]["extensions"]["KHR_texture_transform"];
        }
    if (!transform)
        return tex;
    const Json offset = transform->value("offset", Json::array({ 0, 0 }));
    const Json scale = transform->value("scale", Json::array({ 1, 1 }));
    const float u = offset[0].get<float>() + scale[0].get<float>() * tex.x;
    const float v = offset[1].get<float>() + scale[1].get<float>() * (1 - tex.y);
    return vec2(u, 1 - v);
}

bool close(const WorldCorner& a, const WorldCorner& b, const Tolerance& t)
{
    return (a.position - b.position).length() <= t.position && (a.normal & b.normal) >= t.normalDot
        && std::fabs(a.tex.x - b.tex.x) <= t.tex && std::fabs(a.tex.y - b.tex.y) <= t.tex;
}

// Each triangle of got is one of expected, its corners in the same turn
// (a packer may start a triangle at another corner), and each expected
// one is met once. Empty when they agree, otherwise the first that differs.
std::string sameTriangles(const Triangles& expected, Triangles got, const Tolerance& t)
{
    if (got.size() != expected.size())
        return std::to_string(got.size()) + " triangles, the source has " + std::to_string(expected.size());
    std::vector<char> met(expected.size(), 0);
    for (const auto& triangle : got) {
        bool found = false;
        for (size_t e = 0; e < expected.size() && !found; ++e)
            for (size_t turn = 0; turn < 3 && !met[e] && !found; ++turn)
                if (close(triangle[turn], expected[e][0], t) && close(triangle[(turn + 1) % 3], expected[e][1], t)
                    && close(triangle[(turn + 2) % 3], expected[e][2], t)) {
                    met[e] = 1;
                    found = true;
                }
        if (!found) {
            const vec3& p = triangle[0].position;
            return "no source triangle like the one at " + std::to_string(p.x) + " " + std::to_string(p.y) + " "
                 + std::to_string(p.z);
        }
    }
    return "";
}

struct Packing {
    const char* name;
    std::vector<std::string> options;
    const char* output;
    Tolerance tolerance;
};

void PrintTo(const Packing& packing, std::ostream* out)
{
    *out << packing.name;
}

// Quantized positions keep 14 bits of the sphere's 4-unit extent, normals
// 8 bits (a degree or so), texture coordinates 12 bits.
const Tolerance quantized = { 1e-3f, 0.995f, 1e-3f };
const Tolerance unquantized = { 1e-5f, 0.99999f, 1e-6f };

class GltfPackedTest : public testing::TestWithParam<Packing> {};

TEST_P(GltfPackedTest, LoadsWithTheSourcesTriangles)
{
    const Packing& packing = GetParam();
    TempDir dir;
    const std::string source = writeSource(dir);
    const std::string packed = dir.file(packing.output);
    ASSERT_EQ(runGltfpack(source, packed, packing.options), "");
    const Triangles expected = load(source);
    ASSERT_EQ(expected.size(), 2u * 100u); // two placements of 10 x 6 quads less the poles' halves
    std::string errors;
    Triangles got = load(packed, &errors);
    ASSERT_FALSE(got.empty()) << errors;
    const Json doc = jsonOf([&] {
        const std::string bytes = readFileBytes(packed);
        return Bytes(bytes.begin(), bytes.end());
    }());
    for (auto& triangle : got)
        for (WorldCorner& corner : triangle)
            corner.tex = untransformed(doc, corner.tex);
    EXPECT_EQ(sameTriangles(expected, got, packing.tolerance), "");
}

INSTANTIATE_TEST_SUITE_P(Gltfpack, GltfPackedTest,
                         testing::Values(Packing{ "MeshoptQuantizedGlb", { "-c" }, "packed.glb", quantized },
                                         Packing{ "MeshoptFiltersGltf", { "-cc" }, "packed.gltf", quantized },
                                         Packing{ "MeshoptWithFallbackGlb", { "-cf" }, "packed.glb", quantized },
                                         Packing{ "MeshoptFloatsGlb", { "-c", "-noq" }, "packed.glb", unquantized },
                                         Packing{ "QuantizedOnlyGltf", {}, "packed.gltf", quantized },
                                         Packing{ "MeshoptFineQuantizationGlb",
                                                  { "-cc", "-vp", "16", "-vn", "12", "-vt", "16" }, "packed.glb",
                                                  { 1e-4f, 0.9999f, 1e-4f } }),
                         [](const testing::TestParamInfo<Packing>& info) { return std::string(info.param.name); });

struct DracoForm {
    const char* name;
    DracoSettings settings;
    Form form;
    Tolerance tolerance;
};

void PrintTo(const DracoForm& form, std::ostream* out)
{
    *out << form.name;
}

class GltfDracoTest : public testing::TestWithParam<DracoForm> {};

TEST_P(GltfDracoTest, LoadsWithTheSourcesTriangles)
{
    const DracoForm& form = GetParam();
    TempDir dir;
    const Triangles expected = load(writeSource(dir));
    std::string errors;
    const Triangles got = load(writeDraco(dir, form.settings, form.form), &errors);
    ASSERT_FALSE(got.empty()) << errors;
    EXPECT_EQ(sameTriangles(expected, got, form.tolerance), "");
}

// Draco's quantization: 14 bits of positions, 10 of normals (octahedral),
// 12 of texture coordinates.
INSTANTIATE_TEST_SUITE_P(
    Draco, GltfDracoTest,
    testing::Values(DracoForm{ "QuantizedGlb", { 14, 10, 12, false }, Form::Binary, { 1e-3f, 0.999f, 1e-3f } },
                    DracoForm{ "QuantizedSequentialDataUri", { 14, 10, 12, true }, Form::DataUri, { 1e-3f, 0.999f, 1e-3f } },
                    DracoForm{ "LosslessExternal", { 0, 0, 0, false }, Form::External, unquantized }),
    [](const testing::TestParamInfo<DracoForm>& info) { return std::string(info.param.name); });

// ---- Damaged files: each a change to a good one, and what the refusal says.

// A packed or written file: its JSON and buffer, changed and written back
// as a .gltf beside its .bin.
struct Editable {
    Json doc;
    Bytes bin;
    std::string binName;

    // The buffer view of the first primitive's attribute (or "indices").
    Json& view(const std::string& attribute)
    {
        const Json& primitive = doc["meshes"][0]["primitives"][0];
        const int accessor = attribute == "indices" ? primitive["indices"].get<int>()
                                                    : primitive["attributes"][attribute].get<int>();
        return doc["bufferViews"][doc["accessors"][accessor]["bufferView"].get<int>()];
    }
    Json& meshopt(const std::string& attribute) { return view(attribute)["extensions"]["EXT_meshopt_compression"]; }
    Json& primitive() { return doc["meshes"][0]["primitives"][0]; }
    Json& draco() { return primitive()["extensions"]["KHR_draco_mesh_compression"]; }
    Json& accessor(const std::string& attribute)
    {
        const Json& p = primitive();
        return doc["accessors"][attribute == "indices" ? p["indices"].get<int>() : p["attributes"][attribute].get<int>()];
    }
};

Editable editable(const std::string& gltf)
{
    Editable e;
    const std::string text = readFileBytes(gltf);
    e.doc = Json::parse(text);
    e.binName = e.doc["buffers"][0]["uri"].get<std::string>();
    const std::string bin = readFileBytes(gltf.substr(0, gltf.rfind('/') + 1) + e.binName);
    e.bin.assign(bin.begin(), bin.end());
    return e;
}

std::string write(const TempDir& dir, const Editable& e)
{
    dir.write(e.binName, e.bin);
    return dir.write("damaged.gltf", e.doc.dump());
}

struct Damage {
    const char* name;
    bool draco; // a change to the Draco file, otherwise to gltfpack's
    std::function<void(Editable&)> change;
    const char* words;
};

void PrintTo(const Damage& damage, std::ostream* out)
{
    *out << damage.name;
}

const Damage damages[] = {
    { "MeshoptStreamCutShort", false,
      [](Editable& e) { e.meshopt("POSITION")["byteLength"] = e.meshopt("POSITION")["byteLength"].get<int>() - 8; },
      "damaged compressed data" },
    { "MeshoptStreamHeaderDamaged", false,
      [](Editable& e) { e.bin[e.meshopt("POSITION").value("byteOffset", size_t(0))] = 0xFF; },
      "damaged compressed data" },
    { "MeshoptIndexStreamDamaged", false,
      [](Editable& e) { e.bin[e.meshopt("indices").value("byteOffset", size_t(0))] = 0x00; },
      "damaged compressed data" },
    { "MeshoptCountPastTheView", false, [](Editable& e) { e.meshopt("POSITION")["count"] = e.meshopt("POSITION")["count"].get<int>() + 1; },
      "count times byteStride" },
    { "MeshoptCountPastTheStream", false,
      [](Editable& e) {
          e.meshopt("POSITION")["count"] = 1 << 28;
          e.view("POSITION")["byteLength"] = uint64_t(1 << 28) * e.meshopt("POSITION")["byteStride"].get<uint64_t>();
      },
      "compressed bytes hold" },
    { "MeshoptUnknownFilter", false, [](Editable& e) { e.meshopt("NORMAL")["filter"] = "WAVELET"; },
      "unknown filter \"WAVELET\"" },
    { "MeshoptFilterOfAnotherStride", false, [](Editable& e) { e.meshopt("NORMAL")["filter"] = "QUATERNION"; },
      "does not suit its mode and filter" },
    { "MeshoptUnknownMode", false, [](Editable& e) { e.meshopt("indices")["mode"] = "STRIPS"; }, "unknown mode \"STRIPS\"" },
    { "MeshoptTrianglesNotInThrees", false,
      [](Editable& e) {
          const int count = e.meshopt("indices")["count"].get<int>() - 1;
          e.meshopt("indices")["count"] = count;
          e.view("indices")["byteLength"] = count * e.meshopt("indices")["byteStride"].get<int>();
      },
      "not a multiple of 3" },
    { "MeshoptStreamOutsideItsBuffer", false, [](Editable& e) { e.meshopt("NORMAL")["byteOffset"] = uint64_t(1) << 40; },
      "compressed data outside its buffer" },
    { "MeshoptNoCount", false, [](Editable& e) { e.meshopt("NORMAL").erase("count"); }, "no valid count" },
    { "MeshoptPlainViewInTheFallback", false, [](Editable& e) { e.view("NORMAL").erase("extensions"); },
      "in a fallback buffer without compressed data" },
    { "DracoBitstreamCutShort", true,
      [](Editable& e) {
          Json& v = e.doc["bufferViews"][e.draco()["bufferView"].get<int>()];
          v["byteLength"] = v["byteLength"].get<int>() / 2;
      },
      "mesh 0 primitive 0: damaged Draco data" },
    { "DracoBitstreamDamaged", true,
      [](Editable& e) {
          const Json& v = e.doc["bufferViews"][e.draco()["bufferView"].get<int>()];
          std::memset(&e.bin[v.value("byteOffset", size_t(0))], 'X', 5);
      },
      "damaged Draco data" },
    { "DracoPositionCountDiffers", true, [](Editable& e) { e.accessor("POSITION")["count"] = e.accessor("POSITION")["count"].get<int>() + 1; },
      "POSITION: the accessor counts" },
    { "DracoIndexCountDiffers", true, [](Editable& e) { e.accessor("indices")["count"] = e.accessor("indices")["count"].get<int>() + 3; },
      "the index accessor counts" },
    { "DracoUnknownAttributeId", true, [](Editable& e) { e.draco()["attributes"]["NORMAL"] = 77; },
      "NORMAL: no Draco attribute 77" },
    { "DracoTexcoordsAsVectorsOf3", true, [](Editable& e) { e.accessor("TEXCOORD_0")["type"] = "VEC3"; },
      "the Draco attribute has 2 components, the accessor 3" },
    { "DracoStripMode", true, [](Editable& e) { e.primitive()["mode"] = 5; }, "mode 5 is neither triangles nor points" },
    { "DracoNoBufferView", true, [](Editable& e) { e.draco().erase("bufferView"); }, "no valid bufferView" },
    { "DracoNoSuchBufferView", true, [](Editable& e) { e.draco()["bufferView"] = 99; }, "no such buffer view 99" },
};

class GltfDamagedCompressionTest : public testing::TestWithParam<Damage> {};

TEST_P(GltfDamagedCompressionTest, IsRefusedWithTheExtensionsName)
{
    const Damage& damage = GetParam();
    TempDir dir;
    std::string good;
    if (damage.draco) {
        good = writeDraco(dir, { 14, 10, 12, false }, Form::External);
    } else {
        good = dir.file("packed.gltf");
        ASSERT_EQ(runGltfpack(writeSource(dir), good, { "-cc" }), "");
    }
    ASSERT_FALSE(load(good).empty());
    Editable e = editable(good);
    damage.change(e);
    const std::string path = write(dir, e);
    std::string errors;
    EXPECT_TRUE(load(path, &errors).empty());
    const std::string extension = damage.draco ? "KHR_draco_mesh_compression" : "EXT_meshopt_compression";
    EXPECT_NE(errors.find(path + ": " + extension + ": "), std::string::npos) << errors;
    EXPECT_NE(errors.find(damage.words), std::string::npos) << errors;
}

INSTANTIATE_TEST_SUITE_P(Damaged, GltfDamagedCompressionTest, testing::ValuesIn(damages),
                         [](const testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// A file that also needs an extension the reader lacks is refused by that
// name, not by what tinygltf or the decoders would make of it.
TEST(GltfCompressionTest, AnExtensionStillUnsupportedIsNamed)
{
    TempDir dir;
    const std::string packed = dir.file("packed.gltf");
    ASSERT_EQ(runGltfpack(writeSource(dir), packed, { "-c" }), "");
    for (const std::string& good : { packed, writeDraco(dir, { 14, 10, 12, false }, Form::External) }) {
        Editable e = editable(good);
        e.doc["extensionsRequired"].push_back("EXT_unheard_of");
        const std::string path = write(dir, e);
        std::string errors;
        EXPECT_TRUE(load(path, &errors).empty());
        EXPECT_NE(errors.find(path + ": requires EXT_unheard_of, which this reader lacks"), std::string::npos) << errors;
    }
}

// ---- The decoded data itself, where the model does not show it: the file
// parsed as the reader parses it.

bool parseDecoded(const std::string& path, tinygltf::Model& model, std::string& error)
{
    const std::string text = readFileBytes(path);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const bool binary = text.compare(0, 4, "glTF") == 0 && text.size() >= 20;
    const char* json = binary ? text.data() + 20 : text.data();
    const size_t jsonLength = binary ? loadLE32(bytes + 12) : text.size();
    CompressedGltf compressed;
    std::vector<unsigned char> rewritten;
    if (!prepareCompressedGltf(bytes, text.size(), json, jsonLength, binary, compressed, rewritten, error))
        return false;
    const unsigned char* parsed = rewritten.empty() ? bytes : rewritten.data();
    const unsigned length = static_cast<unsigned>(rewritten.empty() ? text.size() : rewritten.size());
    tinygltf::TinyGLTF loader;
    std::string warning;
    const bool loaded = binary ? loader.LoadBinaryFromMemory(&model, &error, &warning, parsed, length, "")
                               : loader.LoadASCIIFromString(&model, &error, &warning,
                                                            reinterpret_cast<const char*>(parsed), length, "");
    return loaded && decodeCompressedGltf(model, compressed, [](uint64_t) { return true; }, error);
}

// gltfpack packs animation curves with the QUATERNION filter (rotations)
// and the EXPONENTIAL one (translations and scales): decoded, they are
// the curves it writes without compression, to the filters' precision.
TEST(GltfCompressionTest, AnimationFiltersDecodeToTheUncompressedCurves)
{
    TempDir dir;
    Writer w;
    const int mesh = w.add("meshes", { { "primitives", Json::array({ plainPrimitive(w, sphere(3, 4, 1), unsignedShortType) }) } });
    w.doc["scenes"] = Json::array({ { { "nodes", { w.add("nodes", { { "name", "moving" }, { "mesh", mesh } }) } } } });
    const int times = w.values({ 0, 1, 2 }, floatType, "SCALAR");
    w.doc["accessors"][times]["min"] = { 0 };
    w.doc["accessors"][times]["max"] = { 2 };
    const int rotations = w.floats({ 0, 0, 0, 1, 0, 0.7071068f, 0, 0.7071068f, 0.5f, 0.5f, 0.5f, 0.5f }, "VEC4");
    const int translations = w.floats({ 0, 0, 0, 1.5f, -2, 300, -0.001f, 0, 7 }, "VEC3");
    const int scales = w.floats({ 1, 1, 1, 2, 0.25f, 2, 1, 1, 1 }, "VEC3");
    Json samplers = Json::array(), channels = Json::array();
    for (const auto& [output, path] : { std::make_pair(rotations, "rotation"), std::make_pair(translations, "translation"),
                                        std::make_pair(scales, "scale") }) {
        channels.push_back({ { "sampler", samplers.size() }, { "target", { { "node", 0 }, { "path", path } } } });
        samplers.push_back({ { "input", times }, { "output", output } });
    }
    w.add("animations", { { "samplers", samplers }, { "channels", channels } });
    const std::string source = w.write(dir, "animated", Form::External);
    ASSERT_EQ(runGltfpack(source, dir.file("plain.glb"), { "-kn" }), "");
    ASSERT_EQ(runGltfpack(source, dir.file("filtered.glb"), { "-kn", "-cc" }), "");

    const std::string doc = readFileBytes(dir.file("filtered.glb"));
    for (const char* filter : { "\"QUATERNION\"", "\"EXPONENTIAL\"" })
        EXPECT_NE(doc.find(filter), std::string::npos) << "gltfpack no longer uses " << filter;
    QuietMessages messages;
    const std::unique_ptr<Model> plain = readModel(dir.file("plain.glb").c_str());
    const std::unique_ptr<Model> filtered = readModel(dir.file("filtered.glb").c_str());
    ASSERT_TRUE(plain && filtered) << messages.errors;
    ASSERT_EQ(plain->animations.size(), 1u);
    ASSERT_EQ(filtered->animations.size(), 1u);
    const auto& expectedSamplers = plain->animations[0].samplers;
    const auto& gotSamplers = filtered->animations[0].samplers;
    ASSERT_EQ(gotSamplers.size(), expectedSamplers.size());
    // Rotations keep 12 bits; the exponential filter gives the components
    // of a key one exponent, so each keeps 16 bits of the largest.
    for (size_t s = 0; s < gotSamplers.size(); ++s) {
        const AnimationSampler& expected = expectedSamplers[s];
        const AnimationSampler& got = gotSamplers[s];
        ASSERT_EQ(got.times, expected.times) << "sampler " << s;
        ASSERT_EQ(got.components, expected.components) << "sampler " << s;
        ASSERT_EQ(got.values.size(), expected.values.size()) << "sampler " << s;
        const size_t n = static_cast<size_t>(expected.components);
        for (size_t key = 0; key * n < got.values.size(); ++key) {
            float largest = 0;
            for (size_t c = 0; c < n; ++c)
                largest = std::max(largest, std::fabs(expected.values[key * n + c]));
            for (size_t c = 0; c < n; ++c)
                EXPECT_NEAR(got.values[key * n + c], expected.values[key * n + c], 2e-3f + largest / 32768)
                    << "sampler " << s << " key " << key << " component " << c;
        }
    }
}

// A meshopt stream at its densest (an attribute whose bytes never change)
// is within the bound the reader holds streams to, and a view claiming one
// element more than that bound is refused before its room is made.
TEST(GltfCompressionTest, TheDensestStreamsStayWithinTheBound)
{
    const size_t stride = 12, count = 300000;
    const std::vector<unsigned char> zeros(count * stride, 0);
    Bytes stream(meshopt_encodeVertexBufferBound(count, stride));
    stream.resize(meshopt_encodeVertexBuffer(stream.data(), stream.size(), zeros.data(), count, stride));
    ASSERT_FALSE(stream.empty());
    for (const size_t claimed : { count, stream.size() * 64 / stride + 1 }) {
        Writer w;
        w.accessor(meshoptView(w, stream, claimed, stride, "ATTRIBUTES"), 0, floatType, claimed, "VEC3");
        TempDir dir;
        const std::string path = dir.write("dense.glb", meshoptGlb(w));
        tinygltf::Model model;
        std::string error;
        if (claimed == count) {
            ASSERT_TRUE(parseDecoded(path, model, error)) << error;
            const std::vector<unsigned char>& decoded =
                model.buffers[static_cast<size_t>(model.bufferViews[0].buffer)].data;
            EXPECT_EQ(decoded, zeros);
        } else {
            EXPECT_FALSE(parseDecoded(path, model, error));
            EXPECT_NE(error.find("compressed bytes hold"), std::string::npos) << error;
        }
    }
}

} // namespace
