#include "render/ModelRenderer.h"

#include "files/FileData.h"
#include "glext/EntryPoints.h"
#include "system/Message.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>

namespace {

// The texture units of the maps, in the order of the slots below.
enum MapSlot { baseColorSlot, metallicRoughnessSlot, normalSlot, occlusionSlot, emissiveSlot, specularSlot,
               shininessSlot, alphaSlot, slotCount };
const char* const kMapNames[slotCount] = { "baseColor", "metallicRoughness", "normal",   "occlusion",
                                           "emissive",  "specular",          "shininess", "alpha" };

// The vertex attributes the renderer feeds, by their names in the shaders.
enum Attribute { positionAttribute, normalAttribute, tangentAttribute, binormalAttribute, texCoord0Attribute,
                 texCoord1Attribute, colorAttribute, instanceAttribute, attributeCount };
const char* const kAttributeNames[attributeCount] = { "position", "normal",   "tangent", "binormal",
                                                      "texCoord0", "texCoord1", "color",  "instanceTransform" };

const int kInstanceFloats = 16;

const ModelMaterial& defaultMaterial()
{
    static const ModelMaterial material;
    return material;
}

const MaterialMap& mapOf(const ModelMaterial& material, int slot)
{
    switch (slot) {
    case baseColorSlot: return material.baseColorMap;
    case metallicRoughnessSlot: return material.metallicRoughnessMap;
    case normalSlot: return material.normalMap;
    case occlusionSlot: return material.occlusionMap;
    case emissiveSlot: return material.emissiveMap;
    case specularSlot: return material.specularMap;
    case shininessSlot: return material.shininessMap;
    default: return material.alphaMap;
    }
}

// The GL state a draw changes, put back afterwards.
class SavedState {
public:
    SavedState()
    {
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
        for (int unit = 0; unit < slotCount; unit++) {
            glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &textures[unit]);
            glGetIntegerv(GL_SAMPLER_BINDING, &samplers[unit]);
        }
        glActiveTexture(static_cast<GLenum>(activeTexture));
        depthTest = glIsEnabled(GL_DEPTH_TEST);
        cullFace = glIsEnabled(GL_CULL_FACE);
        blend = glIsEnabled(GL_BLEND);
        srgb = glIsEnabled(GL_FRAMEBUFFER_SRGB);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
        glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
        glGetIntegerv(GL_CULL_FACE_MODE, &cullFaceMode);
        glGetIntegerv(GL_FRONT_FACE, &frontFace);
        glGetIntegerv(GL_BLEND_SRC_RGB, &blendSrcRgb);
        glGetIntegerv(GL_BLEND_DST_RGB, &blendDstRgb);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &blendSrcAlpha);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &blendDstAlpha);
        glGetIntegerv(GL_VIEWPORT, viewport);
    }

    ~SavedState()
    {
        glUseProgram(static_cast<GLuint>(program));
        glBindVertexArray(static_cast<GLuint>(vertexArray));
        glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer));
        for (int unit = 0; unit < slotCount; unit++) {
            glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(textures[unit]));
            glBindSampler(static_cast<GLuint>(unit), static_cast<GLuint>(samplers[unit]));
        }
        glActiveTexture(static_cast<GLenum>(activeTexture));
        enable(GL_DEPTH_TEST, depthTest);
        enable(GL_CULL_FACE, cullFace);
        enable(GL_BLEND, blend);
        enable(GL_FRAMEBUFFER_SRGB, srgb);
        glDepthMask(depthMask);
        glDepthFunc(static_cast<GLenum>(depthFunc));
        glCullFace(static_cast<GLenum>(cullFaceMode));
        glFrontFace(static_cast<GLenum>(frontFace));
        glBlendFuncSeparate(static_cast<GLenum>(blendSrcRgb), static_cast<GLenum>(blendDstRgb),
                            static_cast<GLenum>(blendSrcAlpha), static_cast<GLenum>(blendDstAlpha));
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    }

    SavedState(const SavedState&) = delete;
    SavedState& operator=(const SavedState&) = delete;

