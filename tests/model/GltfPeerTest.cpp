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

#include <assimp/GltfMaterial.h>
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

// The data beside the triangles, read by assimp from the same file: the
// material's factors and texture coordinate sets, the cameras, the lights,
// the skin's joints and the animation's keys.
TEST(GltfPeerData, MaterialCameraLightSkinAndAnimationValuesAgreeWithAssimp)
{
    TempDir dir;
    Writer w;
    richScene(w, dir);
    const std::string path = w.write(dir, "rich", Form::Binary);
    testing::internal::CaptureStderr();
    const std::unique_ptr<Model> model = readModel(path.c_str());
    testing::internal::GetCapturedStderr();
    ASSERT_NE(model, nullptr);
    // The channels ours leaves out (4 to 7) are not in assimp's copy: it
    // refuses a file with one naming a node it lacks, and keeps one
    // channel of each kind per node, the last.
    Writer peerCopy = w;
    for (int channel = 7; channel >= 4; --channel)
        peerCopy.doc["animations"][0]["channels"].erase(static_cast<size_t>(channel));
    const aiScene* scene = aiImportFile(peerCopy.write(dir, "peer", Form::Binary).c_str(), aiProcess_Triangulate);
    ASSERT_NE(scene, nullptr) << aiGetErrorString();

    const ModelMaterial& ours = model->materials[0];
    const aiMaterial* theirs = nullptr;
    for (unsigned i = 0; i < scene->mNumMaterials; ++i)
        if (std::string(scene->mMaterials[i]->GetName().C_Str()) == ours.name)
            theirs = scene->mMaterials[i];
    ASSERT_NE(theirs, nullptr);
    float metallic = -1, roughness = -1, cutoff = -1;
    int twoSided = 0;
    aiColor4D base;
    aiColor3D emissive;
    theirs->Get(AI_MATKEY_METALLIC_FACTOR, metallic);
    theirs->Get(AI_MATKEY_ROUGHNESS_FACTOR, roughness);
    theirs->Get(AI_MATKEY_GLTF_ALPHACUTOFF, cutoff);
    theirs->Get(AI_MATKEY_TWOSIDED, twoSided);
    theirs->Get(AI_MATKEY_BASE_COLOR, base);
    theirs->Get(AI_MATKEY_COLOR_EMISSIVE, emissive);
    EXPECT_FLOAT_EQ(ours.metallicFactor, metallic);
    EXPECT_FLOAT_EQ(ours.roughnessFactor, roughness);
    EXPECT_FLOAT_EQ(ours.alphaCutoff, cutoff);
    EXPECT_EQ(ours.doubleSided, twoSided != 0);
    EXPECT_FLOAT_EQ(ours.baseColorFactor.z, base.b);
    EXPECT_FLOAT_EQ(ours.emissiveFactor.y, emissive.g);
    int occlusionSet = -1;
    theirs->Get(AI_MATKEY_UVWSRC(aiTextureType_LIGHTMAP, 0), occlusionSet);
    EXPECT_EQ(ours.occlusionMap.texCoord, occlusionSet);

    ASSERT_EQ(scene->mNumCameras, 2u);
    EXPECT_FLOAT_EQ(model->cameras[0].znear, scene->mCameras[0]->mClipPlaneNear);
    EXPECT_FLOAT_EQ(model->cameras[0].zfar, scene->mCameras[0]->mClipPlaneFar);
    EXPECT_FLOAT_EQ(model->cameras[0].aspectRatio, scene->mCameras[0]->mAspect);
    // assimp keeps the lights that nodes carry: the lamp's torch.
    ASSERT_EQ(scene->mNumLights, 1u);
    const ModelLight& torch = model->lights[static_cast<size_t>(model->nodes[5].light)];
    const aiLight& peerTorch = *scene->mLights[0];
    // assimp gives the colour times the intensity.
    EXPECT_NEAR(torch.color.y * torch.intensity, peerTorch.mColorDiffuse.g, 1e-4);
    EXPECT_NEAR(torch.color.x * torch.intensity, peerTorch.mColorDiffuse.r, 1e-4);
    EXPECT_NEAR(torch.outerConeAngle, peerTorch.mAngleOuterCone, 1e-5);
    EXPECT_NEAR(torch.innerConeAngle, peerTorch.mAngleInnerCone, 1e-5);
    EXPECT_EQ(peerTorch.mType, aiLightSource_SPOT);

    const aiMesh* mesh = nullptr;
    for (unsigned i = 0; i < scene->mNumMeshes && !mesh; ++i)
        if (scene->mMeshes[i]->mNumBones > 0)
            mesh = scene->mMeshes[i];
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->mNumBones, model->skins[0].joints.size());
    for (unsigned b = 0; b < mesh->mNumBones; ++b) {
        const ModelNode& joint = model->nodes[static_cast<size_t>(model->skins[0].joints[b])];
        EXPECT_EQ(joint.name, mesh->mBones[b]->mName.C_Str());
        // assimp's matrices are row-major: a4 is the x translation.
        const mat4& inverse = model->skins[0].inverseBindMatrices[b];
        EXPECT_FLOAT_EQ(inverse.m[3][1], mesh->mBones[b]->mOffsetMatrix.b4);
    }

    ASSERT_EQ(scene->mNumAnimations, 1u);
    const aiAnimation& walk = *scene->mAnimations[0];
    const ModelAnimation& ourWalk = model->animations[0];
    const double ticks = walk.mTicksPerSecond > 0 ? walk.mTicksPerSecond : 1;
    for (unsigned c = 0; c < walk.mNumChannels; ++c) {
        const aiNodeAnim& channel = *walk.mChannels[c];
        SCOPED_TRACE(channel.mNodeName.C_Str());
        for (const AnimationChannel& ourChannel : ourWalk.channels) {
            if (model->nodes[static_cast<size_t>(ourChannel.node)].name != channel.mNodeName.C_Str())
                continue;
            const AnimationSampler& s = ourWalk.samplers[static_cast<size_t>(ourChannel.sampler)];
            if (ourChannel.path == AnimationPath::translation) {
                ASSERT_EQ(channel.mNumPositionKeys, s.times.size());
                for (unsigned k = 0; k < channel.mNumPositionKeys; ++k) {
                    EXPECT_NEAR(s.times[k], channel.mPositionKeys[k].mTime / ticks, 1e-4);
                    EXPECT_FLOAT_EQ(s.values[3 * k + 1], channel.mPositionKeys[k].mValue.y);
                }
            } else if (ourChannel.path == AnimationPath::rotation) {
                ASSERT_EQ(channel.mNumRotationKeys, s.times.size());
                for (unsigned k = 0; k < channel.mNumRotationKeys; ++k) {
                    EXPECT_FLOAT_EQ(s.values[4 * k + 2], channel.mRotationKeys[k].mValue.z);
                    EXPECT_FLOAT_EQ(s.values[4 * k + 3], channel.mRotationKeys[k].mValue.w);
                }
            }
        }
    }
    aiReleaseImport(scene);
}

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
