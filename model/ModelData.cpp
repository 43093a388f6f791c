// The Model's own operations: transforms, bounds, texture matrices and the
// upload of its buffers and textures. The readers that fill it live in
// ObjReader.cpp and GltfReader.cpp.

#include "model/Model.h"

#include "glext/EntryPoints.h"
#include "glext/Extensions.h"
#include "system/Message.h"
#include "texture/TextureCreation.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// A 3x3 affine matrix of texture space from its columns, in mat3's order
// (m[i] is column i as GLSL reads it).
mat3 affine(float a, float b, float c, float d, float tx, float ty)
{
    // u' = a u + c v + tx, v' = b u + d v + ty
    mat3 m;
    m.m[0][0] = a;
    m.m[0][1] = b;
    m.m[0][2] = 0;
    m.m[1][0] = c;
    m.m[1][1] = d;
    m.m[1][2] = 0;
    m.m[2][0] = tx;
    m.m[2][1] = ty;
    m.m[2][2] = 1;
    return m;
}

// v -> 1 - v: between the framework's texture space (v upwards) and glTF's
// (v downwards).
mat3 mirrorV()
{
    return affine(1, 0, 0, -1, 0, 1);
}

// Column-vector product: (a * b) applies b first.
mat3 then(const mat3& a, const mat3& b)
{
    mat3 r;
    for (int c = 0; c < 3; c++)
        for (int row = 0; row < 3; row++)
            r.m[c][row] = a.m[0][row] * b.m[c][0] + a.m[1][row] * b.m[c][1] + a.m[2][row] * b.m[c][2];
    return r;
}

bool usedAsColour(const Model& model, int image)
{
    for (const ModelMaterial& material : model.materials)
        for (const MaterialMap* map : { &material.baseColorMap, &material.emissiveMap })
            if (map->isSet() && static_cast<size_t>(map->texture) < model.textures.size()
                && model.textures[static_cast<size_t>(map->texture)].image == image)
                return true;
    return false;
}

bool usedAsData(const Model& model, int image)
{
    for (const ModelMaterial& material : model.materials)
        for (const MaterialMap* map : { &material.metallicRoughnessMap, &material.normalMap, &material.occlusionMap,
                                        &material.ambientMap, &material.specularMap, &material.shininessMap })
            if (map->isSet() && static_cast<size_t>(map->texture) < model.textures.size()
                && model.textures[static_cast<size_t>(map->texture)].image == image)
                return true;
    return false;
}

// The joint influences as the vertex shader reads them (influencesBuffer):
// joints of both sets, then weights of both sets, per vertex.
struct PackedInfluences {
    uint16_t joints[2][4];
    float weights[2][4];
};
static_assert(sizeof(PackedInfluences) == 48, "the layout the renderer's attribute pointers give");

GLuint uploadInfluences(const ModelPrimitive& primitive, size_t vertices)
{
    bool any = false;
    for (int set = 0; set < 2; set++)
        any = any || (primitive.joints[set].size() == vertices && primitive.weights[set].size() == vertices);
    if (!any || vertices == 0)
        return 0;
    std::vector<PackedInfluences> packed(vertices);
    std::memset(packed.data(), 0, packed.size() * sizeof(PackedInfluences));
    for (int set = 0; set < 2; set++) {
        if (primitive.joints[set].size() != vertices || primitive.weights[set].size() != vertices)
            continue;
        for (size_t v = 0; v < vertices; v++)
            for (int i = 0; i < 4; i++) {
                const float w = primitive.weights[set][v][i];
                // What the shader would have to test for is settled here:
                // an influence that cannot count weighs nothing.
                const bool counts = w > 0 && w <= std::numeric_limits<float>::max();
                packed[v].joints[set][i] = counts ? primitive.joints[set][v][static_cast<size_t>(i)] : 0;
                packed[v].weights[set][i] = counts ? w : 0.0f;
            }
    }
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(packed.size() * sizeof(PackedInfluences)), packed.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return buffer;
}

