// What the glTF reader makes of the file's data, value by value, and the
// damaged files it refuses: each check the reader makes before using the
// data, with the message it gives. No GL context: meshes are finished
// without buffers and textures.

#include "tests/model/GltfFixtures.h"

#include "files/FileData.h"
#include "files/Path.h"
#include "model/Model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>

using namespace gltftest;

namespace {

// A textured unit square: accessors 0 POSITION, 1 NORMAL, 2 TEXCOORD_0,
// 3 indices (views likewise), material 0, node 0 in scene 0.
Writer baseScene()
{
    // The order of the calls below is part of what this gives: accessors and views are numbered as
    // they are added, and the tests below reach them by number and by byte. Positions fill bytes 0
    // to 47 of the binary data (4 x 12), normals 48 to 95. Something added in front would move
    // what putFloat and the damages hit.
    Writer w;
    const int material = w.add("materials", { { "pbrMetallicRoughness", { { "baseColorFactor", { 1, 0, 0, 1 } } } } });
    // Corners run counter-clockwise from (0, 0), so the faces of indices 0 1 2 and 0 2 3 look
    // along +z, as the given normals do. A normal the reader has to rebuild therefore comes out
    // the same, which RepairedWithAWarning relies on.
    const int pos = w.floats({ 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0 }, "VEC3");
    const int n = w.floats({ 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1 }, "VEC3");
    // glTF's v grows downwards, so the bottom corners have v = 1 and the top ones v = 0.
    const int uv = w.floats({ 0, 1, 1, 1, 1, 0, 0, 0 }, "VEC2");
    const int indices = w.values({ 0, 1, 2, 0, 2, 3 }, unsignedShortType, "SCALAR");
    const Json primitive = { { "attributes", { { "POSITION", pos }, { "NORMAL", n }, { "TEXCOORD_0", uv } } },
                             { "indices", indices },
                             { "material", material } };
    const int mesh = w.add("meshes", { { "primitives", Json::array({ primitive }) } });
    // The inner add appends the node and returns its number, which becomes the scene's only root.
    w.doc["scenes"] = Json::array({ { { "nodes", { w.add("nodes", { { "mesh", mesh } }) } } } });
    return w;
}

// The model readModel makes of the writer's document, from a .gltf with a
// data: URI (nothing else to find) or the form asked for.
std::unique_ptr<Model> read(const Writer& w, Form form = Form::DataUri, std::string* messages = nullptr)
{
    TempDir dir;
    const std::string path = w.write(dir, "model", form);
    // googletest allows one capture of standard error at a time, so this must not be called while
    // a test holds its own. The capture is ended before anything is checked, so a failed load
    // cannot leave it open.
    testing::internal::CaptureStderr();
    std::unique_ptr<Model> model = readModel(path.c_str());
    const std::string err = testing::internal::GetCapturedStderr();
    // The text replaces what the string held. A test that reads twice into the same string sees
    // only the second read's messages.
    if (messages)
        *messages = err;
    return model;
}

// The shared scene of that name (peerFixtures), read in the form asked for.
std::unique_ptr<Model> readFixture(const std::string& name, Form form = Form::DataUri)
{
    for (const Fixture& fixture : peerFixtures())
        if (fixture.name == name) {
            Writer w;
            TempDir dir;
            // The fixture builds into the same directory the model is then written to, so files it
            // puts there lie beside the model and relative names resolve.
            fixture.build(w, dir);
            const std::string path = w.write(dir, "model", form);
            testing::internal::CaptureStderr();
            std::unique_ptr<Model> model = readModel(path.c_str());
            testing::internal::GetCapturedStderr();
            return model;
        }
    // ADD_FAILURE records the failure without returning, which a function with a return value
    // needs, since the ASSERT macros return void. The null then stops the caller at its own
    // ASSERT_NE.
    ADD_FAILURE() << "no fixture " << name;
    return nullptr;
}

// Overwrites one float of the binary data; at counts bytes, not elements, and at + 4 must not pass
// the end. With baseScene's layout, 4 is the y of vertex 0, 12 the x of vertex 1, and 48 + 12 the
// x of normal 1.
void putFloat(Bytes& bin, size_t at, float value)
{
    std::memcpy(&bin[at], &value, 4);
}

// at() throws for a number out of range, which googletest reports as a failure of this test rather
// than reading past the vector. The reference is good only as long as the model lives.
const Mesh& meshOf(const Model& model, size_t mesh, size_t primitive = 0)
{
    return *model.meshes.at(mesh).primitives.at(primitive).mesh;
}

// The vertex at corner k of triangle f.
const Vertex& corner(const Mesh& mesh, int f, int k)
{
    return mesh.vertices[mesh.faces[f].index[k]];
}

// Follows a map to its texture and on to the sampler. A texture without one has a negative number
// and gets a default-constructed ModelSampler, which is static because a reference to it is
// returned. The map must be set: a negative texture number becomes a huge size_t, and at() throws.
const ModelSampler& samplerOf(const Model& model, const MaterialMap& map)
{
    static const ModelSampler defaults;
    const int sampler = model.textures.at(static_cast<size_t>(map.texture)).sampler;
    return sampler < 0 ? defaults : model.samplers.at(static_cast<size_t>(sampler));
}

// Two steps, as a map names a texture and the texture names an image. Both numbers must be valid,
// or at() throws.
const ModelImage& imageOf(const Model& model, const MaterialMap& map)
{
    return model.images.at(static_cast<size_t>(model.textures.at(static_cast<size_t>(map.texture)).image));
}

} // namespace

TEST(GltfReaderTest, SparseValuesReplaceTheirElements)
{
    const std::unique_ptr<Model> model = readFixture("Sparse");
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->meshes.size(), 1u);
    const Mesh& mesh = meshOf(*model, 0);
    ASSERT_EQ(mesh.numFaces, 2);
    // Vertices 2 and 3 moved up to y = 3.
    const float want[2][3][2] = { { { 0, 0 }, { 1, 0 }, { 1, 3 } }, { { 0, 0 }, { 1, 3 }, { 0, 3 } } };
    // Compared by face and corner and not by vertex number, so the reader may order the vertices
    // as it likes. Exact comparison is fine, as 0, 1 and 3 have exact float values.
    for (int f = 0; f < 2; ++f)
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(corner(mesh, f, k).pos.x, want[f][k][0]) << f << " " << k;
            EXPECT_EQ(corner(mesh, f, k).pos.y, want[f][k][1]) << f << " " << k;
        }
}