private:
    static void enable(GLenum capability, GLboolean on)
    {
        if (on)
            glEnable(capability);
        else
            glDisable(capability);
    }

    GLint program = 0, vertexArray = 0, arrayBuffer = 0, activeTexture = GL_TEXTURE0;
    GLint textures[slotCount] = {}, samplers[slotCount] = {};
    GLboolean depthTest = GL_FALSE, cullFace = GL_FALSE, blend = GL_FALSE, srgb = GL_FALSE, depthMask = GL_TRUE;
    GLint depthFunc = GL_LESS, cullFaceMode = GL_BACK, frontFace = GL_CCW;
    GLint blendSrcRgb = GL_ONE, blendDstRgb = GL_ZERO, blendSrcAlpha = GL_ONE, blendDstAlpha = GL_ZERO;
    GLint viewport[4] = {};
};

// Whether the framebuffer drawn into encodes sRGB itself when
// GL_FRAMEBUFFER_SRGB is on: an sRGB colour buffer. A driver that cannot
// say is taken to store what it is given.
bool framebufferIsSrgb()
{
    while (glGetError() != GL_NO_ERROR) {
    }
    GLint framebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    GLint attachment = GL_COLOR_ATTACHMENT0;
    if (framebuffer == 0) {
        glGetIntegerv(GL_DRAW_BUFFER, &attachment);
        if (attachment == GL_BACK)
            attachment = GL_BACK_LEFT;
        else if (attachment == GL_FRONT)
            attachment = GL_FRONT_LEFT;
    } else {
        glGetIntegerv(GL_DRAW_BUFFER, &attachment);
        if (attachment == GL_NONE)
            return false;
    }
    GLint encoding = GL_LINEAR;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, static_cast<GLenum>(attachment),
                                          GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING, &encoding);
    return glGetError() == GL_NO_ERROR && encoding == GL_SRGB;
}

std::unique_ptr<FileData> sourceOf(const std::string& text)
{
    unsigned char* bytes = static_cast<unsigned char*>(std::malloc(text.size() + 1));
    if (bytes)
        std::memcpy(bytes, text.c_str(), text.size() + 1);
    return std::make_unique<FileData>(bytes, bytes ? static_cast<int>(text.size()) : 0);
}

// Whether the model still holds something to send to the driver: an upload
// asks the driver about its extensions, which a frame need not repeat.
bool needsUpload(const Model& model)
{
    for (const ModelImage& image : model.images)
        if (image.pixels)
            return true;
    for (const ModelMesh& mesh : model.meshes)
        for (const ModelPrimitive& primitive : mesh.primitives)
            if (primitive.mesh
                && (primitive.mesh->vertexBuffer == 0 || primitive.mesh->indexBuffer == 0
                    || (primitive.texCoords1Buffer == 0 && !primitive.texCoords1.empty()
                        && primitive.texCoords1.size() == static_cast<size_t>(primitive.mesh->numVertices))))
                return true;
    return false;
}

// Whether the texture on unit samples its one channel as alpha: a
// one-channel image (an alpha texture, or a red one whose red reads as
// alpha), whose red samples as 0. An alpha map holds its value in red
// otherwise.
bool holdsAlphaOnly(int unit)
{
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    GLint red = 0, swizzle = GL_RED;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_RED_SIZE, &red);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, &swizzle);
    return red == 0 || swizzle == GL_ZERO;
}

bool sameSampler(const ModelSampler& a, const ModelSampler& b)
{
    return a.wrapS == b.wrapS && a.wrapT == b.wrapT && a.magFilter == b.magFilter && a.minFilter == b.minFilter;
}

} // namespace

// One primitive of one node: what the sort orders and a draw run groups.
struct ModelRenderer::Item {
    const ModelPrimitive* primitive = nullptr;
    int material = -1;
    size_t node = 0;
    bool blend = false;
    bool doubleSided = false;
    bool mirrored = false;
    float distance = 0;
};

