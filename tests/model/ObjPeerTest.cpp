// Every OBJ fixture read by assimp as well: the triangles, the positions
// their corners take, the bounding box, and each material's colour and
// texture names agree.
//
// Where the two readers differ by design, the comparison says so:
// - A face of our reader loses a triangle without area when the file gives
//   no normals, since such a face has no normal to shade it by; assimp
//   keeps it (none of these fixtures has one).
// - A material name that no library defines: ours is the default material
//   (white, no name); assimp also uses its default material. Both leave it
//   out of the material list.
// - "mtllib first.mtl second.mtl": the line names two libraries, which we
//   both read; assimp takes the whole rest of the line as one file name,
//   finds no such file and gives the materials used from those libraries
//   its own defaults (grey 0.6, no maps). The fixture keeps the line, so
//   the comparison leaves those materials out after checking that assimp
//   really gave them its defaults.

#include "files/Path.h"
#include "model/Model.h"
#include "tests/model/ModelPeer.h"
#include "tests/model/ObjFixtures.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

#include <assimp/cimport.h>
#include <assimp/material.h>
#include <assimp/scene.h>
#include <assimp/postprocess.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

std::string textureName(const aiMaterial* material, aiTextureType type)
{
    aiString path;
    if (material->GetTextureCount(type) == 0 || material->GetTexture(type, 0, &path) != AI_SUCCESS)
        return "";
    return getFileName(path.C_Str());
}

// The diffuse colour with the opacity as alpha. OBJ's map_bump and bump
// come as height maps, norm as a normal map; map_Ns as a shininess map.
std::string objMaterialText(const aiMaterial* material, bool)
{
    aiColor4D diffuse(1, 1, 1, 1);
    material->Get(AI_MATKEY_COLOR_DIFFUSE, diffuse);
    float opacity = 1;
    material->Get(AI_MATKEY_OPACITY, opacity);
    std::string normal = textureName(material, aiTextureType_NORMALS);
    if (normal.empty())
        normal = textureName(material, aiTextureType_HEIGHT);
    std::string specular = textureName(material, aiTextureType_SPECULAR);
    if (specular.empty())
        specular = textureName(material, aiTextureType_SHININESS);
    return materialText({ diffuse.r, diffuse.g, diffuse.b, opacity }, textureName(material, aiTextureType_DIFFUSE),
                        normal, specular);
}

struct KnownDifference {
    const char* fixture;
    const char* material;
};

const KnownDifference twoLibrariesOnOneLine[] = { { "materials", "red" }, { "materials", "glass" } };

TEST(ObjPeer, AssimpReadsTheSameModels)
{
    TempDir dir;
    for (const ObjFixture& fixture : objFixtures()) {
        for (const auto& file : fixture.files)
            dir.write(fixture.name + "/" + file.first, file.second);
        const std::string path = dir.file(fixture.name + "/" + fixture.model);
        testing::internal::CaptureStderr();
        std::unique_ptr<SceneNode> root(loadModel(path.c_str()));
        testing::internal::GetCapturedStderr();
        const ModelSummary ours = summarizeModel(root.get(), false);
        const ModelSummary peer =
            readWithAssimp(path, aiProcess_Triangulate | aiProcess_JoinIdenticalVertices, false, objMaterialText);
        ASSERT_TRUE(ours.loaded) << fixture.name;
        ASSERT_TRUE(peer.loaded) << fixture.name;
        EXPECT_EQ(ours.triangles, peer.triangles) << fixture.name;
        // The readers may split a polygon along other diagonals: which
        // positions the corners take counts, not how often.
        EXPECT_EQ(distinct(ours.corners), distinct(peer.corners)) << fixture.name;
        const BoundingBox box = getModelBounds(root.get());
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(box.min[k], peer.box.min[k], 1e-3f) << fixture.name;
            EXPECT_NEAR(box.max[k], peer.box.max[k], 1e-3f) << fixture.name;
        }
        ModelSummary expected = peer;
        for (const KnownDifference& known : twoLibrariesOnOneLine) {
            if (fixture.name != known.fixture)
                continue;
            EXPECT_EQ(peer.namedMaterials.at(known.material), materialText({ 0.6f, 0.6f, 0.6f, 1 }, "", "", ""))
                << known.material;
            expected.namedMaterials[known.material] = ours.namedMaterials.at(known.material);
        }
        EXPECT_EQ(ours.namedMaterials, expected.namedMaterials) << fixture.name;
    }
}

} // namespace