TEST(GltfReaderTest, NormalizedIntegersAndColours)
{
    const std::unique_ptr<Model> model = readFixture("NormalizedAttributes");
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->meshes.size(), 2u);
    for (const ModelMesh& mesh : model->meshes) {
        ASSERT_EQ(mesh.primitives.size(), 1u);
        EXPECT_TRUE(mesh.primitives[0].hasColors);
        const Mesh& m = *mesh.primitives[0].mesh;
        // No normals in the file: flat ones, facing +z.
        EXPECT_FLOAT_EQ(corner(m, 0, 0).n.z, 1);
        // (255, 0) is u = 1 at the top of the image: v = 1 - 0 up the image.
        EXPECT_FLOAT_EQ(corner(m, 0, 1).tex.x, 1);
        EXPECT_FLOAT_EQ(corner(m, 0, 1).tex.y, 1);
        EXPECT_FLOAT_EQ(corner(m, 0, 2).tex.y, 0);
    }
    // The two meshes differ in how their colours are stored: mesh 0 has three components and gets
    // its alpha from the reader, mesh 1 has four.
    const Vertex& rgb = corner(meshOf(*model, 0), 0, 1);
    EXPECT_EQ(rgb.color.x, 0);
    EXPECT_EQ(rgb.color.y, 1);
    EXPECT_EQ(rgb.color.w, 1); // vec3 colours are opaque
    const Vertex& rgba = corner(meshOf(*model, 1), 0, 1);
    EXPECT_EQ(rgba.color.x, 0);
    // 32768 / 65535 is 0.5000076, so the tolerance of 1e-6 tells division by 65535 from division
    // by 65536, which would give exactly 0.5.
    EXPECT_NEAR(rgba.color.y, 32768 / 65535.0, 1e-6);
    EXPECT_EQ(rgba.color.w, 1);
    EXPECT_EQ(corner(meshOf(*model, 1), 0, 0).color.x, 1);
}

TEST(GltfReaderTest, MaterialSlotsSamplersAndEmbeddedImage)
{
    // Read as a .glb, so that the third mesh's picture comes from inside the file while the first
    // mesh's maps are named files.
    const std::unique_ptr<Model> model = readFixture("Materials", Form::Binary);
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->meshes.size(), 4u);
    ASSERT_EQ(model->materials.size(), 3u);
    const ModelMaterial& red = model->materials[static_cast<size_t>(model->meshes[0].primitives[0].material)];
    EXPECT_EQ(red.name, "red");
    EXPECT_FLOAT_EQ(red.baseColorFactor.y, 0.25f);
    EXPECT_FLOAT_EQ(red.baseColorFactor.w, 0.75f);
    ASSERT_TRUE(red.baseColorMap.isSet());
    ASSERT_TRUE(red.normalMap.isSet());
    ASSERT_TRUE(red.metallicRoughnessMap.isSet());
    EXPECT_EQ(getFileName(imageOf(*model, red.baseColorMap).name), "base.png");
    EXPECT_EQ(getFileName(imageOf(*model, red.normalMap).name), "bump map.jpg");
    EXPECT_EQ(getFileName(imageOf(*model, red.metallicRoughnessMap).name), "spec.tga");
    // Each map has its texture's own sampler.
    const ModelSampler& base = samplerOf(*model, red.baseColorMap);
    EXPECT_EQ(base.wrapS, 0x812Fu);
    EXPECT_EQ(base.wrapT, 0x8370u);
    EXPECT_EQ(base.minFilter, 0x2600u);
    EXPECT_EQ(base.magFilter, 0x2600u);
    const ModelSampler& bump = samplerOf(*model, red.normalMap);
    EXPECT_EQ(bump.wrapS, 0x2901u); // glTF's default, repeat
    EXPECT_EQ(bump.minFilter, static_cast<GLenum>(GL_LINEAR_MIPMAP_LINEAR));

    const ModelMaterial& embedded = model->materials[static_cast<size_t>(model->meshes[2].primitives[0].material)];
    ASSERT_TRUE(embedded.baseColorMap.isSet());
    const ModelImage& picture = imageOf(*model, embedded.baseColorMap);
    EXPECT_TRUE(picture.embedded);
    // Asserted and not merely expected, because the pixels are dereferenced next. With a GL
    // context they would have gone to a texture instead.
    ASSERT_NE(picture.pixels, nullptr) << "kept decoded without a GL context";
    const Texture& image = *picture.pixels;
    ASSERT_EQ(image.getWidth(), 2);
    ASSERT_EQ(image.getHeight(), 2);
    // Decoded as a PNG file would be: bottom row (blue, white) first.
    const int n = image.getNumComponents();
    // A row is two pixels, 2 * n bytes, so p[0] is the bottom-left pixel and p[2 * n] the top-left
    // one. Using n keeps the offsets right for three and for four components.
    const unsigned char* p = image.getData();
    EXPECT_EQ(p[2], 255); // blue
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[2 * n + 0], 255); // red, top-left
    EXPECT_EQ(p[2 * n + 1], 0);
    // The plain part without a material has none.
    EXPECT_EQ(model->meshes[3].primitives[0].material, -1);
}

TEST(GltfReaderTest, TangentSignGivesTheBinormal)
{
    for (float w : { 1.0f, -1.0f }) {
        Writer writer = baseScene();
        // The fourth number of each tangent is the sign, the same for all four vertices. Running
        // both signs shows that it is read from the file and not taken as +1.
        const int tangents = writer.floats({ 1, 0, 0, w, 1, 0, 0, w, 1, 0, 0, w, 1, 0, 0, w }, "VEC4");
        writer.doc["meshes"][0]["primitives"][0]["attributes"]["TANGENT"] = tangents;
        const std::unique_ptr<Model> model = read(writer);
        ASSERT_NE(model, nullptr);
        const Mesh& mesh = meshOf(*model, 0);
        // n = +z, t = +x: cross(n, t) = +y, times w.
        EXPECT_EQ(mesh.vertices[0].t.x, 1);
        EXPECT_EQ(mesh.vertices[0].b.y, w);
    }
}

