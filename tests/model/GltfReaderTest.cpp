// What the glTF reader makes of the file's data, value by value, and the
// damaged files it refuses: each check the reader makes before using the
// data, with the message it gives. No GL context: meshes are finished
// without buffers and textures.

#include "tests/model/GltfFixtures.h"

#include "files/FileData.h"
#include "model/GltfReader.h"
#include "model/Model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace gltftest;

namespace {

// A textured unit square: accessors 0 POSITION, 1 NORMAL, 2 TEXCOORD_0,
// 3 indices (views likewise), material 0, node 0 in scene 0.
Writer baseScene()
{
    Writer w;
    const int material = w.add("materials", { { "pbrMetallicRoughness", { { "baseColorFactor", { 1, 0, 0, 1 } } } } });
    const int pos = w.floats({ 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0 }, "VEC3");
    const int n = w.floats({ 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1 }, "VEC3");
    const int uv = w.floats({ 0, 1, 1, 1, 1, 0, 0, 0 }, "VEC2");
    const int indices = w.values({ 0, 1, 2, 0, 2, 3 }, unsignedShortType, "SCALAR");
    const Json primitive = { { "attributes", { { "POSITION", pos }, { "NORMAL", n }, { "TEXCOORD_0", uv } } },
                             { "indices", indices },
                             { "material", material } };
    const int mesh = w.add("meshes", { { "primitives", Json::array({ primitive }) } });
    w.doc["scenes"] = Json::array({ { { "nodes", { w.add("nodes", { { "mesh", mesh } }) } } } });
    return w;
}

// The scene as readGltf gives it, from a .gltf with a data: URI (nothing
// else to find) or the form asked for.
bool read(const Writer& w, GltfScene& scene, Form form = Form::DataUri, std::string* messages = nullptr)
{
    TempDir dir;
    const std::string path = w.write(dir, "model", form);
    FileData file(path.c_str());
    testing::internal::CaptureStderr();
    const bool ok = readGltf(&file, path, form == Form::Binary, scene);
    const std::string err = testing::internal::GetCapturedStderr();
    if (messages)
        *messages = err;
    return ok;
}

// The shared scene of that name (peerFixtures), read in the form asked for.
bool readFixture(const std::string& name, GltfScene& scene, Form form = Form::DataUri)
{
    for (const Fixture& fixture : peerFixtures())
        if (fixture.name == name) {
            Writer w;
            TempDir dir;
            fixture.build(w, dir);
            return read(w, scene, form);
        }
    ADD_FAILURE() << "no fixture " << name;
    return false;
}

void putFloat(Bytes& bin, size_t at, float value)
{
    std::memcpy(&bin[at], &value, 4);
}

} // namespace

TEST(GltfReaderTest, SparseValuesReplaceTheirElements)
{
    GltfScene scene;
    ASSERT_TRUE(readFixture("Sparse", scene));
    ASSERT_EQ(scene.parts.size(), 1u);
    const std::vector<Vertex>& v = scene.parts[0].vertices;
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[1].pos.x, 1);
    EXPECT_EQ(v[1].pos.y, 0);
    EXPECT_EQ(v[2].pos.y, 3);
    EXPECT_EQ(v[3].pos.x, 0);
    EXPECT_EQ(v[3].pos.y, 3);
}

TEST(GltfReaderTest, NormalizedIntegersAndColours)
{
    GltfScene scene;
    ASSERT_TRUE(readFixture("NormalizedAttributes", scene));
    ASSERT_EQ(scene.parts.size(), 2u);
    for (const ModelPart& part : scene.parts) {
        EXPECT_TRUE(part.hasColors);
        EXPECT_FALSE(part.hasNormals);
        // (255, 0) is u = 1 at the top of the image: v = 1 - 0 up the image.
        EXPECT_FLOAT_EQ(part.vertices[1].tex.x, 1);
        EXPECT_FLOAT_EQ(part.vertices[1].tex.y, 1);
        EXPECT_FLOAT_EQ(part.vertices[2].tex.y, 0);
    }
    const Vertex& rgb = scene.parts[0].vertices[1];
    EXPECT_EQ(rgb.color.x, 0);
    EXPECT_EQ(rgb.color.y, 1);
    EXPECT_EQ(rgb.color.w, 1); // vec3 colours are opaque
    const Vertex& rgba = scene.parts[1].vertices[1];
    EXPECT_EQ(rgba.color.x, 0);
    EXPECT_NEAR(rgba.color.y, 32768 / 65535.0, 1e-6);
    EXPECT_EQ(rgba.color.w, 1);
    EXPECT_EQ(scene.parts[1].vertices[0].color.x, 1);
}