struct ModelRenderer::Uniforms {
    GLint viewProjection = -1, eyePosition = -1, encodeOutput = -1, ambientLight = -1;
    GLint lightCount = -1, lightType = -1, lightPosition = -1, lightDirection = -1, lightColor = -1,
          lightRange = -1, lightCone = -1;
    GLint baseColorFactor = -1, metallicFactor = -1, roughnessFactor = -1, hasNormalMap = -1, normalScale = -1,
          occlusionStrength = -1, emissive = -1, alphaMode = -1, alphaCutoff = -1, unlit = -1,
          specularGlossiness = -1, specularColor = -1, shininess = -1, baseColorDecode = -1, emissiveDecode = -1,
          alphaFromAlpha = -1;
    GLint transform[slotCount] = {}, texCoord[slotCount] = {};
    GLint attribute[attributeCount] = {};
};

ModelRenderer::ModelRenderer() : uniforms(std::make_unique<Uniforms>()) {}

ModelRenderer::~ModelRenderer()
{
    if (!hasCurrentGLContext() || vertexArray == 0)
        return;
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteBuffers(1, &instanceBuffer);
    glDeleteTextures(1, &whiteTexture);
    for (const auto& entry : samplers)
        glDeleteSamplers(1, &entry.second);
}

std::string ModelRenderer::getLog() const
{
    return program.getLog();
}

bool ModelRenderer::setShaders(const char* vertexSource, const char* fragmentSource)
{
    vertexText = vertexSource ? vertexSource : "";
    fragmentText = fragmentSource ? fragmentSource : "";
    built = false;
    failed = false;
    if (!hasCurrentGLContext()) {
        reportMessage(MessageLevel::error, "render", "no current GL context to build the model shaders in");
        return false;
    }
    loadExtensions();
    SavedState saved;
    return prepare();
}

bool ModelRenderer::build(const char* vertexSource, const char* fragmentSource)
{
    // The program's build stops at any GL error pending; one the caller
    // left behind is not this build's.
    while (glGetError() != GL_NO_ERROR) {
    }
    program.clear();
    const std::unique_ptr<FileData> vertex = sourceOf(vertexSource);
    const std::unique_ptr<FileData> fragment = sourceOf(fragmentSource);
    built = program.loadShaders(vertex.get(), fragment.get());
    failed = !built;
    if (!built) {
        reportMessage(MessageLevel::error, "render", "the model shaders do not build:\n%s", program.getLog().c_str());
        return false;
    }
    findLocations();
    return true;
}

void ModelRenderer::findLocations()
{
    Uniforms& u = *uniforms;
    auto at = [this](const char* name) { return program.locForUniformName(name); };
    u.viewProjection = at("viewProjection");
    u.eyePosition = at("eyePosition");
    u.encodeOutput = at("encodeOutput");
    u.ambientLight = at("ambientLight");
    u.lightCount = at("lightCount");
    u.lightType = at("lightType");
    u.lightPosition = at("lightPosition");
    u.lightDirection = at("lightDirection");
    u.lightColor = at("lightColor");
    u.lightRange = at("lightRange");
    u.lightCone = at("lightCone");
    u.baseColorFactor = at("baseColorFactor");
    u.metallicFactor = at("metallicFactor");
    u.roughnessFactor = at("roughnessFactor");
    u.hasNormalMap = at("hasNormalMap");
    u.normalScale = at("normalScale");
    u.occlusionStrength = at("occlusionStrength");
    u.emissive = at("emissive");
    u.alphaMode = at("alphaMode");
    u.alphaCutoff = at("alphaCutoff");
    u.unlit = at("unlit");
    u.specularGlossiness = at("specularGlossiness");
    u.specularColor = at("specularColor");
    u.shininess = at("shininess");
    u.baseColorDecode = at("baseColorDecode");
    u.emissiveDecode = at("emissiveDecode");
    u.alphaFromAlpha = at("alphaFromAlpha");
    program.bind();
    for (int slot = 0; slot < slotCount; slot++) {
        const std::string name = kMapNames[slot];
        u.transform[slot] = at((name + "Transform").c_str());
        u.texCoord[slot] = at((name + "TexCoord").c_str());
        program.setTexture((name + "Map").c_str(), slot);
    }
    for (int a = 0; a < attributeCount; a++)
        u.attribute[a] = program.indexForAttrName(kAttributeNames[a]);

    // The vertex array: the attributes the program reads, enabled once;
    // each run of a draw points them at its mesh.
    glBindVertexArray(vertexArray);
    for (int a = 0; a < attributeCount; a++) {
        if (u.attribute[a] < 0)
            continue;
        const int columns = a == instanceAttribute ? 4 : 1;
        for (int c = 0; c < columns; c++) {
            glEnableVertexAttribArray(static_cast<GLuint>(u.attribute[a] + c));
            glVertexAttribDivisor(static_cast<GLuint>(u.attribute[a] + c), a == instanceAttribute ? 1 : 0);
        }
    }
    glBindVertexArray(0);
    glUseProgram(0);
}