// The targets' displacements in one buffer texture (targetsTexture's
// layout); false, with a warning, when the driver cannot hold them.
bool uploadTargets(ModelPrimitive& primitive, size_t vertices, const std::string& model, const std::string& mesh)
{
    const size_t targets = primitive.targets.size();
    if (targets == 0 || vertices == 0)
        return false;
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_BUFFER_SIZE, &largest);
    if (largest <= 0 || targets > static_cast<size_t>(largest) / 3 / vertices) {
        reportMessage(MessageLevel::warning, "model",
                      "%s: mesh %s: %zu morph targets of %zu vertices do not fit the driver's buffer textures "
                      "(%d texels); they are morphed on the CPU",
                      model.c_str(), mesh.c_str(), targets, vertices, largest);
        return false;
    }
    std::vector<float> texels(targets * 3 * vertices * 4, 0.0f);
    for (size_t t = 0; t < targets; t++) {
        const MorphTarget& target = primitive.targets[t];
        const std::vector<vec3>* moved[3] = { &target.positions, &target.normals, &target.tangents };
        // An array of the wrong length is left out, as deformPrimitive does.
        const bool frame = target.normals.size() == vertices || target.tangents.size() == vertices;
        for (size_t a = 0; a < 3; a++) {
            float* at = &texels[(t * 3 + a) * vertices * 4];
            const bool used = moved[a]->size() == vertices;
            for (size_t v = 0; v < vertices; v++) {
                if (used) {
                    const vec3& d = (*moved[a])[v];
                    at[v * 4] = d.x;
                    at[v * 4 + 1] = d.y;
                    at[v * 4 + 2] = d.z;
                }
                if (a == 0)
                    at[v * 4 + 3] = frame ? 1.0f : 0.0f;
            }
        }
    }
    // The caller's bindings are put back.
    GLint buffer = 0, texture = 0;
    glGetIntegerv(GL_TEXTURE_BUFFER_BINDING, &buffer);
    glGetIntegerv(GL_TEXTURE_BINDING_BUFFER, &texture);
    glGenBuffers(1, &primitive.targetsBuffer);
    glBindBuffer(GL_TEXTURE_BUFFER, primitive.targetsBuffer);
    glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(texels.size() * sizeof(float)), texels.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_TEXTURE_BUFFER, static_cast<GLuint>(buffer));
    glGenTextures(1, &primitive.targetsTexture);
    glBindTexture(GL_TEXTURE_BUFFER, primitive.targetsTexture);
    glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, primitive.targetsBuffer);
    glBindTexture(GL_TEXTURE_BUFFER, static_cast<GLuint>(texture));
    return true;
}

GLuint uploadImage(Texture& image, bool srgb, const std::string& name)
{
    const GLuint texture = beginTexture(GL_TEXTURE_2D);
    const bool wasSrgb = image.isSrgb();
    image.setSrgb(srgb);
    const bool sent = image.upload(GL_TEXTURE_2D, true);
    image.setSrgb(wasSrgb);
    if (!sent) {
        reportMessage(MessageLevel::warning, "model", "%s: the image cannot be sent to the driver; its maps stay empty",
                      name.c_str());
        glDeleteTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, 0);
        return 0;
    }
    setLinearFilters(GL_TEXTURE_2D, true);
    // A GPU-ready image brings the levels it stores and no more: without
    // this, a file of one level would leave the texture incomplete under
    // the mipmapped filters a sampler asks for, and it would sample black.
    if (image.isGpuReady() && image.getLevels() >= 1)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, image.getLevels() - 1);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

} // namespace

mat3 getTextureMatrix(const MaterialMap& map, const ModelImage* image)
{
    mat3 transform = mat3::identity();
    if (map.hasTransform) {
        const TextureTransform& t = map.transform;
        const float co = std::cos(t.rotation), si = std::sin(t.rotation);
        // KHR_texture_transform: translation * rotation * scale.
        transform = then(affine(1, 0, 0, 1, t.offset.x, t.offset.y),
                         then(affine(co, si, -si, co, 0, 0), affine(t.scale.x, 0, 0, t.scale.y, 0, 0)));
    }
    // Into glTF's space, transformed there, and back, unless the picture is
    // stored top row first: glTF's v then addresses its rows directly.
    const bool flipV = image != nullptr && image->flipV;
    const mat3 back = flipV ? mat3::identity() : mirrorV();
    return then(back, then(transform, mirrorV()));
}

mat4 ModelNode::localTransform() const
{
    return hasMatrix ? matrix : composeTransform(translation, rotation, scale);
}

Model::Model() = default;

Model::~Model()
{
    if (!hasCurrentGLContext())
        return;
    for (ModelMesh& mesh : meshes)
        for (ModelPrimitive& primitive : mesh.primitives) {
            for (GLuint* buffer : { &primitive.texCoords1Buffer, &primitive.influencesBuffer, &primitive.targetsBuffer })
                if (*buffer != 0)
                    glDeleteBuffers(1, buffer);
            if (primitive.targetsTexture != 0)
                glDeleteTextures(1, &primitive.targetsTexture);
        }
    for (ModelImage& image : images) {
        if (image.texture != 0)
            glDeleteTextures(1, &image.texture);
        if (image.srgbTexture != 0)
            glDeleteTextures(1, &image.srgbTexture);
    }
}

