/*
 * Reduces a scene imported by assimp to the same text summary that our own models get.
 * readWithAssimp imports the file and passes the root to summarize, which recurses through the
 * nodes, carrying the combined transform down and adding to one summary shared by the whole walk.
 * The summary holds copies of the text and numbers, so the scene can be released before it is
 * returned.
 */
#include "tests/model/ModelPeer.h"

#include <assimp/cimport.h>
#include <assimp/material.h>
#include <assimp/scene.h>

namespace {

void summarize(const aiScene* scene, const aiNode* node, const aiMatrix4x4& parent, bool texcoords,
               PeerMaterialText materialText, ModelSummary& s)
{
    // assimp's matrices act on column vectors, so the parent stands on the left and the node's own
    // transform applies first.
    const aiMatrix4x4 matrix = parent * node->mTransformation;
    for (unsigned i = 0; i < node->mNumMeshes; ++i) {
        const aiMesh* mesh = scene->mMeshes[node->mMeshes[i]];
        // The types are a bit mask: a mesh with this bit may hold points or lines too, hence the
        // check of each face below.
        if (!(mesh->mPrimitiveTypes & aiPrimitiveType_TRIANGLE))
            continue;
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace& face = mesh->mFaces[f];
            if (face.mNumIndices != 3)
                continue;
            ++s.triangles;
            for (unsigned k = 0; k < 3; ++k) {
                const unsigned v = face.mIndices[k];
                const aiVector3D p = matrix * mesh->mVertices[v];
                const aiVector3D uv = mesh->mTextureCoords[0] ? mesh->mTextureCoords[0][v] : aiVector3D(0, 0, 0);
                s.corners.insert(cornerText(p.x, p.y, p.z, uv.x, uv.y, texcoords));
                s.box.addVertex(vec3(p.x, p.y, p.z));
            }
        }
        const aiMaterial* material = scene->mMaterials[mesh->mMaterialIndex];
        const std::string name = material->GetName().C_Str();
        const bool assimpDefault = name == AI_DEFAULT_MATERIAL_NAME;
        const std::string text = materialText(material, assimpDefault);
        // Once per mesh reference, so a mesh used by two nodes counts twice.
        s.materials.insert(text);
        if (!assimpDefault)
            s.namedMaterials[name] = text;
    }
    for (unsigned i = 0; i < node->mNumChildren; ++i)
        summarize(scene, node->mChildren[i], matrix, texcoords, materialText, s);
}

} // namespace

ModelSummary readWithAssimp(const std::string& path, unsigned flags, bool texcoords, PeerMaterialText materialText)
{
    ModelSummary summary;
    const aiScene* scene = aiImportFile(path.c_str(), flags);
    if (scene == nullptr || scene->mRootNode == nullptr) {
        // Releasing null is allowed, so both failures share this path.
        aiReleaseImport(scene);
        return summary;
    }
    summary.loaded = true;
    summarize(scene, scene->mRootNode, aiMatrix4x4(), texcoords, materialText, summary);
    aiReleaseImport(scene);
    return summary;
}