TEST(GltfReaderTest, NodePlacement)
{
    Writer w = baseScene();
    // A quarter turn about z is the quaternion (0, 0, sin 45°, cos 45°), and both of these are the
    // root of one half.
    const double s = std::sqrt(0.5);
    w.doc["nodes"][0]["translation"] = { 1, 2, 3 };
    w.doc["nodes"][0]["rotation"] = { 0, 0, s, s };
    w.doc["nodes"][0]["scale"] = { 2, 3, 4 };
    // A matrix node: column-major, a shift of (5, 6, 7) and x doubled.
    w.add("nodes", { { "matrix", { 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1 } } });
    // An added node belongs to no scene until it is listed, so the scene's list is replaced. The
    // checks below take roots[0] and roots[1] in this order.
    w.doc["scenes"][0]["nodes"] = { 0, 1 };
    const std::unique_ptr<Model> model = read(w);
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->roots.size(), 2u);
    // A point on x, scaled by 2 and turned 90 degrees about z, lies on +y
    // (m[i] is column i).
    const mat4 trs = model->nodes[static_cast<size_t>(model->roots[0])].localTransform();
    EXPECT_EQ(trs.m[3][2], 3);
    // The scale comes before the turn: column 0 is 2 x (0, 1, 0) and column 1 is 3 x (-1, 0, 0).
    // Applied the other way round, m[0][1] would be 3 and m[1][0] would be -2. Three different
    // scales are used so that such a mix-up shows.
    EXPECT_NEAR(trs.m[0][0], 0, 1e-6);
    EXPECT_NEAR(trs.m[0][1], 2, 1e-6);
    EXPECT_NEAR(trs.m[1][0], -3, 1e-6);
    EXPECT_NEAR(trs.m[2][2], 4, 1e-6);
    const ModelNode& matrix = model->nodes[static_cast<size_t>(model->roots[1])];
    EXPECT_TRUE(matrix.hasMatrix);
    EXPECT_EQ(matrix.localTransform().m[3][0], 5);
    EXPECT_EQ(matrix.localTransform().m[3][2], 7);
    EXPECT_EQ(matrix.localTransform().m[0][0], 2);
    // -1 stands for no mesh; a node may be there for its transform alone.
    EXPECT_EQ(matrix.mesh, -1);
}

TEST(GltfReaderTest, DefaultSceneIsTheOneDrawn)
{
    Writer w = baseScene();
    // Node 1 draws the same mesh as node 0, so only its x of 9 tells below which of the two scenes
    // was taken.
    w.add("nodes", { { "mesh", 0 }, { "translation", { 9, 0, 0 } } });
    w.doc["scenes"].push_back({ { "nodes", { 1 } } });
    w.doc["scene"] = 1;
    const std::unique_ptr<Model> model = read(w);
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->roots.size(), 1u);
    EXPECT_EQ(model->nodes[static_cast<size_t>(model->roots[0])].translation.x, 9);
}

TEST(GltfReaderTest, PointsAndLinesAreSkippedWithANote)
{
    Writer w = baseScene();
    // This is a copy of the JSON, so changing its mode leaves the triangles of the first primitive
    // alone. Both name the same accessors, which makes the mode the only reason to skip one.
    Json lines = w.doc["meshes"][0]["primitives"][0];
    lines["mode"] = 1;
    w.doc["meshes"][0]["primitives"].push_back(lines);
    std::string messages;
    const std::unique_ptr<Model> model = read(w, Form::DataUri, &messages);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->meshes[0].primitives.size(), 1u);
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
        // Only the lists of names change; the scene holds no data of any of these extensions. So
        // the test is of the decision by name: a required extension the reader lacks refuses the
        // file, while one that is merely used does not.
        w.doc["extensionsUsed"] = { c.name };
        if (c.required)
            w.doc["extensionsRequired"] = { c.name };
        std::string messages;
        EXPECT_EQ(read(w, Form::DataUri, &messages) != nullptr, c.loads);
        if (!c.loads) {
            EXPECT_NE(messages.find(std::string("requires ") + c.name), std::string::npos) << messages;
        }
    }
}

namespace {

// One way to spoil baseScene and the words the reader must answer with. change gets a fresh scene
// for each entry, so entries do not build on each other and may rely on baseScene's numbering.
// form comes last with a default, so that only an entry needing another container gives it.
struct Damage {
    const char* what;
    std::function<void(Writer&)> change;
    const char* message; // part of the one line on standard error
    Form form = Form::DataUri;
};

// This is 2^64 - 4. Adding the 48 bytes of the positions or normals wraps round to 44, which lies
// inside the view or buffer, so a check that adds before comparing would accept it. It is also a
// multiple of 4, so alignment to a float is not what is wrong with it.
const uint64_t huge = std::numeric_limits<uint64_t>::max() - 3;

std::vector<Damage> damages()
{
    // The numbers are picked to trip one check each. A count of 5 needs 60 bytes of a 48-byte
    // view. A count of 2^62 times 12 bytes is 3 x 2^64, which wraps to 0 in 64 bits. The NaN at
    // byte 4 is in vertex 0, which both triangles use, so no triangle is left, unlike in
    // RepairedWithAWarning.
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
              // An accessor without a view is all zeros in glTF, so no buffer length bounds its
              // count. 2^30 positions of 12 bytes would take 12 GiB from a file of a few hundred
              // bytes, so the count itself has to be limited.
              w.doc["accessors"][0].erase("bufferView");
              w.doc["accessors"][0]["count"] = 1 << 30;
          },
          "too many" },
        { "stride below the element", [](Writer& w) { w.doc["bufferViews"][0]["byteStride"] = 4; },
          "stride smaller than an element" },
        { "index past the vertices",
          [](Writer& w) {
              const uint16_t seven = 7;
              // View 3 holds the 16-bit indices, so 2 bytes in is the second one, which was 1. The
              // view's offset is looked up in the document instead of being worked out from the
              // sizes before it.
              std::memcpy(&w.bin[w.doc["bufferViews"][3]["byteOffset"].get<size_t>() + 2], &seven, 2);
          },
          "index 7 past the 4 vertices" },
        { "float indices", [](Writer& w) { w.doc["meshes"][0]["primitives"][0]["indices"] = 1; },
          "indices not unsigned integers" },
        { "NaN position in every triangle", [](Writer& w) { putFloat(w.bin, 4, std::nanf("")); }, "position not finite" },
        { "attribute counts differ", [](Writer& w) { w.doc["accessors"][2]["count"] = 3; }, "count differs" },
        { "no such accessor", [](Writer& w) { w.doc["meshes"][0]["primitives"][0]["attributes"]["NORMAL"] = 17; },
          "no such accessor" },
        { "sparse index outside",
          [](Writer& w) {
              // The new views go behind the four of baseScene, whose numbers stay as they were.
              // One index with three floats is a well-formed replacement of one position; only the
              // 9 is wrong, as the accessor has elements 0 to 3.
              const int indices = w.view(pack({ 9 }, unsignedByteType));
              const int values = w.view(pack({ 0, 0, 0 }, floatType));
              w.doc["accessors"][0]["sparse"] = { { "count", 1 },
                                                  { "indices", { { "bufferView", indices }, { "componentType", unsignedByteType } } },
                                                  { "values", { { "bufferView", values } } } };
          },
          "sparse index outside the accessor" },
        { "sparse count past the accessor",
          [](Writer& w) {
              // Both views are long enough for five entries (15 floats are five positions) and
              // each index lies within 0 to 3. What is left to refuse is the count, 5 for an
              // accessor of 4.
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
              // These become nodes 1 and 2, each the other's child. The scene lists only node 0,
              // so the cycle is out of its reach: the check has to cover all nodes and not just
              // those met while walking the scene.
              w.add("nodes", { { "children", { 2 } } });
              w.add("nodes", { { "children", { 1 } } });
          },
          "its own ancestor" },
        { "node with two parents",
          [](Writer& w) {
              // Nodes 1 and 2 both claim node 0. There is no cycle here, so this needs a check of
              // its own.
              w.add("nodes", { { "children", { 0 } } });
              w.add("nodes", { { "children", { 0 } } });
          },
          "two parents" },
        { "scene places a child",
          [](Writer& w) {
              // Node 0 has a single parent, node 1, yet the scene lists both of them, so the mesh
              // would be drawn once as a root and once as a child.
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
              // The scene starts at node 1, and nodes 1 to 1001 form a chain whose last link is
              // node 0: 1002 levels with neither a cycle nor a second parent. A chain like this
              // costs a recursive walk one stack frame per level, hence a limit.
              w.doc["scenes"][0]["nodes"] = { 1 };
              for (int i = 1; i <= 1001; ++i)
                  w.add("nodes", { { "children", { i == 1001 ? 0 : i + 1 } } });
          },
          "deeper than 1000" },
        { "JSON nested too deep",
          [](Writer& w) {
              // An empty array wrapped a hundred times is 101 levels deep. It sits under extras,
              // outside the geometry, so the limit must hold for the document as a whole and not
              // only for the parts that are used.
              Json deep = Json::array();
              for (int i = 0; i < 100; ++i)
                  deep = Json::array({ deep });
              w.doc["extras"] = deep;
          },
          "nested deeper than 64" },
        { "required extension", [](Writer& w) { w.doc["extensionsRequired"] = { "EXT_mesh_gpu_instancing" }; },
          "requires EXT_mesh_gpu_instancing, which this reader lacks" },
        { "image view outside the buffer",
          [](Writer& w) {
              // Added by hand and not through view(), because the view must claim a megabyte that
              // the binary data does not have. No texture names the image, so the check must not
              // wait until one does.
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
        // This case needs its own buffers entry to reach the file, so the document is dumped as it
        // stands and not passed to the Writer, which writes the buffer data itself. The case is
        // recognised by its name: rename it in both places.
        if (std::string(d.what) == "missing .bin") {
            path = dir.write("model.gltf", w.doc.dump());
        } else {
            path = w.write(dir, "model", d.form);
        }
        testing::internal::CaptureStderr();
        SceneNode* model = loadModel(path.c_str());
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(model, nullptr);
        // Null when the test passes, and deleting null does nothing. If a damaged file did load,
        // this frees the model.
        delete model;
        EXPECT_NE(err.find(d.message), std::string::npos) << err;
        // The message must name the file; this piece of the name fits both model.gltf and
        // model.glb.
        EXPECT_NE(err.find("model.gl"), std::string::npos) << err;
    }
}

