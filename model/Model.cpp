#include "model/Model.h"

#include "files/FileSystem.h"
#include "files/Path.h"
#include "model/GltfReader.h"
#include "model/ObjReader.h"
#include "system/Message.h"

#include <cctype>
#include <cstdio>
#include <memory>
#include <string>

namespace {

std::string lowerExtension(const std::string& fileName)
{
    const std::string name = getFileName(fileName);
    const size_t dot = name.rfind('.');
    std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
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

} // namespace

SceneNode* loadModel(const char* fileName)
{
    const std::string name = fileName != nullptr ? fileName : "";
    const std::string extension = lowerExtension(name);
    const bool obj = extension == "obj", gltf = extension == "gltf", glb = extension == "glb";
    if (!obj && !gltf && !glb) {
        reportMessage(MessageLevel::error, "model", "%s: not a model file (the name must end in .obj, .gltf or .glb)", name.c_str());
        return nullptr;
    }
    std::unique_ptr<FileData> file(openFile(name.c_str()));
    if (file == nullptr || !file->isOk()) {
        reportMessage(MessageLevel::error, "model", "%s: cannot open the model file", name.c_str());
        return nullptr;
    }
    return obj ? readObjModel(file.get(), name) : readGltfModel(file.get(), name, glb);
}

BoundingBox getModelBounds(SceneNode* root)
{
    BoundingBox box;
    addBounds(root, Placement{ mat3::identity(), vec3(0, 0, 0) }, box, 0);
    return box;
}