// The MTL terms beside the colour and the three maps: assimp's ambient,
// specular and emissive colours, shininess and opacity, and its maps of
// each kind, against the model's.
TEST(ObjPeer, AssimpReadsTheSameMtlTerms)
{
    TempDir dir;
    dir.write("m.mtl", "newmtl full\nKa 0.1 0.2 0.3\nKd 0.4 0.5 0.6\nKs 0.7 0.8 0.9\nNs 250\nKe 1 0.5 0.25\nd 0.5\n"
                       "map_Ka ka.png\nmap_Kd kd.png\nmap_Ks ks.png\nmap_Ns ns.png\nmap_Ke ke.png\nmap_d d.png\n");
    const std::string path = dir.write("m.obj", "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl full\nf 1 2 3\n");
    for (const char* name : { "ka.png", "kd.png", "ks.png", "ns.png", "ke.png", "d.png" })
        ASSERT_EQ(runProcess({ "convert", "-size", "2x2", "xc:gray", dir.file(name) }).exitStatus, 0);
    testing::internal::CaptureStderr();
    const std::unique_ptr<Model> model = readModel(path.c_str());
    testing::internal::GetCapturedStderr();
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->materials.size(), 1u);
    const ModelMaterial& ours = model->materials[0];
    const aiScene* scene = aiImportFile(path.c_str(), aiProcess_Triangulate);
    ASSERT_NE(scene, nullptr);
    const aiMaterial* theirs = nullptr;
    for (unsigned i = 0; i < scene->mNumMaterials; ++i)
        if (std::string(scene->mMaterials[i]->GetName().C_Str()) == "full")
            theirs = scene->mMaterials[i];
    ASSERT_NE(theirs, nullptr);
    aiColor3D ambient, specular, emissive;
    float shininess = 0, opacity = 0;
    theirs->Get(AI_MATKEY_COLOR_AMBIENT, ambient);
    theirs->Get(AI_MATKEY_COLOR_SPECULAR, specular);
    theirs->Get(AI_MATKEY_COLOR_EMISSIVE, emissive);
    theirs->Get(AI_MATKEY_SHININESS, shininess);
    theirs->Get(AI_MATKEY_OPACITY, opacity);
    EXPECT_FLOAT_EQ(ours.ambientColor.z, ambient.b);
    EXPECT_FLOAT_EQ(ours.specularColor.y, specular.g);
    EXPECT_FLOAT_EQ(ours.emissiveFactor.y, emissive.g);
    EXPECT_FLOAT_EQ(ours.shininess, shininess);
    EXPECT_FLOAT_EQ(ours.baseColorFactor.w, opacity);
    const struct {
        aiTextureType type;
        const MaterialMap& map;
    } maps[] = { { aiTextureType_AMBIENT, ours.ambientMap }, { aiTextureType_DIFFUSE, ours.baseColorMap },
                 { aiTextureType_SPECULAR, ours.specularMap }, { aiTextureType_SHININESS, ours.shininessMap },
                 { aiTextureType_EMISSIVE, ours.emissiveMap }, { aiTextureType_OPACITY, ours.alphaMap } };
    for (const auto& map : maps) {
        ASSERT_TRUE(map.map.isSet()) << map.type;
        const ModelImage& image =
            model->images[static_cast<size_t>(model->textures[static_cast<size_t>(map.map.texture)].image)];
        EXPECT_EQ(getFileName(image.name), textureName(theirs, map.type)) << map.type;
    }
    aiReleaseImport(scene);
}
