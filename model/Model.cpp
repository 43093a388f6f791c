// readModel, and loadModel's SceneNode view of the same model. The readers
// that fill a Model live in ObjReader.cpp and GltfReader.cpp, its own
// operations in ModelData.cpp.

#include "model/Model.h"

#include "files/Path.h"
#include "glext/EntryPoints.h"
#include "model/GltfReader.h"
#include "model/ModelLoad.h"
#include "model/ObjReader.h"
#include "system/Message.h"
#include "texture/TextureCreation.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>

using namespace demokit::internal;

namespace {

std::unique_ptr<Model> readUnuploaded(const char* fileName, const ModelOptions& options, bool decodeImages,
                                      bool heightsAsNormals, bool edgeTables)
{
    const std::string name = fileName != nullptr ? fileName : "";
    const std::string extension = lowerExtension(name);
    const bool obj = extension == "obj", gltf = extension == "gltf", glb = extension == "glb";
    if (!obj && !gltf && !glb) {
        reportMessage(MessageLevel::error, "model", "%s: not a model file (the name must end in .obj, .gltf or .glb)",
                      name.c_str());
        return nullptr;
    }
    auto model = std::make_unique<Model>();
    model->fileName = name;
    ModelLoad load(*model, name, options);
    load.decodeImages = decodeImages;
    load.heightsAsNormals = heightsAsNormals;
    load.edgeTables = edgeTables;
    const FileData* file = load.file(name);
    if (file == nullptr) {
        if (!load.hasFailed())
            reportMessage(MessageLevel::error, "model", "%s: cannot open the model file", name.c_str());
        return nullptr;
    }
    const bool read = obj ? readObjModel(load, *file) : readGltfModel(load, *file, glb);
    return read ? std::move(model) : nullptr;
}

// p in the parent's space of a link with this orientation and position: the
// orientation's rows are the columns GL multiplies with (getHomMatrix).
vec3 place(const mat3& orientation, const vec3& position, const vec3& p)
{
    vec3 q = position;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            q[j] += orientation.m[i][j] * p[i];
    return q;
}

struct Placement {
    mat3 orientation;
    vec3 position;
};

// The placement of a child's space in the root's: parent after link.
Placement combine(const Placement& parent, const SceneLink& link)
{
    Placement result;
    for (int i = 0; i < 3; i++) {
        const vec3 column(link.orientation.m[i][0], link.orientation.m[i][1], link.orientation.m[i][2]);
        const vec3 turned = place(parent.orientation, vec3(0, 0, 0), column);
        for (int j = 0; j < 3; j++)
            result.orientation.m[i][j] = turned[j];
    }
    result.position = place(parent.orientation, parent.position, link.position);
    return result;
}

// Every node is visited once per path to it; depth bounds a graph that a
// caller linked into a cycle.
void addBounds(const SceneNode* node, const Placement& placement, BoundingBox& box, int depth)
{
    if (node == nullptr || depth > 1000)
        return;
    if (node->mesh != nullptr)
        for (int32_t i = 0; i < node->mesh->numVertices; i++) {
            const vec4& p = node->mesh->vertices[i].pos;
            box.addVertex(place(placement.orientation, placement.position, vec3(p.x, p.y, p.z)));
        }
    for (const SceneLink* link : node->children)
        addBounds(link->node, combine(placement, *link), box, depth + 1);
}

// What a loadModel tree keeps alive: the model its nodes draw, the meshes
// made for a second material of one geometry, and the GL textures its maps
// share.
struct SceneModel {
    std::unique_ptr<Model> model;
    std::vector<std::unique_ptr<Mesh>> copies;
    std::vector<GLuint> textures;

    ~SceneModel()
    {
        if (!textures.empty() && hasCurrentGLContext())
            glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
    }
};

// The SceneNode view of a model: one Mesh per geometry and material, its
// Material the framework's (colour, diffuse on unit 0, normal on unit 1,
// specular or metallic-roughness on unit 2), one GL texture per image and
// sampler.
class SceneBuilder {
public:
    SceneBuilder(const std::shared_ptr<SceneModel>& scene, bool obj)
        : scene(scene), model(*scene->model), obj(obj), withContext(hasCurrentGLContext())
    {
        if (withContext)
            loadExtensions();
    }

    SceneNode* build()
    {
        SceneNode* root = new SceneNode(nullptr);
        if (obj) {
            // Links are listed newest first: added from the last part, they
            // read in the file's order.
            std::vector<Mesh*> parts;
            for (int index : model.roots)
                for (ModelPrimitive& primitive : model.meshes[static_cast<size_t>(model.nodes[static_cast<size_t>(index)].mesh)].primitives)
                    parts.push_back(meshOf(primitive));
            for (size_t i = parts.size(); i-- > 0;)
                root->addChild(parts[i]->name, owned(parts[i]), vec3(0, 0, 0), mat3::identity());
        } else {
            std::vector<std::pair<int, SceneNode*>> pending;
            for (int r : model.roots)
                pending.emplace_back(r, root);
            while (!pending.empty()) {
                const int index = pending.back().first;
                SceneNode* parent = pending.back().second;
                pending.pop_back();
                const ModelNode& node = model.nodes[static_cast<size_t>(index)];
                SceneNode* built = new SceneNode(nullptr);
                const mat4 local = node.localTransform();
                parent->addChild(node.name.empty() ? "node " + std::to_string(index) : node.name, built,
                                 vec3(local.m[3][0], local.m[3][1], local.m[3][2]), local.upper3x3());
                if (node.mesh >= 0) {
                    std::vector<ModelPrimitive>& primitives = model.meshes[static_cast<size_t>(node.mesh)].primitives;
                    for (ModelPrimitive& primitive : primitives) {
                        Mesh* mesh = meshOf(primitive);
                        if (primitives.size() == 1) {
                            built->mesh = mesh;
                            built->meshOwner = scene;
                        } else {
                            built->addChild(mesh->name, owned(mesh), vec3(0, 0, 0), mat3::identity());
                        }
                    }
                }
                for (int child : node.children)
                    pending.emplace_back(child, built);
            }
        }
        if (withContext)
            for (ModelImage& image : model.images)
                image.pixels.reset();
        return root;
    }

private:
    SceneNode* owned(Mesh* mesh)
    {
        SceneNode* node = new SceneNode(mesh);
        node->meshOwner = scene;
        return node;
    }