TEST(GltfReaderTest, MaterialSlotsSamplerAndEmbeddedImage)
{
    GltfScene scene;
    ASSERT_TRUE(readFixture("Materials", scene, Form::Binary));
    ASSERT_EQ(scene.parts.size(), 4u);
    const PartMaterial& red = scene.parts[0].material;
    EXPECT_EQ(red.name, "red");
    EXPECT_FLOAT_EQ(red.color.y, 0.25f);
    EXPECT_FLOAT_EQ(red.color.w, 0.75f);
    EXPECT_EQ(red.diffuseMap, "base.png");
    EXPECT_EQ(red.normalMap, "bump map.jpg");
    EXPECT_EQ(red.specularMap, "spec.tga");
    // The base colour texture's sampler serves every map.
    EXPECT_EQ(red.wrapS, 0x812Fu);
    EXPECT_EQ(red.wrapT, 0x8370u);
    EXPECT_EQ(red.minFilter, 0x2600u);
    EXPECT_EQ(red.magFilter, 0x2600u);
    EXPECT_EQ(scene.parts[1].material.wrapS, 0x2901u); // glTF's default, repeat
    EXPECT_EQ(scene.parts[1].material.minFilter, 0u);  // none given: the framework's

    const PartMaterial& embedded = scene.parts[2].material;
    EXPECT_TRUE(embedded.diffuseMap.empty());
    ASSERT_EQ(scene.embeddedMaps[2][0], 4);
    ASSERT_EQ(scene.images.size(), 5u);
    ASSERT_NE(scene.images[4], nullptr);
    const Texture& image = *scene.images[4];
    ASSERT_EQ(image.getWidth(), 2);
    ASSERT_EQ(image.getHeight(), 2);
    // Decoded as a PNG file would be: bottom row (blue, white) first.
    const int n = image.getNumComponents();
    const unsigned char* p = image.getData();
    EXPECT_EQ(p[2], 255); // blue
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[2 * n + 0], 255); // red, top-left
    EXPECT_EQ(p[2 * n + 1], 0);
    // The plain part without a material stays white without maps.
    EXPECT_EQ(scene.parts[3].material.color.x, 1);
    EXPECT_TRUE(scene.parts[3].material.diffuseMap.empty());
}

TEST(GltfReaderTest, TangentSignGivesTheBinormal)
{
    for (float w : { 1.0f, -1.0f }) {
        Writer writer = baseScene();
        const int tangents = writer.floats({ 1, 0, 0, w, 1, 0, 0, w, 1, 0, 0, w, 1, 0, 0, w }, "VEC4");
        writer.doc["meshes"][0]["primitives"][0]["attributes"]["TANGENT"] = tangents;
        GltfScene scene;
        ASSERT_TRUE(read(writer, scene));
        const ModelPart& part = scene.parts[0];
        EXPECT_TRUE(part.hasTangents);
        // n = +z, t = +x: cross(n, t) = +y, times w.
        EXPECT_EQ(part.vertices[0].t.x, 1);
        EXPECT_EQ(part.vertices[0].b.y, w);
    }
}