bool Model::upload()
{
    if (!hasCurrentGLContext()) {
        // Drawing calls this every frame: one message is enough.
        if (!noContextReported)
            reportMessage(MessageLevel::error, "model",
                          "%s: no current GL context to draw the model with; open a window or a headless context first",
                          fileName.c_str());
        noContextReported = true;
        return false;
    }
    loadExtensions();
    for (ModelMesh& mesh : meshes)
        for (ModelPrimitive& primitive : mesh.primitives) {
            if (primitive.mesh && (primitive.mesh->vertexBuffer == 0 || primitive.mesh->indexBuffer == 0))
                primitive.mesh->createBuffers();
            // A second set that does not match the vertices would be read
            // past its end: it is left out, and maps asking for it read the
            // first set.
            if (primitive.mesh && primitive.texCoords1Buffer == 0 && !primitive.texCoords1.empty()
                && primitive.texCoords1.size() == static_cast<size_t>(primitive.mesh->numVertices)) {
                glGenBuffers(1, &primitive.texCoords1Buffer);
                glBindBuffer(GL_ARRAY_BUFFER, primitive.texCoords1Buffer);
                glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(primitive.texCoords1.size() * sizeof(vec2)),
                             primitive.texCoords1.data(), GL_STATIC_DRAW);
                glBindBuffer(GL_ARRAY_BUFFER, 0);
            }
            if (primitive.mesh && primitive.mesh->numVertices > 0) {
                const size_t vertices = static_cast<size_t>(primitive.mesh->numVertices);
                if (primitive.influencesBuffer == 0)
                    primitive.influencesBuffer = uploadInfluences(primitive, vertices);
                if (primitive.targetsTexture == 0 && !primitive.targets.empty() && !primitive.targetsOnCpu)
                    primitive.targetsOnCpu = !uploadTargets(primitive, vertices, fileName, mesh.name);
            }
        }
    const bool driverHasSrgb = isExtensionSupported("GL_EXT_texture_sRGB");
    for (size_t i = 0; i < images.size(); i++) {
        ModelImage& image = images[i];
        if (!image.pixels || image.texture != 0 || image.srgbTexture != 0)
            continue;
        const bool colour = usedAsColour(*this, static_cast<int>(i));
        const bool data = usedAsData(*this, static_cast<int>(i)) || !colour;
        if (colour && driverHasSrgb)
            image.srgbTexture = uploadImage(*image.pixels, true, image.name);
        if (data || !driverHasSrgb)
            image.texture = uploadImage(*image.pixels, false, image.name);
        image.pixels.reset();
    }
    return true;
}

void Model::computeWorldTransforms(std::vector<mat4>& out) const
{
    computeWorldTransforms(std::vector<mat4>(), out);
}

void Model::computeWorldTransforms(const std::vector<mat4>& locals, std::vector<mat4>& out) const
{
    const size_t count = nodes.size();
    out.assign(count, mat4::identity());
    auto local = [&](size_t node) { return node < locals.size() ? locals[node] : nodes[node].localTransform(); };
    // 0: not yet, 1: on the way (a parent cycle), 2: done.
    std::vector<unsigned char> state(count, 0);
    std::vector<size_t> chain;
    for (size_t start = 0; start < count; start++) {
        // Walk up to the first node already done (or a root), then come back
        // down, so that every node costs one step however deep it lies.
        chain.clear();
        size_t at = start;
        while (state[at] == 0) {
            state[at] = 1;
            chain.push_back(at);
            const int parent = nodes[at].parent;
            if (parent < 0 || static_cast<size_t>(parent) >= count || state[static_cast<size_t>(parent)] == 1)
                break;
            at = static_cast<size_t>(parent);
        }
        for (size_t k = chain.size(); k-- > 0;) {
            const size_t node = chain[k];
            const int parent = nodes[node].parent;
            const bool placed = parent >= 0 && static_cast<size_t>(parent) < count
                                && state[static_cast<size_t>(parent)] == 2;
            out[node] = placed ? out[static_cast<size_t>(parent)] * local(node) : local(node);
            state[node] = 2;
        }
    }
}

std::vector<int> Model::sceneNodes() const
{
    std::vector<int> order;
    std::vector<unsigned char> seen(nodes.size(), 0);
    std::vector<int> pending(roots.rbegin(), roots.rend());
    while (!pending.empty()) {
        const int index = pending.back();
        pending.pop_back();
        if (index < 0 || static_cast<size_t>(index) >= nodes.size() || seen[static_cast<size_t>(index)])
            continue;
        seen[static_cast<size_t>(index)] = 1;
        order.push_back(index);
        const std::vector<int>& children = nodes[static_cast<size_t>(index)].children;
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return order;
}

BoundingBox getModelBounds(const Model& model)
{
    BoundingBox box;
    std::vector<mat4> world;
    model.computeWorldTransforms(world);
    for (const int index : model.sceneNodes()) {
        const ModelNode& node = model.nodes[static_cast<size_t>(index)];
        if (node.mesh < 0 || static_cast<size_t>(node.mesh) >= model.meshes.size())
            continue;
        // Each primitive's own box, its corners placed by the node: a mesh
        // drawn by many nodes costs eight points per node, not its vertices.
        for (const ModelPrimitive& primitive : model.meshes[static_cast<size_t>(node.mesh)].primitives) {
            if (!primitive.mesh || primitive.mesh->bbox.min.x > primitive.mesh->bbox.max.x)
                continue;
            const BoundingBox& own = primitive.mesh->bbox;
            for (int corner = 0; corner < 8; corner++) {
                const vec3 p(corner & 1 ? own.max.x : own.min.x, corner & 2 ? own.max.y : own.min.y,
                             corner & 4 ? own.max.z : own.min.z);
                box.addVertex(world[static_cast<size_t>(index)].transformPoint(p));
            }
        }
    }
    return box;
}
