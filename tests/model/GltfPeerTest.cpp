// The glTF reader against assimp: both read the same files, written by the
// test writer in its three forms (.gltf with a .bin beside it, .gltf with a
// data: URI, .glb), and must agree on the triangles, the transformed
// corners with their texture coordinates, the bounding box, and each
// mesh's material colour and map names. A GL test, so that maps are really
// loaded and embedded images sent (they are named "#image<n>" then, which
// assimp writes "*<n>").
//
// Differences by design, mapped before comparing: a primitive without a
// material gets assimp's grey default material, the framework's white one;
// assimp keeps a URI's percent escapes in texture names ("a%20b.png"),
// which glTF has decoded ("a b.png"); it numbers embedded images by its
// own list, the framework by the file's, so only "embedded" is compared.
// The fixtures list the rest (a file without a scene, normalized integer
// texture coordinates). Draco-compressed files are compared too: assimp
// decodes them with Debian's libdraco.

#include "tests/model/CompressedFixtures.h"
#include "tests/model/GltfFixtures.h"
#include "tests/model/ModelPeer.h"

#include "files/Path.h"
#include "model/Model.h"

#include <assimp/cimport.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace gltftest;

namespace {

std::string percentDecoded(const std::string& uri)
{
    std::string out;
    for (size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] == '%' && i + 2 < uri.size()) {
            out += static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += uri[i];
        }
    }
    return out;
}

std::string texturePath(const aiMaterial* m, aiTextureType type)
{
    aiString path;
    if (m->GetTexture(type, 0, &path) != AI_SUCCESS)
        return "";
    if (path.C_Str()[0] == '*')
        return "*";
    return percentDecoded(getFileName(path.C_Str()));
}

// The base colour (assimp's grey default as the framework's white), then
// the base colour, normal and metallic-roughness maps.
std::string gltfMaterialText(const aiMaterial* m, bool assimpDefault)
{
    aiColor4D color(1, 1, 1, 1);
    m->Get(AI_MATKEY_BASE_COLOR, color);
    if (assimpDefault)
        color = aiColor4D(1, 1, 1, 1);
    return materialText({ color.r, color.g, color.b, color.a }, texturePath(m, aiTextureType_DIFFUSE),
                        texturePath(m, aiTextureType_NORMALS), texturePath(m, aiTextureType_UNKNOWN));
}

const char* formName(Form form)
{
    return form == Form::External ? "external .bin" : form == Form::DataUri ? "data: URI" : ".glb";
}

} // namespace

class GltfPeerTest : public ::testing::TestWithParam<Fixture> {};

TEST_P(GltfPeerTest, ReadsWhatAssimpReads)
{
    for (Form form : { Form::External, Form::DataUri, Form::Binary }) {
        SCOPED_TRACE(formName(form));
        TempDir dir;
        Writer writer;
        GetParam().build(writer, dir);
        const std::string path = writer.write(dir, "model", form);

        SceneNode* root = loadModel(path.c_str());
        ASSERT_NE(root, nullptr);
        const ModelSummary ours = summarizeModel(root, GetParam().peerTexcoords);
        const BoundingBox bounds = getModelBounds(root);
        delete root;

        Writer peerCopy = writer;
        peerCopy.doc.merge_patch(GetParam().peerPatch);
        const std::string peerPath = peerCopy.write(dir, "peer", form);
        const ModelSummary peer =
            readWithAssimp(peerPath, aiProcess_Triangulate, GetParam().peerTexcoords, gltfMaterialText);
        ASSERT_TRUE(peer.loaded) << aiGetErrorString();

        EXPECT_GT(ours.triangles, 0u);
        EXPECT_EQ(ours.triangles, peer.triangles);
        EXPECT_EQ(ours.corners, peer.corners) << "ours:\n" << describe(ours.corners) << "assimp:\n"
                                              << describe(peer.corners);
        EXPECT_EQ(ours.materials, peer.materials) << "ours:\n" << describe(ours.materials) << "assimp:\n"
                                                  << describe(peer.materials);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(bounds.min[i], peer.box.min[i], 1e-4) << i;
            EXPECT_NEAR(bounds.max[i], peer.box.max[i], 1e-4) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, GltfPeerTest, ::testing::ValuesIn(peerFixtures()),
                         [](const ::testing::TestParamInfo<Fixture>& info) { return info.param.name; });

// The Draco files of the compression tests (Draco's encoder, wrapped by the
// test writer) read by assimp through its own Draco decoding: the same
// triangles as ours, corner for corner.
TEST(GltfPeerDracoTest, ReadsTheDracoFilesAsAssimpDoes)
{
    for (const DracoSettings& settings : { DracoSettings{ 14, 10, 12, false }, DracoSettings{} })
        for (Form form : { Form::External, Form::DataUri, Form::Binary }) {
            SCOPED_TRACE(std::string(formName(form)) + (settings.positionBits ? ", quantized" : ", lossless"));
            TempDir dir;
            Writer w;
            const Json primitive = dracoPrimitive(w, sphere(6, 10, 2.0f), settings);
            const int mesh = w.add("meshes", { { "primitives", Json::array({ primitive }) } });
            w.doc["scenes"] = Json::array({ { { "nodes", { w.add("nodes", { { "mesh", mesh } }) } } } });
            const std::string path = w.write(dir, "draco", form);

            const std::unique_ptr<SceneNode> root(loadModel(path.c_str()));
            ASSERT_NE(root, nullptr);
            const ModelSummary ours = summarizeModel(root.get(), true);
            const ModelSummary peer = readWithAssimp(path, aiProcess_Triangulate, true, gltfMaterialText);
            ASSERT_TRUE(peer.loaded) << aiGetErrorString();
            EXPECT_EQ(ours.triangles, 100u);
            EXPECT_EQ(ours.triangles, peer.triangles);
            EXPECT_EQ(ours.corners, peer.corners) << "ours:\n" << describe(ours.corners) << "assimp:\n"
                                                  << describe(peer.corners);
        }
}