TEST(GltfReaderTest, NodePlacement)
{
    Writer w = baseScene();
    const double s = std::sqrt(0.5);
    w.doc["nodes"][0]["translation"] = { 1, 2, 3 };
    w.doc["nodes"][0]["rotation"] = { 0, 0, s, s };
    w.doc["nodes"][0]["scale"] = { 2, 3, 4 };
    // A matrix node: column-major, a shift of (5, 6, 7) and x doubled.
    w.add("nodes", { { "matrix", { 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1 } } });
    w.doc["scenes"][0]["nodes"] = { 0, 1 };
    GltfScene scene;
    ASSERT_TRUE(read(w, scene));
    ASSERT_EQ(scene.roots.size(), 2u);
    // A point on x, scaled by 2 and turned 90 degrees about z, lies on +y:
    // GL applies the link as position + p x orientation (m[i] is column i).
    const GltfNode& trs = scene.nodes[static_cast<size_t>(scene.roots[0])];
    EXPECT_EQ(trs.position.z, 3);
    EXPECT_NEAR(trs.orientation.m[0][0], 0, 1e-6);
    EXPECT_NEAR(trs.orientation.m[0][1], 2, 1e-6);
    EXPECT_NEAR(trs.orientation.m[1][0], -3, 1e-6);
    EXPECT_NEAR(trs.orientation.m[2][2], 4, 1e-6);
    const GltfNode& matrix = scene.nodes[static_cast<size_t>(scene.roots[1])];
    EXPECT_EQ(matrix.position.x, 5);
    EXPECT_EQ(matrix.position.z, 7);
    EXPECT_EQ(matrix.orientation.m[0][0], 2);
    EXPECT_TRUE(matrix.parts.empty());
}

TEST(GltfReaderTest, DefaultSceneIsTheOneDrawn)
{
    Writer w = baseScene();
    w.add("nodes", { { "mesh", 0 }, { "translation", { 9, 0, 0 } } });
    w.doc["scenes"].push_back({ { "nodes", { 1 } } });
    w.doc["scene"] = 1;
    GltfScene scene;
    ASSERT_TRUE(read(w, scene));
    ASSERT_EQ(scene.roots.size(), 1u);
    EXPECT_EQ(scene.nodes[static_cast<size_t>(scene.roots[0])].position.x, 9);
}

TEST(GltfReaderTest, PointsAndLinesAreSkippedWithANote)
{
    Writer w = baseScene();
    Json lines = w.doc["meshes"][0]["primitives"][0];
    lines["mode"] = 1;
    w.doc["meshes"][0]["primitives"].push_back(lines);
    GltfScene scene;
    std::string messages;
    ASSERT_TRUE(read(w, scene, Form::DataUri, &messages));
    EXPECT_EQ(scene.parts.size(), 1u);
    EXPECT_NE(messages.find("points or lines"), std::string::npos) << messages;
}