bool ModelRenderer::prepare()
{
    loadExtensions();
    if (vertexArray == 0) {
        glGenVertexArrays(1, &vertexArray);
        glGenBuffers(1, &instanceBuffer);
        // What an empty slot samples: white, which leaves every factor as
        // it is (the normal map's slot is switched off instead).
        glGenTextures(1, &whiteTexture);
        glBindTexture(GL_TEXTURE_2D, whiteTexture);
        const unsigned char white[4] = { 255, 255, 255, 255 };
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    if (built)
        return true;
    if (failed)
        return false;
    return build(vertexText.empty() ? builtInVertexShader() : vertexText.c_str(),
                 fragmentText.empty() ? builtInFragmentShader() : fragmentText.c_str());
}

GLuint ModelRenderer::samplerFor(const ModelSampler& wanted)
{
    for (const auto& entry : samplers)
        if (sameSampler(entry.first, wanted))
            return entry.second;
    GLuint sampler = 0;
    glGenSamplers(1, &sampler);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, static_cast<GLint>(wanted.wrapS));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, static_cast<GLint>(wanted.wrapT));
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(wanted.magFilter));
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(wanted.minFilter));
    samplers.emplace_back(wanted, sampler);
    return sampler;
}

void ModelRenderer::bindTexture(int unit, GLuint texture, GLuint sampler)
{
    const size_t u = static_cast<size_t>(unit);
    if (boundTextures[u] != texture) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        glBindTexture(GL_TEXTURE_2D, texture);
        boundTextures[u] = texture;
        stats.textureBinds++;
    }
    if (boundSamplers[u] != sampler) {
        glBindSampler(static_cast<GLuint>(unit), sampler);
        boundSamplers[u] = sampler;
    }
}

