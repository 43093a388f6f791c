#include "tests/model/ModelPeer.h"

#include "files/Path.h"
#include "model/Model.h"

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cmath>
#include <ostream>

namespace {

long rounded(float v)
{
    return std::lround(v * 1000.0);
}

float roundedColor(float v)
{
    return static_cast<float>(std::lround(v * 1000.0)) / 1000.0f;
}

std::string textureName(const aiMaterial* material, aiTextureType type)
{
    aiString path;
    if (material->GetTextureCount(type) == 0 || material->GetTexture(type, 0, &path) != AI_SUCCESS)
        return "";
    return getFileName(path.C_Str());
}

void addNode(const aiScene* scene, const aiNode* node, const aiMatrix4x4& parent, ModelSummary& summary)
{
    const aiMatrix4x4 transform = parent * node->mTransformation;
    for (unsigned i = 0; i < node->mNumMeshes; i++) {
        const aiMesh* mesh = scene->mMeshes[node->mMeshes[i]];
        for (unsigned f = 0; f < mesh->mNumFaces; f++) {
            const aiFace& face = mesh->mFaces[f];
            if (face.mNumIndices != 3)
                continue;
            summary.triangles++;
            for (unsigned k = 0; k < 3; k++) {
                const aiVector3D p = transform * mesh->mVertices[face.mIndices[k]];
                summary.positions.insert({ rounded(p.x), rounded(p.y), rounded(p.z) });
            }
        }
        const aiMaterial* material = scene->mMaterials[mesh->mMaterialIndex];
        const std::string name = material->GetName().C_Str();
        if (name == AI_DEFAULT_MATERIAL_NAME)
            continue;
        MaterialSummary m;
        aiColor4D diffuse(1, 1, 1, 1);
        material->Get(AI_MATKEY_COLOR_DIFFUSE, diffuse);
        float opacity = 1;
        material->Get(AI_MATKEY_OPACITY, opacity);
        m.color = { roundedColor(diffuse.r), roundedColor(diffuse.g), roundedColor(diffuse.b), roundedColor(opacity) };
        m.diffuse = textureName(material, aiTextureType_DIFFUSE);
        // OBJ's map_bump and bump come as height maps, norm as a normal map.
        m.normal = textureName(material, aiTextureType_NORMALS);
        if (m.normal.empty())
            m.normal = textureName(material, aiTextureType_HEIGHT);
        m.specular = textureName(material, aiTextureType_SPECULAR);
        if (m.specular.empty())
            m.specular = textureName(material, aiTextureType_SHININESS);
        summary.materials[name] = m;
    }
    for (unsigned i = 0; i < node->mNumChildren; i++)
        addNode(scene, node->mChildren[i], transform, summary);
}

void addOurs(SceneNode* node, const float* m, ModelSummary& summary)
{
    if (node->mesh != nullptr) {
        const Mesh& mesh = *node->mesh;
        summary.triangles += static_cast<size_t>(mesh.numFaces);
        for (int32_t f = 0; f < mesh.numFaces; f++)
            for (int k = 0; k < 3; k++) {
                const vec4& p = mesh.vertices[mesh.faces[f].index[k]].pos;
                float q[3];
                for (int j = 0; j < 3; j++)
                    q[j] = m[j] * p.x + m[4 + j] * p.y + m[8 + j] * p.z + m[12 + j];
                summary.positions.insert({ rounded(q[0]), rounded(q[1]), rounded(q[2]) });
            }
        const Material& material = mesh.material;
        if (!material.name.empty()) {
            MaterialSummary s;
            s.color = { roundedColor(material.color.x), roundedColor(material.color.y),
                        roundedColor(material.color.z), roundedColor(material.color.w) };
            s.diffuse = getFileName(material.maps[0].name);
            s.normal = getFileName(material.maps[1].name);
            s.specular = getFileName(material.maps[2].name);
            summary.materials[material.name] = s;
        }
    }
    for (SceneLink* link : node->children) {
        float local[16], combined[16];
        link->orientation.getHomMatrix(local, link->position);
        for (int c = 0; c < 4; c++)
            for (int r = 0; r < 4; r++) {
                float sum = 0;
                for (int k = 0; k < 4; k++)
                    sum += m[4 * k + r] * local[4 * c + k];
                combined[4 * c + r] = sum;
            }
        addOurs(link->node, combined, summary);
    }
}

void setBox(ModelSummary& summary)
{
    if (summary.positions.empty())
        return;
    summary.min = { 1e30f, 1e30f, 1e30f };
    summary.max = { -1e30f, -1e30f, -1e30f };
    for (const auto& p : summary.positions)
        for (int k = 0; k < 3; k++) {
            summary.min[k] = std::fmin(summary.min[k], p[k] / 1000.0f);
            summary.max[k] = std::fmax(summary.max[k], p[k] / 1000.0f);
        }
}

} // namespace

ModelSummary readWithAssimp(const std::string& path)
{
    ModelSummary summary;
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, aiProcess_Triangulate | aiProcess_JoinIdenticalVertices);
    if (scene == nullptr || scene->mRootNode == nullptr)
        return summary;
    summary.loaded = true;
    addNode(scene, scene->mRootNode, aiMatrix4x4(), summary);
    setBox(summary);
    return summary;
}

ModelSummary summarize(SceneNode* root)
{
    ModelSummary summary;
    if (root == nullptr)
        return summary;
    summary.loaded = true;
    const float identity[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
    addOurs(root, identity, summary);
    setBox(summary);
    return summary;
}

std::ostream& operator<<(std::ostream& out, const MaterialSummary& m)
{
    return out << "(" << m.color[0] << " " << m.color[1] << " " << m.color[2] << " " << m.color[3] << " diffuse '"
               << m.diffuse << "' normal '" << m.normal << "' specular '" << m.specular << "')";
}