TEST(GltfReaderTest, Extensions)
{
    struct Case {
        const char* name;
        bool required;
        bool loads;
    } cases[] = {
        { "EXT_mesh_gpu_instancing", true, false },
        { "KHR_draco_mesh_compression", true, true },
        { "EXT_meshopt_compression", true, true },
        { "KHR_mesh_quantization", true, true },
        { "KHR_materials_sheen", false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Writer w = baseScene();
        w.doc["extensionsUsed"] = { c.name };
        if (c.required)
            w.doc["extensionsRequired"] = { c.name };
        GltfScene scene;
        std::string messages;
        EXPECT_EQ(read(w, scene, Form::DataUri, &messages), c.loads);
        if (!c.loads) {
            EXPECT_NE(messages.find(c.name), std::string::npos) << messages;
        }
    }
}

namespace {

struct Damage {
    const char* what;
    std::function<void(Writer&)> change;
    const char* message; // part of the one line on standard error
    Form form = Form::DataUri;
};

const uint64_t huge = std::numeric_limits<uint64_t>::max() - 3;

std::vector<Damage> damages()
{
    return {
        { "accessor past its view", [](Writer& w) { w.doc["accessors"][0]["count"] = 5; }, "accessor outside its buffer view" },
        { "accessor offset overflowing", [](Writer& w) { w.doc["accessors"][0]["byteOffset"] = huge; },
          "accessor outside its buffer view" },
        { "view past its buffer", [](Writer& w) { w.doc["bufferViews"][0]["byteLength"] = 4096; },
          "buffer view outside its buffer" },
        { "view offset overflowing", [](Writer& w) { w.doc["bufferViews"][1]["byteOffset"] = huge; },
          "buffer view outside its buffer" },
        { "count overflowing", [](Writer& w) { w.doc["accessors"][0]["count"] = uint64_t(1) << 62; }, "too many elements" },
        { "count past the limit without a view",
          [](Writer& w) {
              w.doc["accessors"][0].erase("bufferView");
              w.doc["accessors"][0]["count"] = 1 << 30;
          },
          "too many" },
        { "stride below the element", [](Writer& w) { w.doc["bufferViews"][0]["byteStride"] = 4; },
          "stride smaller than an element" },
        { "index past the vertices",
          [](Writer& w) {
              const uint16_t seven = 7;
              std::memcpy(&w.bin[w.doc["bufferViews"][3]["byteOffset"].get<size_t>() + 2], &seven, 2);
          },
          "index 7 past the 4 vertices" },
        { "float indices", [](Writer& w) { w.doc["meshes"][0]["primitives"][0]["indices"] = 1; },
          "indices not unsigned integers" },
        { "NaN position", [](Writer& w) { putFloat(w.bin, 4, std::nanf("")); }, "position not finite" },
        { "infinite position", [](Writer& w) { putFloat(w.bin, 12, INFINITY); }, "position not finite" },
        { "attribute counts differ", [](Writer& w) { w.doc["accessors"][2]["count"] = 3; }, "count differs" },
        { "no such accessor", [](Writer& w) { w.doc["meshes"][0]["primitives"][0]["attributes"]["NORMAL"] = 17; },
          "no such accessor" },
        { "sparse index outside",
          [](Writer& w) {
              const int indices = w.view(pack({ 9 }, unsignedByteType));
              const int values = w.view(pack({ 0, 0, 0 }, floatType));
              w.doc["accessors"][0]["sparse"] = { { "count", 1 },
                                                  { "indices", { { "bufferView", indices }, { "componentType", unsignedByteType } } },
                                                  { "values", { { "bufferView", values } } } };
          },
          "sparse index outside the accessor" },
        { "sparse count past the accessor",
          [](Writer& w) {
              const int indices = w.view(pack({ 0, 1, 2, 3, 0 }, unsignedByteType));
              const int values = w.view(pack(std::vector<double>(15, 0.0), floatType));
              w.doc["accessors"][0]["sparse"] = { { "count", 5 },
                                                  { "indices", { { "bufferView", indices }, { "componentType", unsignedByteType } } },
                                                  { "values", { { "bufferView", values } } } };
          },
          "bad sparse count" },
        { "unknown mode", [](Writer& w) { w.doc["meshes"][0]["primitives"][0]["mode"] = 9; }, "unknown mode 9" },
        { "node its own parent", [](Writer& w) { w.doc["nodes"][0]["children"] = { 0 }; }, "its own ancestor" },
        { "node cycle",
          [](Writer& w) {
              w.add("nodes", { { "children", { 2 } } });
              w.add("nodes", { { "children", { 1 } } });
          },
          "its own ancestor" },
        { "node with two parents",
          [](Writer& w) {
              w.add("nodes", { { "children", { 0 } } });
              w.add("nodes", { { "children", { 0 } } });
          },
          "two parents" },
        { "scene places a child",
          [](Writer& w) {
              w.add("nodes", { { "children", { 0 } } });
              w.doc["scenes"][0]["nodes"] = { 0, 1 };
          },
          "placed twice" },
        { "no such child", [](Writer& w) { w.doc["nodes"][0]["children"] = { 5 }; }, "no such child node 5" },
        { "no such mesh", [](Writer& w) { w.doc["nodes"][0]["mesh"] = 3; }, "no such mesh 3" },
        { "no such scene", [](Writer& w) { w.doc["scene"] = 4; }, "no such scene 4" },
        { "no such material", [](Writer& w) { w.doc["meshes"][0]["primitives"][0]["material"] = 6; }, "no such material 6" },
        { "no such texture",
          [](Writer& w) { w.doc["materials"][0]["pbrMetallicRoughness"]["baseColorTexture"] = { { "index", 2 } }; },
          "no such texture" },
        { "matrix of 15 numbers", [](Writer& w) { w.doc["nodes"][0]["matrix"] = std::vector<double>(15, 1.0); }, "bad matrix" },
        { "zero quaternion", [](Writer& w) { w.doc["nodes"][0]["rotation"] = { 0, 0, 0, 0 }; }, "not a quaternion" },
        { "tree too deep",
          [](Writer& w) {
              w.doc["scenes"][0]["nodes"] = { 1 };
              for (int i = 1; i <= 1001; ++i)
                  w.add("nodes", { { "children", { i == 1001 ? 0 : i + 1 } } });
          },
          "deeper than 1000" },
        { "JSON nested too deep",
          [](Writer& w) {
              Json deep = Json::array();
              for (int i = 0; i < 100; ++i)
                  deep = Json::array({ deep });
              w.doc["extras"] = deep;
          },
          "nested deeper than 64" },
        { "required extension", [](Writer& w) { w.doc["extensionsRequired"] = { "EXT_mesh_gpu_instancing" }; },
          "requires the extension EXT_mesh_gpu_instancing" },
        { "image view outside the buffer",
          [](Writer& w) {
              w.doc["bufferViews"].push_back({ { "buffer", 0 }, { "byteOffset", 8 }, { "byteLength", 1 << 20 } });
              w.add("images", { { "bufferView", w.doc["bufferViews"].size() - 1 }, { "mimeType", "image/png" } });
          },
          "image 0: buffer view outside its buffer", Form::Binary },
        { "missing .bin", [](Writer& w) { w.doc["buffers"] = Json::array({ { { "byteLength", 8 }, { "uri", "gone.bin" } } }); },
          "gone.bin" },
    };
}

} // namespace

TEST(GltfReaderTest, DamagedFilesAreRefusedWithTheirMessage)
{
    for (const Damage& d : damages()) {
        SCOPED_TRACE(d.what);
        Writer w = baseScene();
        d.change(w);
        TempDir dir;
        std::string path;
        if (std::string(d.what) == "missing .bin") {
            path = dir.write("model.gltf", w.doc.dump());
        } else {
            path = w.write(dir, "model", d.form);
        }
        testing::internal::CaptureStderr();
        SceneNode* model = loadModel(path.c_str());
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(model, nullptr);
        delete model;
        EXPECT_NE(err.find(d.message), std::string::npos) << err;
        EXPECT_NE(err.find("model.gl"), std::string::npos) << err;
    }
}

TEST(GltfReaderTest, DamagedGlbContainers)
{
    const Bytes good = baseScene().bytes(Form::Binary);
    struct Case {
        const char* what;
        std::function<void(Bytes&)> change;
    } cases[] = {
        { "cut in the JSON", [](Bytes& b) { b.resize(40); } },
        { "cut in the binary chunk", [](Bytes& b) { b.resize(b.size() - 8); } },
        { "JSON chunk longer than the file", [](Bytes& b) { b[12] = 0xff; b[13] = 0xff; b[14] = 0xff; } },
        { "binary chunk longer than the file", [&good](Bytes& b) {
              const size_t at = 20 + (good[12] | good[13] << 8);
              b[at + 2] = 0x7f;
          } },
        { "binary chunk reaching past the file by its own header", [&good](Bytes& b) {
              const size_t at = 20 + (good[12] | good[13] << 8);
              const uint32_t rest = static_cast<uint32_t>(b.size() - at);
              for (int i = 0; i < 4; ++i)
                  b[at + i] = static_cast<unsigned char>(rest >> (8 * i));
          } },
        { "wrong magic", [](Bytes& b) { b[0] = 'x'; } },
        { "only a header", [](Bytes& b) { b.resize(12); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = good;
        c.change(bytes);
        TempDir dir;
        const std::string path = dir.write("broken.glb", bytes);
        testing::internal::CaptureStderr();
        SceneNode* model = loadModel(path.c_str());
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(model, nullptr);
        delete model;
        EXPECT_NE(err.find("broken.glb: "), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}