void ModelRenderer::setMaterial(const Model& model, int index)
{
    const ModelMaterial& m = index >= 0 && static_cast<size_t>(index) < model.materials.size()
                                 ? model.materials[static_cast<size_t>(index)]
                                 : defaultMaterial();
    const Uniforms& u = *uniforms;
    bool decode[slotCount] = {};
    bool present[slotCount] = {};
    for (int slot = 0; slot < slotCount; slot++) {
        const MaterialMap& map = mapOf(m, slot);
        const ModelImage* image = nullptr;
        const ModelTexture* texture = nullptr;
        if (map.isSet() && static_cast<size_t>(map.texture) < model.textures.size()) {
            texture = &model.textures[static_cast<size_t>(map.texture)];
            if (texture->image >= 0 && static_cast<size_t>(texture->image) < model.images.size())
                image = &model.images[static_cast<size_t>(texture->image)];
        }
        GLuint name = 0;
        if (image != nullptr) {
            const bool colour = slot == baseColorSlot || slot == emissiveSlot;
            name = colour && image->srgbTexture != 0 ? image->srgbTexture : image->texture;
            // A colour map that has only its linear reading (a driver
            // without sRGB textures) is decoded by the shader.
            decode[slot] = colour && image->srgbTexture == 0;
        }
        present[slot] = name != 0;
        const ModelSampler defaults;
        const ModelSampler& sampler = texture != nullptr && texture->sampler >= 0
                                              && static_cast<size_t>(texture->sampler) < model.samplers.size()
                                          ? model.samplers[static_cast<size_t>(texture->sampler)]
                                          : defaults;
        bindTexture(slot, present[slot] ? name : whiteTexture, samplerFor(sampler));
        const mat3 matrix = present[slot] ? getTextureMatrix(map, image) : mat3::identity();
        glUniformMatrix3fv(u.transform[slot], 1, GL_FALSE, &matrix.m[0][0]);
        glUniform1i(u.texCoord[slot], present[slot] ? std::min(std::max(map.texCoord, 0), 1) : 0);
    }
    glUniform4fv(u.baseColorFactor, 1, m.baseColorFactor);
    glUniform1f(u.metallicFactor, m.metallicFactor);
    glUniform1f(u.roughnessFactor, m.roughnessFactor);
    glUniform1i(u.hasNormalMap, present[normalSlot]);
    glUniform1f(u.normalScale, m.normalMap.scale);
    glUniform1f(u.occlusionStrength, present[occlusionSlot] ? m.occlusionMap.scale : 0.0f);
    const vec3 emissive = m.emissiveFactor * m.emissiveStrength;
    glUniform3fv(u.emissive, 1, emissive);
    glUniform1i(u.alphaMode, m.alphaMode == AlphaMode::mask ? 1 : m.alphaMode == AlphaMode::blend ? 2 : 0);
    glUniform1f(u.alphaCutoff, m.alphaCutoff);
    glUniform1i(u.unlit, m.unlit);
    glUniform1i(u.specularGlossiness, m.specularGlossiness);
    glUniform3fv(u.specularColor, 1, m.specularColor);
    glUniform1f(u.shininess, m.shininess);
    glUniform1i(u.alphaFromAlpha, present[alphaSlot] && holdsAlphaOnly(alphaSlot));
    glUniform1i(u.baseColorDecode, decode[baseColorSlot]);
    glUniform1i(u.emissiveDecode, decode[emissiveSlot]);
}

void ModelRenderer::setAttributes(const Item& item, size_t firstInstance)
{
    const Uniforms& u = *uniforms;
    const Mesh& mesh = *item.primitive->mesh;
    const GLsizei stride = sizeof(Vertex);
    struct {
        Attribute attribute;
        GLint size;
        size_t offset;
    } const fields[] = {
        { positionAttribute, 4, offsetof(Vertex, pos) },    { normalAttribute, 3, offsetof(Vertex, n) },
        { tangentAttribute, 3, offsetof(Vertex, t) },       { binormalAttribute, 3, offsetof(Vertex, b) },
        { texCoord0Attribute, 2, offsetof(Vertex, tex) },   { colorAttribute, 4, offsetof(Vertex, color) },
    };
    glBindBuffer(GL_ARRAY_BUFFER, mesh.vertexBuffer);
    for (const auto& f : fields)
        if (u.attribute[f.attribute] >= 0)
            glVertexAttribPointer(static_cast<GLuint>(u.attribute[f.attribute]), f.size, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<const void*>(f.offset));
    if (u.attribute[texCoord1Attribute] >= 0) {
        // Without a second set, maps that ask for it read the first.
        const GLuint buffer = item.primitive->texCoords1Buffer;
        if (buffer != 0)
            glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glVertexAttribPointer(static_cast<GLuint>(u.attribute[texCoord1Attribute]), 2, GL_FLOAT, GL_FALSE,
                              buffer != 0 ? static_cast<GLsizei>(sizeof(vec2)) : stride,
                              reinterpret_cast<const void*>(buffer != 0 ? 0 : offsetof(Vertex, tex)));
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.indexBuffer);
    if (u.attribute[instanceAttribute] >= 0) {
        glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
        const size_t base = firstInstance * kInstanceFloats * sizeof(float);
        for (int c = 0; c < 4; c++)
            glVertexAttribPointer(static_cast<GLuint>(u.attribute[instanceAttribute] + c), 4, GL_FLOAT, GL_FALSE,
                                  kInstanceFloats * sizeof(float),
                                  reinterpret_cast<const void*>(base + static_cast<size_t>(c) * 4 * sizeof(float)));
    }
}

