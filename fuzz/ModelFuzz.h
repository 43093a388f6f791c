#pragma once

// A model reader over arbitrary bytes, handed over as readModel hands a
// file (fuzzFile), without a GL context. The model it gives must be sound:
// each face's corners inside its mesh, every normal of unit length, every
// per-vertex list as long as its mesh, and every index between the
// model's lists (materials, textures, images, samplers, nodes, meshes,
// cameras, lights, skins, animation samplers) inside the list it names.
// Then it is played as a viewer plays it: every animation sampled at a few
// times, looped and blended, framed, and every part skinned and morphed.

#include "fuzz/DecoderFuzz.h"
#include "model/Animation.h"
#include "model/ModelLoad.h"
#include "model/Skinning.h"

#include <cmath>
#include <cstdlib>

inline void fuzzRequire(bool condition)
{
    if (!condition)
        std::abort();
}

inline bool fuzzIndex(int index, size_t size)
{
    return index == -1 || (index >= 0 && static_cast<size_t>(index) < size);
}

inline void fuzzCheckMap(const Model& model, const MaterialMap& map)
{
    fuzzRequire(fuzzIndex(map.texture, model.textures.size()));
    fuzzRequire(map.texCoord == 0 || map.texCoord == 1);
}

inline void fuzzModelCheck(const Model& model)
{
    for (const ModelTexture& texture : model.textures) {
        fuzzRequire(fuzzIndex(texture.image, model.images.size()));
        fuzzRequire(fuzzIndex(texture.sampler, model.samplers.size()));
    }
    for (const ModelMaterial& m : model.materials)
        for (const MaterialMap* map : { &m.baseColorMap, &m.metallicRoughnessMap, &m.normalMap, &m.occlusionMap,
                                        &m.emissiveMap, &m.ambientMap, &m.specularMap, &m.shininessMap, &m.alphaMap })
            fuzzCheckMap(model, *map);
    for (const ModelMesh& mesh : model.meshes)
        for (const ModelPrimitive& primitive : mesh.primitives) {
            fuzzRequire(primitive.mesh != nullptr);
            fuzzRequire(fuzzIndex(primitive.material, model.materials.size()));
            const Mesh& m = *primitive.mesh;
            const size_t vertices = static_cast<size_t>(m.numVertices);
            for (int32_t f = 0; f < m.numFaces; f++)
                for (int k = 0; k < 3; k++) {
                    const int32_t index = m.faces[f].index[k];
                    fuzzRequire(index >= 0 && index < m.numVertices);
                    fuzzRequire(std::fabs(m.vertices[index].n.length() - 1) < 1e-3f);
                }
            fuzzRequire(primitive.texCoords1.empty() || primitive.texCoords1.size() == vertices);
            for (int set = 0; set < 2; set++) {
                fuzzRequire(primitive.joints[set].size() == primitive.weights[set].size());
                fuzzRequire(primitive.joints[set].empty() || primitive.joints[set].size() == vertices);
            }
            for (const MorphTarget& target : primitive.targets)
                for (const std::vector<vec3>* moved : { &target.positions, &target.normals, &target.tangents })
                    fuzzRequire(moved->empty() || moved->size() == vertices);
        }
    for (const ModelNode& node : model.nodes) {
        fuzzRequire(fuzzIndex(node.parent, model.nodes.size()));
        fuzzRequire(fuzzIndex(node.mesh, model.meshes.size()));
        fuzzRequire(fuzzIndex(node.camera, model.cameras.size()));
        fuzzRequire(fuzzIndex(node.light, model.lights.size()));
        fuzzRequire(fuzzIndex(node.skin, model.skins.size()));
        for (int child : node.children)
            fuzzRequire(child >= 0 && static_cast<size_t>(child) < model.nodes.size());
    }
    for (int root : model.roots)
        fuzzRequire(root >= 0 && static_cast<size_t>(root) < model.nodes.size());
    for (const ModelSkin& skin : model.skins) {
        fuzzRequire(skin.inverseBindMatrices.size() == skin.joints.size());
        for (int joint : skin.joints)
            fuzzRequire(joint >= 0 && static_cast<size_t>(joint) < model.nodes.size());
    }
    for (const ModelAnimation& animation : model.animations) {
        for (const AnimationChannel& channel : animation.channels) {
            fuzzRequire(channel.sampler >= 0 && static_cast<size_t>(channel.sampler) < animation.samplers.size());
            fuzzRequire(channel.node >= 0 && static_cast<size_t>(channel.node) < model.nodes.size());
        }
        for (const AnimationSampler& sampler : animation.samplers) {
            const size_t perKey = static_cast<size_t>(sampler.components)
                                * (sampler.interpolation == Interpolation::cubicSpline ? 3 : 1);
            fuzzRequire(!sampler.times.empty() && sampler.values.size() == sampler.times.size() * perKey);
            for (size_t i = 1; i < sampler.times.size(); i++)
                fuzzRequire(sampler.times[i] > sampler.times[i - 1]);
        }
    }
    std::vector<mat4> world;
    model.computeWorldTransforms(world);
    getModelBounds(model);
}

inline void fuzzModelPlay(const Model& model)
{
    AnimationState state(model);
    std::vector<mat4> world, joints;
    DeformedArrays deformed;
    const int animations = state.animationCount();
    for (int a = 0; a < animations; a++) {
        const float length = state.duration(a);
        for (const float at : { -1.0f, 0.0f, 0.37f, 1.0f, 2.5f })
            state.evaluate(a, at * length, at > 1);
        state.blend(a, 0.5f * length, (a + 1) % animations, 0.25f, 0.6f, true);
        state.computeBounds(a, 8);
    }
    state.computeWorldTransforms(world);
    for (size_t n = 0; n < model.nodes.size(); n++) {
        const int mesh = model.nodes[n].mesh;
        if (mesh < 0)
            continue;
        computeJointMatrices(model, world, static_cast<int>(n), joints);
        const ModelMesh& m = model.meshes[static_cast<size_t>(mesh)];
        for (size_t p = 0; p < m.primitives.size(); p++) {
            const size_t count = static_cast<size_t>(m.primitives[p].mesh->numVertices);
            fuzzRequire(deformPrimitive(m, p, joints, state.pose().weights[n], deformed.resize(count)));
        }
    }
}

// Reads bytes as the model file name (whose extension and folder count)
// with read, checks what came of it and deletes it.
template <typename Read>
void fuzzModel(const unsigned char* bytes, size_t size, const char* name, Read read)
{
    const std::unique_ptr<FileData> file = fuzzFile(bytes, size);
    Model model;
    model.fileName = name;
    demokit::internal::ModelLoad load(model, name, ModelOptions());
    if (read(load, *file)) {
        fuzzModelCheck(model);
        fuzzModelPlay(model);
    }
}