TEST(GltfReaderTest, DamagedGlbContainers)
{
    // The changes below count on the GLB layout: a 12-byte header, the JSON chunk's length at byte
    // 12 and its type at 16, the JSON from byte 20, then the binary chunk with a length and type
    // of its own.
    const Bytes good = baseScene().bytes(Form::Binary);
    struct Case {
        const char* what;
        std::function<void(Bytes&)> change;
    } cases[] = {
        { "cut in the JSON", [](Bytes& b) { b.resize(40); } },
        { "cut in the binary chunk", [](Bytes& b) { b.resize(b.size() - 8); } },
        { "JSON chunk longer than the file", [](Bytes& b) { b[12] = 0xff; b[13] = 0xff; b[14] = 0xff; } },
        { "binary chunk longer than the file", [&good](Bytes& b) {
              // Where the binary chunk's length field starts. Two bytes of the JSON length are
              // enough, as baseScene's JSON is far shorter than 65536 bytes. Setting the third
              // byte of the little-endian length to 0x7f then makes it at least 0x7f0000, about 8
              // million bytes.
              const size_t at = 20 + (good[12] | good[13] << 8);
              b[at + 2] = 0x7f;
          } },
        { "binary chunk reaching past the file by its own header", [&good](Bytes& b) {
              const size_t at = 20 + (good[12] | good[13] << 8);
              // Counts everything from the chunk's header to the end of the file. A chunk length
              // covers only the data after its 8-byte header, so this claims 8 bytes too many, the
              // amount a check would miss if it left the header out.
              const uint32_t rest = static_cast<uint32_t>(b.size() - at);
              for (int i = 0; i < 4; ++i)
                  b[at + i] = static_cast<unsigned char>(rest >> (8 * i));
          } },
        { "wrong magic", [](Bytes& b) { b[0] = 'x'; } },
        { "only a header", [](Bytes& b) { b.resize(12); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy for each case, since the changes work in place. The two changes that capture good
        // still read the JSON length from the intact bytes.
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
        // One damaged file gives one line: the reader stops at the first fault, and the callers
        // above it add no message of their own.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

// A mesh that is only drawn has no use for its edge table (48 bytes a
// triangle): readModel's meshes build theirs when asked, and the decode
// limit counts what the load holds, the file and the finished square's
// records and triangles. loadModel's meshes have theirs, as the
// framework's meshes always have.
TEST(GltfReaderTest, EdgeTablesAreMadeOnDemandAndTheLoadCountsWhatItHolds)
{
    const Writer w = baseScene();
    for (const Form form : { Form::External, Form::DataUri, Form::Binary }) {
        SCOPED_TRACE(static_cast<int>(form));
        TempDir dir;
        const std::string path = w.write(dir, "model", form);
        std::unique_ptr<Model> model = readModel(path.c_str());
        ASSERT_NE(model, nullptr);
        // Not const, because buildEdges below fills in the table of this very mesh.
        Mesh& mesh = *model->meshes.at(0).primitives.at(0).mesh;
        ASSERT_EQ(mesh.numVertices, 4);
        ASSERT_EQ(mesh.numFaces, 2);
        EXPECT_EQ(mesh.edges, nullptr);
        EXPECT_EQ(mesh.numEdges, 0);
        // Only a .glb is a single file with the geometry stored as it is, so only here is the sum
        // simple: the file's bytes, four vertex records and two faces. The edge table is not in
        // it, which is why this is checked before buildEdges.
        if (form == Form::Binary) {
            const uint64_t fileBytes = w.bytes(form).size();
            EXPECT_EQ(model->bytesLoaded, fileBytes + 4 * sizeof(Vertex) + 2 * sizeof(Face));
        }
        mesh.buildEdges();
        EXPECT_EQ(mesh.numEdges, 5) << "four sides and the shared diagonal";

        // A second load of the same file, independent of the model above, so the edges found here
        // are not those just built by hand.
        std::unique_ptr<SceneNode> root(loadModel(path.c_str()));
        ASSERT_NE(root, nullptr);
        ASSERT_EQ(root->children.size(), 1u);
        const Mesh* viewed = root->children.front()->node->mesh;
        ASSERT_NE(viewed, nullptr);
        ASSERT_NE(viewed->edges, nullptr);
        EXPECT_EQ(viewed->numEdges, 5);
    }
}

// Primitives with indices of their own into one shared vertex list each
// hold the vertices they use, in the order they first use them, and what
// is per vertex beside the records follows them.
TEST(GltfReaderTest, PrimitivesSharingAVertexListHoldTheVerticesTheyUse)
{
    // Each of the six vertices carries its own number in the data beside its position: TEXCOORD_1
    // has u = 0.1 x number, the target has z = number + 1. This shows below which vertex a record
    // came from. The two triangles use separate halves of the list.
    Writer w;
    const int pos = w.floats({ 0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 5, 0, 6, 5, 0, 5, 6, 0 }, "VEC3");
    const int uv1 = w.floats({ 0, 0, 0.1f, 0, 0.2f, 0, 0.3f, 0, 0.4f, 0, 0.5f, 0 }, "VEC2");
    const int moved = w.floats({ 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0, 5, 0, 0, 6 }, "VEC3");
    const Json attributes = { { "POSITION", pos }, { "TEXCOORD_1", uv1 } };
    Json primitives = Json::array();
    for (const std::vector<double>& corners : { std::vector<double>{ 0, 1, 2 }, std::vector<double>{ 5, 3, 4 } })
        primitives.push_back({ { "attributes", attributes },
                               { "targets", Json::array({ { { "POSITION", moved } } }) },
                               { "indices", w.values(corners, unsignedByteType, "SCALAR") } });
    const int mesh = w.add("meshes", { { "primitives", primitives } });
    w.doc["scenes"] = Json::array({ { { "nodes", { w.add("nodes", { { "mesh", mesh } }) } } } });
    for (Form form : { Form::DataUri, Form::Binary }) {
        SCOPED_TRACE(static_cast<int>(form));
        std::string messages;
        const std::unique_ptr<Model> model = read(w, form, &messages);
        ASSERT_NE(model, nullptr) << messages;
        // The second triangle starts at 5 on purpose. Taken in the order first used, 5, 3, 4
        // become 0, 1, 2; an order kept from the file would give 3, 4, 5 and so the indices 2, 0,
        // 1.
        const int expected[2][3] = { { 0, 1, 2 }, { 5, 3, 4 } };
        for (size_t p = 0; p < 2; ++p) {
            const ModelPrimitive& primitive = model->meshes.at(0).primitives.at(p);
            const Mesh& m = *primitive.mesh;
            ASSERT_EQ(m.numVertices, 3) << "primitive " << p;
            ASSERT_EQ(primitive.texCoords1.size(), 3u);
            ASSERT_EQ(primitive.targets.at(0).positions.size(), 3u);
            for (int k = 0; k < 3; ++k) {
                const int from = expected[p][k];
                const Vertex& v = corner(m, 0, k);
                const size_t at = static_cast<size_t>(m.faces[0].index[k]);
                EXPECT_EQ(at, static_cast<size_t>(k)) << "in the order first used";
                // The x values of vertices 0 to 5 are 0, 1, 0, 5, 6, 5, written as a choice. For p
                // = 1 and k = 0 the vertex is 5: x is 5, u is 0.5 and the target's z is 6.
                EXPECT_FLOAT_EQ(v.pos.x, from < 3 ? (from == 1 ? 1.0f : 0.0f) : (from == 4 ? 6.0f : 5.0f));
                EXPECT_FLOAT_EQ(primitive.texCoords1[at].x, 0.1f * static_cast<float>(from));
                EXPECT_FLOAT_EQ(primitive.targets[0].positions[at].z, static_cast<float>(from + 1));
            }
        }
    }
}

// What the file refers to many times is one thing in the model: a mesh
// placed by a hundred nodes, primitives naming the same accessors, an
// image named by many textures.
TEST(GltfReaderTest, WhatTheFileRefersToRepeatedlyIsOneThing)
{
    Writer w = baseScene();
    // Taken as a copy before the list grows, since push_back may move the elements. The mesh ends
    // with four primitives naming the same accessors.
    const Json primitive = w.doc["meshes"][0]["primitives"][0];
    for (int i = 0; i < 3; ++i)
        w.doc["meshes"][0]["primitives"].push_back(primitive);
    std::vector<int> roots;
    for (int i = 0; i < 100; ++i)
        roots.push_back(w.add("nodes", { { "mesh", 0 }, { "translation", { i, 0, 0 } } }));
    // The list replaces the old one, so node 0 is no longer drawn: exactly the hundred new nodes
    // are.
    w.doc["scenes"][0]["nodes"] = roots;
    const Bytes jpeg = makeImage({ "-size", "4x4", "xc:red" }, "jpg");
    ASSERT_FALSE(jpeg.empty());
    Json materials = Json::array();
    for (int i = 0; i < 64; ++i) {
        // Each entry is an image of its own in the file, with the same data: URI as the others.
        // They can become one only by their content, not by their number.
        const int image = w.add("images", { { "uri", "data:image/jpeg;base64," + base64(jpeg) } });
        const int texture = w.add("textures", { { "source", image } });
        w.add("materials", { { "pbrMetallicRoughness", { { "baseColorTexture", { { "index", texture } } } } } });
    }
    // Material 0 is baseScene's and 1 to 64 come from the loop. The accessors stay the same, so
    // this primitive must still share the Mesh of the others while having another material: the
    // material belongs to the primitive.
    w.doc["meshes"][0]["primitives"][1]["material"] = 5;
    const std::unique_ptr<Model> model = read(w);
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->meshes.size(), 1u);
    ASSERT_EQ(model->meshes[0].primitives.size(), 4u);
    for (const ModelPrimitive& p : model->meshes[0].primitives)
        EXPECT_EQ(p.mesh.get(), model->meshes[0].primitives[0].mesh.get());
    EXPECT_EQ(model->meshes[0].primitives[1].material, 5);
    EXPECT_EQ(model->images.size(), 1u);
    EXPECT_EQ(model->textures.size(), 64u);
    for (const ModelTexture& t : model->textures)
        EXPECT_EQ(t.image, 0);
    EXPECT_LT(model->bytesLoaded, 200000u) << "one mesh, one image";

    // The SceneNode view draws the same Mesh objects: one per geometry and
    // material.
    TempDir dir;
    const std::string path = w.write(dir, "model", Form::DataUri);
    testing::internal::CaptureStderr();
    std::unique_ptr<SceneNode> root(loadModel(path.c_str()));
    testing::internal::GetCapturedStderr();
    ASSERT_NE(root, nullptr);
    std::set<const Mesh*> meshes;
    size_t drawn = 0;
    // Two levels: a link for each placed node and below it one for each primitive, 100 x 4 = 400.
    // The set counts distinct Mesh objects. It comes to two because in this view the Mesh itself
    // carries the material, so geometry shared under two materials needs a copy.
    for (const SceneLink* link : root->children)
        for (const SceneLink* part : link->node->children) {
            meshes.insert(part->node->mesh);
            ++drawn;
        }
    EXPECT_EQ(drawn, 400u);
    EXPECT_EQ(meshes.size(), 2u) << "the mesh with material 0, and its copy with material 5";
}

// Positions and normals that cannot be used: the triangles without a
// position are left out, the normals made from the faces around them.
TEST(GltfReaderTest, RepairedWithAWarning)
{
    // Byte 12 is the x of vertex 1, which only the triangle 0 1 2 uses, so one of the two
    // triangles survives. Bytes 48 to 95 are the four normals, and byte 60 lies in the second one,
    // so four and one normals are counted, with both triangles kept.
    struct Case {
        const char* what;
        std::function<void(Writer&)> change;
        int triangles;
        const char* says;
    } const cases[] = {
        { "infinite position in one triangle", [](Writer& w) { putFloat(w.bin, 12, INFINITY); }, 1, "position not finite" },
        { "zero normals", [](Writer& w) {
              for (size_t at = 48; at < 96; at += 4)
                  putFloat(w.bin, at, 0);
          }, 2, "4 normals zero, not finite or missing" },
        { "a NaN normal", [](Writer& w) { putFloat(w.bin, 48 + 12, std::nanf("")); }, 2, "1 normals" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Writer w = baseScene();
        c.change(w);
        std::string messages;
        const std::unique_ptr<Model> model = read(w, Form::DataUri, &messages);
        ASSERT_NE(model, nullptr) << messages;
        const Mesh& mesh = meshOf(*model, 0);
        EXPECT_EQ(mesh.numFaces, c.triangles);
        // One expected value serves all cases: the square lies in the plane z = 0 and is wound to
        // face +z, so kept and rebuilt normals agree. A zero or NaN normal left in place would
        // fail.
        for (int32_t i = 0; i < mesh.numVertices; ++i)
            EXPECT_NEAR(mesh.vertices[i].n.z, 1, 1e-5f) << i;
        EXPECT_NE(messages.find(c.says), std::string::npos) << messages;
        EXPECT_NE(messages.find("model.gltf"), std::string::npos) << messages;
    }
}

// A primitive whose triangles have no area draws nothing: it is left out
// with a warning and the rest of the model loads; a model of nothing else
// has no faces.
TEST(GltfReaderTest, APrimitiveWithoutAreaIsLeftOut)
{
    Writer w = baseScene();
    // Three points on the x axis enclose no area. The primitive has no indices, so its corners are
    // the vertices in file order, and no fault but the missing area.
    const int flat = w.floats({ 0, 0, 0, 1, 0, 0, 2, 0, 0 }, "VEC3");
    const Json line = { { "attributes", { { "POSITION", flat } } } };
    w.doc["meshes"][0]["primitives"].push_back(line);
    std::string messages;
    const std::unique_ptr<Model> model = read(w, Form::DataUri, &messages);
    ASSERT_NE(model, nullptr) << messages;
    ASSERT_EQ(model->meshes[0].primitives.size(), 1u);
    EXPECT_EQ(meshOf(*model, 0).numFaces, 2);
    EXPECT_NE(messages.find("has no face with an area; it is left out"), std::string::npos) << messages;

    // Takes out the square and leaves the flat primitive as the only one. The same fault that was
    // a warning above now ends in null, because nothing is left to draw.
    w.doc["meshes"][0]["primitives"].erase(0);
    EXPECT_EQ(read(w, Form::DataUri, &messages), nullptr);
    EXPECT_NE(messages.find("model.gltf: the model has no faces"), std::string::npos) << messages;
}

// A file that draws only points and lines has nothing to show: null, with
// the words an OBJ file of no faces gets.
TEST(GltfReaderTest, OnlyPointsAndLinesGiveNoModel)
{
    Writer w = baseScene();
    // The only primitive becomes lines. In PointsAndLinesAreSkippedWithANote the same mode costs
    // just that primitive, as triangles remain beside it.
    w.doc["meshes"][0]["primitives"][0]["mode"] = 1;
    std::string messages;
    EXPECT_EQ(read(w, Form::DataUri, &messages), nullptr);
    EXPECT_NE(messages.find("model.gltf: the model has no faces"), std::string::npos) << messages;
}

// Everything the model keeps of a file, value by value against what the
// file says (richScene's constants).
TEST(GltfReaderTest, MaterialsGeometrySkinsAnimationsCamerasAndLightsAsTheFileSaysThem)
{
    for (Form form : { Form::External, Form::Binary }) {
        SCOPED_TRACE(static_cast<int>(form));
        TempDir dir;
        Writer w;
        richScene(w, dir);
        const std::string path = w.write(dir, "rich", form);
        testing::internal::CaptureStderr();
        const std::unique_ptr<Model> model = readModel(path.c_str());
        const std::string messages = testing::internal::GetCapturedStderr();
        ASSERT_NE(model, nullptr) << messages;

        ASSERT_EQ(model->materials.size(), 2u);
        const ModelMaterial& m = model->materials[0];
        EXPECT_EQ(m.name, "everything");
        EXPECT_FLOAT_EQ(m.baseColorFactor.y, 0.25f);
        EXPECT_FLOAT_EQ(m.baseColorFactor.w, 0.75f);
        EXPECT_FLOAT_EQ(m.metallicFactor, 0.3f);
        EXPECT_FLOAT_EQ(m.roughnessFactor, 0.6f);
        ASSERT_TRUE(m.baseColorMap.isSet());
        EXPECT_EQ(m.baseColorMap.texCoord, 1) << "the transform's texCoord overrides the map's";
        EXPECT_TRUE(m.baseColorMap.hasTransform);
        EXPECT_FLOAT_EQ(m.baseColorMap.transform.offset.x, 0.5f);
        EXPECT_FLOAT_EQ(m.baseColorMap.transform.offset.y, 0.25f);
        EXPECT_FLOAT_EQ(m.baseColorMap.transform.rotation, 0.3f);
        EXPECT_FLOAT_EQ(m.baseColorMap.transform.scale.x, 2);
        EXPECT_FLOAT_EQ(m.baseColorMap.transform.scale.y, 3);
        const ModelSampler& sampler = samplerOf(*model, m.baseColorMap);
        EXPECT_EQ(sampler.wrapS, static_cast<GLenum>(GL_CLAMP_TO_EDGE));
        EXPECT_EQ(sampler.wrapT, static_cast<GLenum>(GL_MIRRORED_REPEAT));
        EXPECT_EQ(sampler.minFilter, static_cast<GLenum>(GL_NEAREST));
        EXPECT_EQ(sampler.magFilter, static_cast<GLenum>(GL_LINEAR));
        EXPECT_EQ(m.metallicRoughnessMap.texCoord, 1);
        EXPECT_FALSE(m.metallicRoughnessMap.hasTransform);
        EXPECT_FLOAT_EQ(m.normalMap.scale, 0.5f);
        // The two compressed textures show both outcomes: one that also names an ordinary image
        // uses that, one that names nothing else leaves its map unset. The model loads either way,
        // and the message names the extension.
        ASSERT_TRUE(m.occlusionMap.isSet()) << "the Basis Universal texture's fallback image";
        EXPECT_EQ(getFileName(imageOf(*model, m.occlusionMap).name), "grey.png");
        EXPECT_FLOAT_EQ(m.occlusionMap.scale, 0.25f);
        EXPECT_EQ(m.occlusionMap.texCoord, 1);
        EXPECT_FALSE(m.emissiveMap.isSet()) << "no fallback";
        EXPECT_NE(messages.find("KHR_texture_basisu"), std::string::npos) << messages;
        EXPECT_FLOAT_EQ(m.emissiveFactor.y, 0.5f);
        EXPECT_FLOAT_EQ(m.emissiveStrength, 4);
        EXPECT_EQ(m.alphaMode, AlphaMode::mask);
        EXPECT_FLOAT_EQ(m.alphaCutoff, 0.3f);
        EXPECT_TRUE(m.doubleSided);
        EXPECT_TRUE(m.unlit);
        EXPECT_EQ(model->materials[1].alphaMode, AlphaMode::blend);
        EXPECT_FALSE(model->materials[1].unlit);
        EXPECT_EQ(model->images.size(), 2u);

        // The primitive: the static shape under the default weight, and
        // what is per vertex beside the record in the mesh's own order.
        ASSERT_EQ(model->meshes.size(), 1u);
        ASSERT_EQ(model->meshes[0].weights, std::vector<float>{ 0.5f });
        const ModelPrimitive& p = model->meshes[0].primitives.at(0);
        const Mesh& mesh = *p.mesh;
        // These tables hold what the file says, by the file's vertex number, with v still
        // downwards. The loop below finds that number for each record, so the test does not depend
        // on the order the mesh keeps its vertices in.
        const float tex1[4][2] = { { 0, 0 }, { 0.5f, 0 }, { 0.5f, 0.5f }, { 0, 0.5f } };
        const vec4 colors[4] = { vec4(1, 0, 0, 1), vec4(0, 1, 0, 1), vec4(0, 0, 1, 1), vec4(1, 1, 1, 0.5f) };
        const int jointOf[4] = { 0, 1, 0, 1 };
        const float weightOf[4] = { 0.75f, 1, 0.5f, 1 };
        ASSERT_EQ(p.texCoords1.size(), static_cast<size_t>(mesh.numVertices));
        ASSERT_EQ(p.joints[0].size(), static_cast<size_t>(mesh.numVertices));
        // What the file lacks is an empty vector, not one of zeros, so code that reads these must
        // check the size first.
        EXPECT_TRUE(p.joints[1].empty());
        ASSERT_EQ(p.targets.size(), 1u);
        ASSERT_EQ(p.targets[0].positions.size(), static_cast<size_t>(mesh.numVertices));
        EXPECT_TRUE(p.targets[0].normals.empty());
        EXPECT_TRUE(p.hasColors);
        for (int32_t i = 0; i < mesh.numVertices; ++i) {
            const Vertex& v = mesh.vertices[i];
            // Moved up by 0.5 x 2.
            const int x = static_cast<int>(v.pos.x), y = static_cast<int>(v.pos.y - 1);
            // Checked before k is used, so that a vertex in an unexpected place stops the test
            // instead of indexing outside the four-element tables.
            ASSERT_TRUE((x == 0 || x == 1) && (y == 0 || y == 1)) << v.pos.y;
            // Turns the corner back into the file's vertex number, counter-clockwise from the
            // origin: (0, 0) is 0, (1, 0) is 1, (1, 1) is 2 and (0, 1) is 3.
            const int k = y == 0 ? x : 3 - x;
            EXPECT_FLOAT_EQ(p.texCoords1[static_cast<size_t>(i)].x, tex1[k][0]);
            EXPECT_FLOAT_EQ(p.texCoords1[static_cast<size_t>(i)].y, 1 - tex1[k][1]) << "v upwards";
            for (int c = 0; c < 4; ++c)
                EXPECT_FLOAT_EQ(v.color[c], colors[k][c]);
            EXPECT_EQ(p.joints[0][static_cast<size_t>(i)][0], jointOf[k]);
            EXPECT_FLOAT_EQ(p.weights[0][static_cast<size_t>(i)].x, weightOf[k]);
            // The target keeps its full displacement of 2, although the vertex record has already
            // moved by half of it. Code that applies other weights has to allow for the default
            // weight already in the positions.
            EXPECT_FLOAT_EQ(p.targets[0].positions[static_cast<size_t>(i)].y, 2);
        }

        ASSERT_EQ(model->nodes.size(), 6u);
        // Node 2 is missing from the roots because it is the child of node 1; the others stand in
        // the scene's order.
        EXPECT_EQ(model->roots, (std::vector<int>{ 0, 1, 3, 4, 5 }));
        EXPECT_EQ(model->nodes[2].parent, 1);
        EXPECT_EQ(model->nodes[1].children, std::vector<int>{ 2 });
        ASSERT_EQ(model->skins.size(), 1u);
        const ModelSkin& skin = model->skins[0];
        EXPECT_EQ(skin.name, "legs");
        EXPECT_EQ(skin.joints, (std::vector<int>{ 1, 2 }));
        EXPECT_EQ(skin.skeleton, 1);
        ASSERT_EQ(skin.inverseBindMatrices.size(), 2u);
        // m[3] is the translation column, so the second joint's matrix moves points down by 2 in
        // y. The matrices go by the position in joints, not by node number.
        EXPECT_FLOAT_EQ(skin.inverseBindMatrices[1].m[3][1], -2);
        EXPECT_EQ(model->nodes[0].skin, 0);

        ASSERT_EQ(model->cameras.size(), 2u);
        EXPECT_EQ(model->cameras[0].type, ModelCamera::Type::perspective);
        EXPECT_FLOAT_EQ(model->cameras[0].yfov, 0.7f);
        EXPECT_FLOAT_EQ(model->cameras[0].aspectRatio, 1.5f);
        EXPECT_FLOAT_EQ(model->cameras[0].znear, 0.1f);
        EXPECT_FLOAT_EQ(model->cameras[0].zfar, 100);
        EXPECT_EQ(model->cameras[1].type, ModelCamera::Type::orthographic);
        EXPECT_FLOAT_EQ(model->cameras[1].xmag, 3);
        EXPECT_FLOAT_EQ(model->cameras[1].ymag, 2);
        EXPECT_FLOAT_EQ(model->cameras[1].zfar, 50);
        EXPECT_EQ(model->nodes[3].camera, 0);
        EXPECT_EQ(model->nodes[4].camera, 1);
        ASSERT_EQ(model->lights.size(), 2u);
        EXPECT_EQ(model->lights[0].type, ModelLight::Type::directional);
        EXPECT_FLOAT_EQ(model->lights[0].color.y, 0.9f);
        EXPECT_FLOAT_EQ(model->lights[0].intensity, 3);
        EXPECT_EQ(model->lights[1].type, ModelLight::Type::spot);
        EXPECT_FLOAT_EQ(model->lights[1].range, 10);
        EXPECT_FLOAT_EQ(model->lights[1].innerConeAngle, 0.2f);
        EXPECT_FLOAT_EQ(model->lights[1].outerConeAngle, 0.6f);
        EXPECT_EQ(model->nodes[5].light, 1);

        ASSERT_EQ(model->animations.size(), 1u);
        const ModelAnimation& walk = model->animations[0];
        EXPECT_EQ(walk.name, "walk");
        EXPECT_FLOAT_EQ(walk.duration, 2);
        ASSERT_EQ(walk.channels.size(), 4u);
        // The number of values is components x 3 keys: 9 for a translation, 12 for a quaternion, 3
        // for the weights of one target. A cubic spline stores an in-tangent, a value and an
        // out-tangent for each key, so its scale has 3 x 3 x 3 = 27.
        const struct {
            int node;
            AnimationPath path;
            Interpolation interpolation;
            int components;
            size_t values;
        } channels[] = {
            { 1, AnimationPath::translation, Interpolation::step, 3, 9 },
            { 2, AnimationPath::rotation, Interpolation::linear, 4, 12 },
            { 1, AnimationPath::scale, Interpolation::cubicSpline, 3, 27 },
            { 0, AnimationPath::weights, Interpolation::linear, 1, 3 },
        };
        for (size_t c = 0; c < 4; ++c) {
            SCOPED_TRACE(c);
            const AnimationChannel& channel = walk.channels[c];
            EXPECT_EQ(channel.node, channels[c].node);
            EXPECT_EQ(channel.path, channels[c].path);
            const AnimationSampler& s = walk.samplers.at(static_cast<size_t>(channel.sampler));
            EXPECT_EQ(s.interpolation, channels[c].interpolation);
            EXPECT_EQ(s.components, channels[c].components);
            EXPECT_EQ(s.values.size(), channels[c].values);
            EXPECT_EQ(s.times, (std::vector<float>{ 0, 1, 2 }));
        }
        // Three floats a key, so index 4 is 3 x 1 + 1: the y of the second key.
        EXPECT_FLOAT_EQ(walk.samplers[static_cast<size_t>(walk.channels[0].sampler)].values[4], 2);
        // The file has eight channels and four were kept above. The messages count channels as the
        // file does, from 0, so that a fault can be found in it. A faulty channel costs only
        // itself, not the animation.
        for (const char* fault : { "channel 4 is left out: its times do not increase",
                                   "channel 5 is left out: its values do not match its times",
                                   "channel 6 is left out: a value is not finite", "channel 7 is left out: it names no such node" })
            EXPECT_NE(messages.find(fault), std::string::npos) << fault << "\n" << messages;
    }
}

// A joint number past the skin's joints counts for nothing, with a warning.
TEST(GltfReaderTest, JointsPastTheSkinCountForNothing)
{
    TempDir dir;
    Writer w;
    richScene(w, dir);
    // The primitive names an accessor, the accessor a view, and the view gives the place in the
    // binary data. Each vertex has four one-byte joint numbers, so 4 bytes further on is the first
    // joint of vertex 1.
    const int joints = w.doc["meshes"][0]["primitives"][0]["attributes"]["JOINTS_0"].get<int>();
    const int view = w.doc["accessors"][joints]["bufferView"].get<int>();
    // Vertex 1's only influence, joint 1 at weight 1, becomes joint 7.
    w.bin[w.doc["bufferViews"][view]["byteOffset"].get<size_t>() + 4] = 7;
    std::string messages;
    const std::unique_ptr<Model> model = read(w, Form::Binary, &messages);
    ASSERT_NE(model, nullptr) << messages;
    const ModelPrimitive& p = model->meshes[0].primitives[0];
    int mended = 0;
    for (size_t i = 0; i < p.joints[0].size(); ++i) {
        // The skin has two joints, so 0 and 1 are the only numbers that can be looked up. The 7
        // must be replaced and not merely weighted with zero, or code indexing by joint would
        // still read past the list.
        for (int c = 0; c < 4; ++c)
            EXPECT_LT(p.joints[0][i][static_cast<size_t>(c)], 2);
        // Vertex 1 is at (1, 0) in the file and at (1, 1) here, raised by the target's default
        // weight, 0.5 x 2. Its only influence is gone, so the weight is 0 and nothing is scaled up
        // in its place.
        if (p.mesh->vertices[i].pos.x == 1 && p.mesh->vertices[i].pos.y == 1) {
            EXPECT_EQ(p.weights[0][i].x, 0);
            ++mended;
        }
    }
    // Without this the test would pass if no vertex had matched the position above and the weight
    // had not been looked at.
    EXPECT_GT(mended, 0);
    EXPECT_NE(messages.find("1 joint influences name a joint its skin lacks"), std::string::npos) << messages;
}