bool ModelRenderer::draw(Model& model, const RenderView& view)
{
    stats = RenderStats();
    if (!hasCurrentGLContext()) {
        reportMessage(MessageLevel::error, "render", "%s: no current GL context to draw the model in",
                      model.fileName.c_str());
        return false;
    }
    if (needsUpload(model) && !model.upload())
        return false;
    loadExtensions();
    SavedState saved;
    if (!prepare())
        return false;

    // What to draw: every primitive of every mesh node of the scene.
    std::vector<mat4> world;
    model.computeWorldTransforms(world);
    const vec3 eye = getEyePosition(view);
    items.clear();
    for (const int index : model.sceneNodes()) {
        const ModelNode& node = model.nodes[static_cast<size_t>(index)];
        if (node.mesh < 0 || static_cast<size_t>(node.mesh) >= model.meshes.size())
            continue;
        const mat4& placed = world[static_cast<size_t>(index)];
        const mat3 upper = placed.upper3x3();
        for (const ModelPrimitive& primitive : model.meshes[static_cast<size_t>(node.mesh)].primitives) {
            const Mesh* mesh = primitive.mesh.get();
            if (mesh == nullptr || mesh->numFaces <= 0 || mesh->vertexBuffer == 0 || mesh->indexBuffer == 0) {
                stats.skipped++;
                continue;
            }
            Item item;
            item.primitive = &primitive;
            item.material = primitive.material >= 0 && static_cast<size_t>(primitive.material) < model.materials.size()
                                ? primitive.material
                                : -1;
            const ModelMaterial& material =
                item.material >= 0 ? model.materials[static_cast<size_t>(item.material)] : defaultMaterial();
            item.node = static_cast<size_t>(index);
            item.blend = material.alphaMode == AlphaMode::blend;
            item.doubleSided = material.doubleSided;
            item.mirrored = upper.det() < 0;
            if (item.blend)
                item.distance = (placed.transformPoint((mesh->bbox.min + mesh->bbox.max) * 0.5f) - eye).length();
            items.push_back(item);
        }
    }
    // Opaque and masked parts grouped by material, so that its textures and
    // values are set once, then by mesh, so that the nodes sharing one make
    // one instanced draw; blended parts after them, farthest first.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        if (a.blend != b.blend)
            return b.blend;
        if (a.blend)
            return a.distance > b.distance;
        if (a.material != b.material)
            return a.material < b.material;
        if (a.doubleSided != b.doubleSided || a.mirrored != b.mirrored)
            return a.doubleSided != b.doubleSided ? b.doubleSided : b.mirrored;
        return std::less<const ModelPrimitive*>()(a.primitive, b.primitive);
    });

    instanceData.resize(items.size() * kInstanceFloats);
    for (size_t i = 0; i < items.size(); i++)
        std::memcpy(&instanceData[i * kInstanceFloats], &world[items[i].node].m[0][0], kInstanceFloats * sizeof(float));
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceData.size() * sizeof(float)),
                 instanceData.empty() ? nullptr : instanceData.data(), GL_STREAM_DRAW);

    const Uniforms& u = *uniforms;
    program.bind();
    glBindVertexArray(vertexArray);
    if (view.width > 0 && view.height > 0)
        glViewport(view.x, view.y, view.width, view.height);
    const bool srgbFramebuffer = framebufferIsSrgb();
    if (srgbFramebuffer)
        glEnable(GL_FRAMEBUFFER_SRGB);
    else
        glDisable(GL_FRAMEBUFFER_SRGB);
    glUniform1i(u.encodeOutput, !srgbFramebuffer);
    const mat4 viewProjection = view.projection * view.view;
    glUniformMatrix4fv(u.viewProjection, 1, GL_FALSE, &viewProjection.m[0][0]);
    // An orthographic projection looks the same way from every point.
    const bool orthographic = view.projection.m[0][3] == 0 && view.projection.m[1][3] == 0
                              && view.projection.m[2][3] == 0;
    const vec4 towardsEye = orthographic ? vec4(view.view.inverse().transformDirection(vec3(0, 0, 1)), 0) : vec4(eye, 1);
    glUniform4fv(u.eyePosition, 1, towardsEye);
    glUniform3fv(u.ambientLight, 1, view.ambient);

    const int lightCount = static_cast<int>(std::min(view.lights.size(), static_cast<size_t>(maxLights)));
    GLint types[maxLights] = {};
    float positions[maxLights * 3] = {}, directions[maxLights * 3] = {}, colours[maxLights * 3] = {};
    float ranges[maxLights] = {}, cones[maxLights * 2] = {};
    for (int i = 0; i < lightCount; i++) {
        const RenderLight& l = view.lights[static_cast<size_t>(i)];
        types[i] = l.type == RenderLight::Type::directional ? 0 : l.type == RenderLight::Type::point ? 1 : 2;
        for (int c = 0; c < 3; c++) {
            positions[i * 3 + c] = l.position[c];
            directions[i * 3 + c] = l.direction[c];
            colours[i * 3 + c] = l.color[c] * l.intensity;
        }
        ranges[i] = l.range;
        // The smooth fall-off between the cones: the cosine scaled and
        // offset so that it runs from 0 at the outer cone to 1 at the inner.
        const float cosOuter = std::cos(l.outerConeAngle);
        const float scale = 1.0f / std::max(1e-3f, std::cos(l.innerConeAngle) - cosOuter);
        cones[i * 2] = scale;
        cones[i * 2 + 1] = -cosOuter * scale;
    }
    glUniform1i(u.lightCount, lightCount);
    if (lightCount > 0) {
        glUniform1iv(u.lightType, lightCount, types);
        glUniform3fv(u.lightPosition, lightCount, positions);
        glUniform3fv(u.lightDirection, lightCount, directions);
        glUniform3fv(u.lightColor, lightCount, colours);
        glUniform1fv(u.lightRange, lightCount, ranges);
        glUniform2fv(u.lightCone, lightCount, cones);
    }

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glCullFace(GL_BACK);
    boundTextures.assign(slotCount, ~0u);
    boundSamplers.assign(slotCount, ~0u);
    int material = -2;
    int blending = -1, culling = -1, mirroring = -1;
    for (size_t first = 0; first < items.size();) {
        const Item& item = items[first];
        size_t last = first + 1;
        while (last < items.size() && items[last].primitive == item.primitive && items[last].mirrored == item.mirrored)
            last++;
        if (item.material != material) {
            setMaterial(model, item.material);
            material = item.material;
        }
        if (blending != item.blend) {
            blending = item.blend;
            if (item.blend) {
                glEnable(GL_BLEND);
                glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
                glDepthMask(GL_FALSE);
            } else {
                glDisable(GL_BLEND);
                glDepthMask(GL_TRUE);
            }
        }
        if (culling != !item.doubleSided) {
            culling = !item.doubleSided;
            if (culling)
                glEnable(GL_CULL_FACE);
            else
                glDisable(GL_CULL_FACE);
        }
        // A mirroring transform turns the triangles' winding round.
        if (mirroring != item.mirrored) {
            mirroring = item.mirrored;
            glFrontFace(item.mirrored ? GL_CW : GL_CCW);
        }
        setAttributes(item, first);
        const GLsizei count = static_cast<GLsizei>(item.primitive->mesh->numFaces) * 3;
        glDrawElementsInstanced(GL_TRIANGLES, count, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(last - first));
        stats.drawCalls++;
        stats.instances += static_cast<int>(last - first);
        first = last;
    }
    return true;
}
