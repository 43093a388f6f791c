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
// texture coordinates).

#include "tests/model/GltfFixtures.h"
#include "tests/model/ModelPeer.h"

#include "files/Path.h"
#include "model/Model.h"

#include <assimp/cimport.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <cmath>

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