    // The mesh that draws a primitive: its own, or, for a second material
    // on the same geometry, a copy of it.
    Mesh* meshOf(ModelPrimitive& primitive)
    {
        const auto key = std::make_pair(primitive.mesh.get(), primitive.material);
        const auto found = meshes.find(key);
        if (found != meshes.end())
            return found->second;
        Mesh* mesh = primitive.mesh.get();
        if (!materialOf.emplace(mesh, primitive.material).second) {
            auto copy = std::make_unique<Mesh>(mesh->name, mesh->vertices, mesh->numVertices, mesh->faces,
                                               mesh->numFaces, true);
            copy->bindings = mesh->bindings;
            mesh = copy.get();
            scene->copies.push_back(std::move(copy));
        }
        setMaterial(*mesh, primitive);
        if (withContext)
            mesh->createBuffers();
        meshes.emplace(key, mesh);
        return mesh;
    }

    void setMaterial(Mesh& mesh, const ModelPrimitive& primitive)
    {
        Material& material = mesh.material;
        for (int unit = 0; unit < numMaterialMaps; unit++)
            material.maps[unit].unit = unit;
        if (primitive.material < 0)
            return;
        const ModelMaterial& from = model.materials[static_cast<size_t>(primitive.material)];
        material.name = from.name;
        material.color = from.baseColorFactor;
        // The file's colours, times the material's, through GL's colour array.
        if (primitive.hasColors)
            for (int32_t i = 0; i < mesh.numVertices; i++)
                for (int k = 0; k < 4; k++)
                    mesh.vertices[i].color[k] *= material.color[k];
        const MaterialMap* third = obj ? (from.specularMap.isSet() ? &from.specularMap : &from.shininessMap)
                                       : &from.metallicRoughnessMap;
        const MaterialMap* slots[3] = { &from.baseColorMap, &from.normalMap, third };
        for (int unit = 0; unit < 3; unit++)
            setMap(material.maps[unit], *slots[unit]);
    }

    void setMap(TextureMap& map, const MaterialMap& from)
    {
        if (!from.isSet())
            return;
        const ModelTexture& texture = model.textures[static_cast<size_t>(from.texture)];
        if (texture.image < 0)
            return;
        const ModelImage& image = model.images[static_cast<size_t>(texture.image)];
        if (image.embedded) {
            // No file to load it from later: sent now or never.
            if (!withContext)
                return;
            map.name = model.fileName + "#" + image.name;
            map.name.erase(std::remove(map.name.begin(), map.name.end(), ' '), map.name.end());
        } else {
            map.name = image.name;
            std::replace(map.name.begin(), map.name.end(), '/', '\\');
        }
        if (image.flipV) {
            map.scale = vec2(1, -1);
            map.offset = vec2(0, -1);
        }
        if (!withContext)
            return;
        map.texture = textureOf(texture);
        map.sharedTexture = map.texture != 0;
    }

    GLuint textureOf(const ModelTexture& texture)
    {
        const auto key = std::make_pair(texture.image, texture.sampler);
        const auto found = textures.find(key);
        if (found != textures.end())
            return found->second;
        GLuint name = 0;
        ModelImage& image = model.images[static_cast<size_t>(texture.image)];
        if (image.pixels) {
            GLint bound = 0;
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
            name = beginTexture(GL_TEXTURE_2D);
            image.pixels->upload(GL_TEXTURE_2D, true);
            setLinearFilters(GL_TEXTURE_2D, true);
            if (texture.sampler >= 0) {
                const ModelSampler& s = model.samplers[static_cast<size_t>(texture.sampler)];
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(s.wrapS));
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(s.wrapT));
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(s.minFilter));
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(s.magFilter));
            }
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
            scene->textures.push_back(name);
        }
        textures.emplace(key, name);
        return name;
    }

    std::shared_ptr<SceneModel> scene;
    Model& model;
    const bool obj;
    const bool withContext;
    std::map<std::pair<Mesh*, int>, Mesh*> meshes;
    std::map<Mesh*, int> materialOf;
    std::map<std::pair<int, int>, GLuint> textures;
};

} // namespace

std::unique_ptr<Model> readModel(const char* fileName, const ModelOptions& options)
{
    std::unique_ptr<Model> model = readUnuploaded(fileName, options, true, true, false);
    if (model && hasCurrentGLContext())
        model->upload();
    return model;
}

SceneNode* loadModel(const char* fileName)
{
    auto scene = std::make_shared<SceneModel>();
    // Without a GL context the maps keep their names for Material::load;
    // bump maps stay as the file has them, as the framework's shaders take
    // them; every mesh has its edge table, as the framework's meshes have.
    scene->model = readUnuploaded(fileName, ModelOptions(), hasCurrentGLContext(), false, true);
    if (!scene->model)
        return nullptr;
    const bool obj = lowerExtension(scene->model->fileName) == "obj";
    return SceneBuilder(scene, obj).build();
}

BoundingBox getModelBounds(SceneNode* root)
{
    BoundingBox box;
    addBounds(root, Placement{ mat3::identity(), vec3(0, 0, 0) }, box, 0);
    return box;
}
