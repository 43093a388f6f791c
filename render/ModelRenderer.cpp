/*
 * Draws a model with OpenGL in instanced runs, and reads back vertices as the vertex shader
 * deforms them. Both paths go the same way: upload what the driver still lacks, save the caller's
 * GL state, prepare the shared objects, collect the nodes' primitives into items, write one
 * instance record per item, then set uniforms and attributes for a run. Items, records, joint
 * matrices and weight offsets are rebuilt on each call and refer to one another by index, so draw
 * must sort the items before it sends the records. Shaders build on first use, and a failed build
 * is not retried until setShaders is called.
 */
#include "render/ModelRenderer.h"

#include "files/FileData.h"
#include "glext/EntryPoints.h"
#include "model/Animation.h"
#include "model/Skinning.h"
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
// The entries follow MapSlot, because a slot number is at once the index here, the texture unit
// and the index into the uniform arrays. findLocations appends suffixes to each name: slot 0 gives
// baseColorTransform, baseColorTexCoord and the sampler baseColorMap. A name out of place would
// feed one map's values to another.
const char* const kMapNames[slotCount] = { "baseColor", "metallicRoughness", "normal",   "occlusion",
                                           "emissive",  "specular",          "shininess", "alpha" };

// The vertex attributes the renderer feeds, by their names in the shaders.
enum Attribute { positionAttribute, normalAttribute, tangentAttribute, binormalAttribute, texCoord0Attribute,
                 // The order carries meaning. findLocations leaves the whole range from
                 // joints0Attribute to deformAttribute switched off, and setAttributes reaches the
                 // second influence set by adding 2 to joints0Attribute and weights0Attribute, so
                 // joints and weights have to keep alternating.
                 texCoord1Attribute, colorAttribute, instanceAttribute, joints0Attribute, weights0Attribute,
                 joints1Attribute, weights1Attribute, deformAttribute, attributeCount };
// Indexed by Attribute. buildCapture also uses these names to give its program the same locations
// as the draw program.
const char* const kAttributeNames[attributeCount] = { "position",  "normal",    "tangent",  "binormal",
                                                      "texCoord0", "texCoord1", "color",    "instanceTransform",
                                                      "joints0",   "weights0",  "joints1",  "weights1",
                                                      "instanceDeform" };

// Units past the maps': the joint matrices, the morph weight offsets and
// the primitive's morph targets, each a buffer texture.
const int kJointUnit = slotCount, kWeightUnit = slotCount + 1, kTargetUnit = slotCount + 2;
// With eight maps on units 0 to 7, the buffer textures take 8, 9 and 10. SavedState and
// setDeformUniforms walk them as a consecutive range from kJointUnit, so the three must stay
// adjacent and in this order.
const int kDeformUnits = 3;

// One instance as the shaders read it: the node's transform, and where its
// joint matrices and weight offsets start (instanceDeform).
struct InstanceRecord {
    // Filled straight from a mat4's sixteen floats and read back as four vec4 attributes, the
    // second starting at byte 16.
    float transform[16];
    // In order: the first joint matrix, the joint count, the first weight offset and a zero that
    // fills the fourth component. They are integers and are fed through glVertexAttribIPointer, so
    // they reach the shader unconverted.
    GLint deform[4];
};
// The step from one record to the next in instanceBuffer: 64 bytes of transform and 16 of deform
// make 80, so the record of item 3 starts at byte 240.
const size_t kInstanceBytes = sizeof(InstanceRecord);

// ModelPrimitive::influencesBuffer, per vertex.
const GLsizei kInfluenceStride = 48;

// Stands in for a primitive whose material index is -1 or out of range. The object is static, so
// the reference stays valid after the call.
const ModelMaterial& defaultMaterial()
{
    static const ModelMaterial material;
    return material;
}

const MaterialMap& mapOf(const ModelMaterial& material, int slot)
{
    // The default branch serves alphaSlot, the one slot without a case of its own. A slot added to
    // MapSlot needs a case here, or it would silently read the alpha map.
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
    // Reads the state before the draw touches it, so the object has to be created ahead of
    // prepare, which already binds textures and buffers. The index buffer binding is not read on
    // its own, because it belongs to the vertex array object and returns with it.
    SavedState()
    {
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
        // Read before the loops, which move the active unit about, and put back after them, so
        // that taking the snapshot leaves the caller's state as it was.
        glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
        for (int unit = 0; unit < slotCount; unit++) {
            glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &textures[unit]);
            glGetIntegerv(GL_SAMPLER_BINDING, &samplers[unit]);
        }
        // A buffer texture has a binding point apart from GL_TEXTURE_2D on the same unit, so these
        // units are queried through that target.
        for (int unit = 0; unit < kDeformUnits; unit++) {
            glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + kJointUnit + unit));
            glGetIntegerv(GL_TEXTURE_BINDING_BUFFER, &bufferTextures[unit]);
        }
        glGetIntegerv(GL_TEXTURE_BUFFER_BINDING, &textureBuffer);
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

    // Runs on each way out of the calling method, early failures included, so those returns need
    // no clean-up of their own.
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
        // The per-unit bindings go back first and the active unit after them, since each
        // glActiveTexture here overwrites it.
        for (int unit = 0; unit < kDeformUnits; unit++) {
            glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + kJointUnit + unit));
            glBindTexture(GL_TEXTURE_BUFFER, static_cast<GLuint>(bufferTextures[unit]));
        }
        glBindBuffer(GL_TEXTURE_BUFFER, static_cast<GLuint>(textureBuffer));
        glActiveTexture(static_cast<GLenum>(activeTexture));
        enable(GL_DEPTH_TEST, depthTest);
        enable(GL_CULL_FACE, cullFace);
        enable(GL_BLEND, blend);
        enable(GL_FRAMEBUFFER_SRGB, srgb);
        glDepthMask(depthMask);
        glDepthFunc(static_cast<GLenum>(depthFunc));
        glCullFace(static_cast<GLenum>(cullFaceMode));
        glFrontFace(static_cast<GLenum>(frontFace));
        // The four factors are restored separately because the draw uses different ones for colour
        // and alpha.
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

    // Object names are kept as GLint because glGetIntegerv writes that type; the destructor casts
    // them back to GLuint.
    GLint program = 0, vertexArray = 0, arrayBuffer = 0, activeTexture = GL_TEXTURE0;
    GLint textures[slotCount] = {}, samplers[slotCount] = {};
    GLint bufferTextures[kDeformUnits] = {}, textureBuffer = 0;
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
    // Errors left by earlier calls are drained first, so that the glGetError at the end speaks
    // only of the queries made here.
    while (glGetError() != GL_NO_ERROR) {
    }
    GLint framebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    GLint attachment = GL_COLOR_ATTACHMENT0;
    if (framebuffer == 0) {
        // The window's framebuffer is queried by single buffers such as GL_BACK_LEFT, while
        // GL_DRAW_BUFFER may answer with the group names GL_BACK or GL_FRONT. These are narrowed
        // to their left buffer, as the attachment query does not take GL_DRAW_BUFFER's group names
        // in every GL version.
        glGetIntegerv(GL_DRAW_BUFFER, &attachment);
        if (attachment == GL_BACK)
            attachment = GL_BACK_LEFT;
        else if (attachment == GL_FRONT)
            attachment = GL_FRONT_LEFT;
    } else {
        glGetIntegerv(GL_DRAW_BUFFER, &attachment);
        // A framebuffer object with no draw buffer stores no colour, so there is no encoding to
        // ask about.
        if (attachment == GL_NONE)
            return false;
    }
    GLint encoding = GL_LINEAR;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, static_cast<GLenum>(attachment),
                                          GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING, &encoding);
    // An error from the query counts as no sRGB encoding, and draw then has the shader encode its
    // output itself.
    return glGetError() == GL_NO_ERROR && encoding == GL_SRGB;
}

std::unique_ptr<FileData> sourceOf(const std::string& text)
{
    // One byte more than the text, so that the terminator is copied too, yet the size passed on
    // leaves it out: "abc" takes 4 bytes and is given as 3. When malloc fails, the FileData gets a
    // null pointer and size 0.
    unsigned char* bytes = static_cast<unsigned char*>(std::malloc(text.size() + 1));
    if (bytes)
        std::memcpy(bytes, text.c_str(), text.size() + 1);
    return std::make_unique<FileData>(bytes, bytes ? static_cast<int>(text.size()) : 0);
}

// Whether some set of the primitive's joint influences covers its vertices,
// as Model::upload needs to make its influences buffer.
bool coversVertices(const ModelPrimitive& primitive)
{
    // A set counts only when its joints and its weights both have exactly one entry per vertex.
    // With 100 vertices, 100 joints and 99 weights do not cover the mesh, and a mesh without
    // vertices is never covered.
    const size_t count = static_cast<size_t>(primitive.mesh->numVertices);
    for (int set = 0; set < 2; set++)
        if (count > 0 && primitive.joints[set].size() == count && primitive.weights[set].size() == count)
            return true;
    return false;
}

// Whether the model still holds something to send to the driver: an upload
// asks the driver about its extensions, which a frame need not repeat.
bool needsUpload(const Model& model)
{
    // An image that still holds pixels counts as not yet sent.
    for (const ModelImage& image : model.images)
        if (image.pixels)
            return true;
    // Each optional buffer counts as missing only when its source data could fill it. A second
    // texture coordinate set of the wrong length, influences that do not cover the vertices, or
    // targets marked targetsOnCpu are passed over; otherwise such a primitive would ask for an
    // upload on each frame and never be satisfied.
    for (const ModelMesh& mesh : model.meshes)
        for (const ModelPrimitive& primitive : mesh.primitives)
            if (primitive.mesh
                && (primitive.mesh->vertexBuffer == 0 || primitive.mesh->indexBuffer == 0
                    || (primitive.texCoords1Buffer == 0 && !primitive.texCoords1.empty()
                        && primitive.texCoords1.size() == static_cast<size_t>(primitive.mesh->numVertices))
                    || (primitive.influencesBuffer == 0 && coversVertices(primitive))
                    || (primitive.targetsTexture == 0 && !primitive.targets.empty() && !primitive.targetsOnCpu)))
                return true;
    return false;
}

// Whether the texture on unit samples its one channel as alpha: a
// one-channel image (an alpha texture, or a red one whose red reads as
// alpha), whose red samples as 0. An alpha map holds its value in red
// otherwise.
bool holdsAlphaOnly(int unit)
{
    // The texture must already be bound to the unit, so setMaterial asks only after its loop over
    // the slots. The active unit is left changed, which bindTexture tolerates because it selects
    // its own unit before it binds.
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    GLint red = 0, swizzle = GL_RED;
    // An alpha-only texture has no red bits at all, whereas a red texture made to read as alpha
    // has red bits but a swizzle that returns zero for red. Either sign is enough.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_RED_SIZE, &red);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, &swizzle);
    return red == 0 || swizzle == GL_ZERO;
}

bool sameSampler(const ModelSampler& a, const ModelSampler& b)
{
    // Exact equality in all four settings lets samplerFor reuse one sampler object for any number
    // of model samplers that ask for the same thing.
    return a.wrapS == b.wrapS && a.wrapT == b.wrapT && a.magFilter == b.magFilter && a.minFilter == b.minFilter;
}

} // namespace

// One primitive of one node: what the sort orders and a draw run groups.
struct ModelRenderer::Item {
    // Points into the model's own array and serves as the key for grouping instances, so the
    // model's meshes must not change between collect and the last use of the items.
    const ModelPrimitive* primitive = nullptr;
    // Lets readDeformedVertices find the wanted primitive among the node's items, whose positions
    // shift when collect skips one.
    size_t primitiveIndex = 0; // in its mesh
    // Either a valid index into the model's materials or -1 for the default material; collect
    // turns an index out of range into -1.
    int material = -1;
    size_t node = 0;
    bool blend = false;
    bool doubleSided = false;
    // The node's transform turns the triangles inside out, so their front faces wind the other
    // way. Items that differ in this cannot share a draw call, because glFrontFace applies to the
    // whole call.
    bool mirrored = false;
    // From the eye to the centre of the bounding box, set for blended items only. The other items
    // are never ordered by it.
    float distance = 0;
    // The instance's deformation: its joint matrices (count 0: not
    // skinned) and weight offsets in the draw's buffer textures, or its
    // vertices deformed on the CPU (the first in cpuBuffer, -1: none).
    GLint jointBase = 0, jointCount = 0, weightBase = 0;
    // Set only when some weight offset is not zero and the shader does the morphing; a part
    // morphed on the CPU leaves it false.
    bool morphed = false;
    // Counted in vertices, not bytes, so it stays right while cpuVertices grows and reallocates.
    // setAttributes multiplies it by the vertex size.
    long cpuFirst = -1;
};

struct ModelRenderer::Uniforms {
    // GL ignores a glUniform call on location -1, so a custom shader may leave out uniforms it has
    // no use for, and the code that sets them need not check.
    GLint viewProjection = -1, eyePosition = -1, encodeOutput = -1, ambientLight = -1;
    GLint lightCount = -1, lightType = -1, lightPosition = -1, lightDirection = -1, lightColor = -1,
          lightRange = -1, lightCone = -1;
    GLint baseColorFactor = -1, metallicFactor = -1, roughnessFactor = -1, hasNormalMap = -1, normalScale = -1,
          occlusionStrength = -1, emissive = -1, alphaMode = -1, alphaCutoff = -1, unlit = -1,
          specularGlossiness = -1, specularColor = -1, shininess = -1, baseColorDecode = -1, emissiveDecode = -1,
          alphaFromAlpha = -1;
    // These arrays start at 0, which is a real location, so they mean something only after
    // findLocations has filled them.
    GLint transform[slotCount] = {}, texCoord[slotCount] = {};
    GLint attribute[attributeCount] = {};
    // Of the draw program and of the transform feedback one.
    struct Deform {
        // The two programs are linked separately and may place the same uniform at different
        // locations, hence one set for each. setDeformUniforms picks between them.
        GLint skinning = -1, morphTargetCount = -1, morphVertexCount = -1;
    } deform, capture;
};

ModelRenderer::ModelRenderer() : uniforms(std::make_unique<Uniforms>()) {}

ModelRenderer::~ModelRenderer()
{
    // prepare makes the GL objects together, so vertexArray stands for the whole group: 0 means
    // that there is nothing to delete. The delete calls need a current context and are left out
    // without one.
    if (!hasCurrentGLContext() || vertexArray == 0)
        return;
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteBuffers(1, &instanceBuffer);
    glDeleteTextures(1, &whiteTexture);
    for (GLuint buffer : { jointBuffer, weightBuffer, cpuBuffer })
        glDeleteBuffers(1, &buffer);
    for (GLuint texture : { jointTexture, weightTexture })
        glDeleteTextures(1, &texture);
    if (captureProgram != 0)
        glDeleteProgram(captureProgram);
    // The sampler objects live as long as the renderer, since samplerFor only ever adds to the
    // list.
    for (const auto& entry : samplers)
        glDeleteSamplers(1, &entry.second);
}

std::string ModelRenderer::getLog() const
{
    return program.getLog();
}

bool ModelRenderer::setShaders(const char* vertexSource, const char* fragmentSource)
{
    // A null source becomes an empty string, which prepare and buildCapture read as a request for
    // the built-in shader. The vertex and fragment sources are chosen independently, so one may be
    // custom and the other built in.
    vertexText = vertexSource ? vertexSource : "";
    fragmentText = fragmentSource ? fragmentSource : "";
    // Both flags are cleared: built, so that the new text replaces the old program, and failed, so
    // that an earlier failure does not stop prepare from trying again.
    built = false;
    failed = false;
    if (captureProgram != 0 && hasCurrentGLContext())
        glDeleteProgram(captureProgram);
    // The capture program was compiled from the previous vertex text, so it is dropped and
    // buildCapture makes a new one when vertices are next read back.
    captureProgram = 0;
    captureFailed = false;
    // The texts are already stored at this point and failed is false, so although the call reports
    // failure, the next draw with a context builds them.
    if (!hasCurrentGLContext()) {
        reportMessage(MessageLevel::error, "render", "no current GL context to build the model shaders in");
        return false;
    }
    loadExtensions();
    SavedState saved;
    return prepare();
}

// Sets built and failed to opposite values, which makes a broken shader cost one attempt and one
// message rather than one per frame.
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
    // Linking anew may move locations, so they are looked up after each successful build.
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
    u.deform.skinning = at("skinning");
    u.deform.morphTargetCount = at("morphTargetCount");
    u.deform.morphVertexCount = at("morphVertexCount");
    program.bind();
    // The units are fixed for the renderer, so the sampler uniforms are set once per build with
    // the program in use, and a draw changes only what is bound to those units.
    program.setTexture("jointMatrices", kJointUnit);
    program.setTexture("morphWeights", kWeightUnit);
    program.setTexture("morphTargets", kTargetUnit);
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
        // The influences are switched on for the primitives that have them,
        // the deformation's place for the draws that deform.
        if (u.attribute[a] < 0 || (a >= joints0Attribute && a <= deformAttribute))
            continue;
        // A mat4 attribute takes four consecutive locations, one per column, and each must be
        // enabled and given its divisor. Divisor 1 steps the transform once per instance, while 0
        // steps the others once per vertex.
        const int columns = a == instanceAttribute ? 4 : 1;
        for (int c = 0; c < columns; c++) {
            glEnableVertexAttribArray(static_cast<GLuint>(u.attribute[a] + c));
            glVertexAttribDivisor(static_cast<GLuint>(u.attribute[a] + c), a == instanceAttribute ? 1 : 0);
        }
    }
    // The divisor is kept in the vertex array even while the attribute is off, so it is set once
    // here and setAttributes only has to switch the array on or off.
    if (u.attribute[deformAttribute] >= 0)
        glVertexAttribDivisor(static_cast<GLuint>(u.attribute[deformAttribute]), 1);
    glBindVertexArray(0);
    glUseProgram(0);
}

// Makes the lasting GL objects on the first call and the program when there is none. It changes
// bindings freely, so its callers hold a SavedState around it.
bool ModelRenderer::prepare()
{
    loadExtensions();
    // vertexArray doubles as the mark that this block has run, so an object added to the renderer
    // belongs in here and in the destructor.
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
        // The joint matrices and weight offsets, refilled by every draw (on
        // a unit of their own, whose binding the draw puts back).
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + kJointUnit));
        glGenBuffers(1, &jointBuffer);
        glGenBuffers(1, &weightBuffer);
        glGenBuffers(1, &cpuBuffer);
        // Both buffers start with 16 bytes, one full RGBA32F texel, so the buffer textures have
        // storage behind them even if no draw ever deforms anything.
        const float nothing[4] = {};
        for (GLuint buffer : { jointBuffer, weightBuffer }) {
            glBindBuffer(GL_TEXTURE_BUFFER, buffer);
            glBufferData(GL_TEXTURE_BUFFER, sizeof(nothing), nothing, GL_STREAM_DRAW);
        }
        glGenTextures(1, &jointTexture);
        glBindTexture(GL_TEXTURE_BUFFER, jointTexture);
        // The texture is tied to the buffer object rather than to one allocation, so
        // uploadDeformData can respecify the buffer without attaching it again.
        glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, jointBuffer);
        glGenTextures(1, &weightTexture);
        glBindTexture(GL_TEXTURE_BUFFER, weightTexture);
        glTexBuffer(GL_TEXTURE_BUFFER, GL_R32F, weightBuffer);
        glBindTexture(GL_TEXTURE_BUFFER, 0);
        GLint texels = 0;
        glGetIntegerv(GL_MAX_TEXTURE_BUFFER_SIZE, &texels);
        // A joint matrix takes four RGBA texels, so a limit of 65536 texels leaves room for 16384
        // matrices per draw. With a limit of 0 no joint fits, and collect deforms the skinned
        // parts on the CPU.
        jointRoom = texels > 0 ? static_cast<size_t>(texels) / 4 : 0;
    }
    if (built)
        return true;
    // After a failed build this returns quietly, as build has already reported the reason.
    if (failed)
        return false;
    return build(vertexText.empty() ? builtInVertexShader() : vertexText.c_str(),
                 fragmentText.empty() ? builtInFragmentShader() : fragmentText.c_str());
}

// Searches the samplers made so far and creates one only for a new combination. The list holds one
// entry per distinct combination, so a linear search does.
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
    // The two comparisons are separate, because materials often share a sampler while their
    // textures differ. The remembered names hold within one draw only: draw resets them, since
    // other code may bind textures between draws.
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

// Sets all of the material's uniforms and all eight map slots, so nothing of the previous material
// remains. The program must be in use, and draw must have reset the remembered bindings
// beforehand.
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
        // The chain from map to texture to image is checked at each link. A broken index leaves
        // image null, and the slot is then treated like one that has no map.
        if (map.isSet() && static_cast<size_t>(map.texture) < model.textures.size()) {
            texture = &model.textures[static_cast<size_t>(map.texture)];
            if (texture->image >= 0 && static_cast<size_t>(texture->image) < model.images.size())
                image = &model.images[static_cast<size_t>(texture->image)];
        }
        GLuint name = 0;
        if (image != nullptr) {
            // Only base colour and emissive maps hold colours stored as sRGB; reading the other
            // maps through an sRGB texture would bend their values.
            const bool colour = slot == baseColorSlot || slot == emissiveSlot;
            name = colour && image->srgbTexture != 0 ? image->srgbTexture : image->texture;
            // A colour map that has only its linear reading (a driver
            // without sRGB textures) is decoded by the shader.
            decode[slot] = colour && image->srgbTexture == 0;
        }
        // An image that has no GL texture counts as absent too, and white takes its place. If
        // decode is set for such a slot it changes nothing, because white decodes to white.
        present[slot] = name != 0;
        const ModelSampler defaults;
        const ModelSampler& sampler = texture != nullptr && texture->sampler >= 0
                                              && static_cast<size_t>(texture->sampler) < model.samplers.size()
                                          ? model.samplers[static_cast<size_t>(texture->sampler)]
                                          : defaults;
        bindTexture(slot, present[slot] ? name : whiteTexture, samplerFor(sampler));
        const mat3 matrix = present[slot] ? getTextureMatrix(map, image) : mat3::identity();
        glUniformMatrix3fv(u.transform[slot], 1, GL_FALSE, &matrix.m[0][0]);
        // There are two coordinate sets, so a map that asks for set 3 reads set 1, and a negative
        // number reads set 0.
        glUniform1i(u.texCoord[slot], present[slot] ? std::min(std::max(map.texCoord, 0), 1) : 0);
    }
    glUniform4fv(u.baseColorFactor, 1, m.baseColorFactor);
    glUniform1f(u.metallicFactor, m.metallicFactor);
    glUniform1f(u.roughnessFactor, m.roughnessFactor);
    glUniform1i(u.hasNormalMap, present[normalSlot]);
    glUniform1f(u.normalScale, m.normalMap.scale);
    // Strength 0 switches occlusion off for a material without an occlusion map.
    glUniform1f(u.occlusionStrength, present[occlusionSlot] ? m.occlusionMap.scale : 0.0f);
    const vec3 emissive = m.emissiveFactor * m.emissiveStrength;
    glUniform3fv(u.emissive, 1, emissive);
    // The shader's numbering: 0 opaque, 1 masked, 2 blended.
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

// Points the vertex array at one run: per-vertex data from the mesh or its CPU copy, per-instance
// data from the record of firstInstance on. vertexArray must be bound, as the pointers, the
// enabled arrays and the index buffer are stored in it. deforms is the result of setDeformUniforms
// for the same run.
void ModelRenderer::setAttributes(const Item& item, size_t firstInstance, bool deforms)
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
    // A part deformed on the CPU reads its own copy of the vertices.
    const bool onCpu = item.cpuFirst >= 0;
    // An attribute pointer keeps the buffer bound at the moment it is set, so the order of binds
    // and pointer calls below matters.
    glBindBuffer(GL_ARRAY_BUFFER, onCpu ? cpuBuffer : mesh.vertexBuffer);
    // Shifting the pointers to the part's first copied vertex lets the mesh's own indices, which
    // start at 0, work on the shared buffer.
    const size_t first = onCpu ? static_cast<size_t>(item.cpuFirst) * sizeof(Vertex) : 0;
    for (const auto& f : fields)
        if (u.attribute[f.attribute] >= 0)
            glVertexAttribPointer(static_cast<GLuint>(u.attribute[f.attribute]), f.size, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<const void*>(first + f.offset));
    if (u.attribute[texCoord1Attribute] >= 0) {
        // Without a second set, maps that ask for it read the first.
        const GLuint buffer = item.primitive->texCoords1Buffer;
        // With no second set, the vertex buffer bound above stays bound, and the pointer falls
        // back to the first set inside it. The separate buffer needs no shift even for a part
        // deformed on the CPU, because the copy keeps the mesh's vertex order.
        if (buffer != 0)
            glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glVertexAttribPointer(static_cast<GLuint>(u.attribute[texCoord1Attribute]), 2, GL_FLOAT, GL_FALSE,
                              buffer != 0 ? static_cast<GLsizei>(sizeof(vec2)) : stride,
                              reinterpret_cast<const void*>(buffer != 0 ? 0 : first + offsetof(Vertex, tex)));
    }
    // The influences where the vertex shader may read them; otherwise the
    // arrays are off, so that no draw reads past another part's buffer.
    const GLuint influences = onCpu || !deforms ? 0 : item.primitive->influencesBuffer;
    if (influences != 0)
        glBindBuffer(GL_ARRAY_BUFFER, influences);
    // One 48-byte record holds both sets: joints at bytes 0 and 8, four 16-bit integers each, then
    // weights at 16 and 32, four floats each. For set 1 the offsets come out as 8 * 1 = 8 and 16 +
    // 16 * 1 = 32.
    for (int set = 0; set < 2; set++) {
        const GLint joints = u.attribute[joints0Attribute + 2 * set], weights = u.attribute[weights0Attribute + 2 * set];
        if (joints >= 0) {
            if (influences != 0) {
                glEnableVertexAttribArray(static_cast<GLuint>(joints));
                glVertexAttribIPointer(static_cast<GLuint>(joints), 4, GL_UNSIGNED_SHORT, kInfluenceStride,
                                       reinterpret_cast<const void*>(static_cast<size_t>(8 * set)));
            } else {
                glDisableVertexAttribArray(static_cast<GLuint>(joints));
            }
        }
        if (weights >= 0) {
            if (influences != 0) {
                glEnableVertexAttribArray(static_cast<GLuint>(weights));
                glVertexAttribPointer(static_cast<GLuint>(weights), 4, GL_FLOAT, GL_FALSE, kInfluenceStride,
                                      reinterpret_cast<const void*>(static_cast<size_t>(16 + 16 * set)));
            } else {
                glDisableVertexAttribArray(static_cast<GLuint>(weights));
            }
        }
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.indexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
    // The run's start is put into the pointers rather than into the draw call, so instance 0 of
    // the call reads record firstInstance. For a run starting at item 3 the transform begins at
    // byte 240 and deform at byte 304.
    const size_t base = firstInstance * kInstanceBytes;
    if (u.attribute[instanceAttribute] >= 0)
        for (int c = 0; c < 4; c++)
            glVertexAttribPointer(static_cast<GLuint>(u.attribute[instanceAttribute] + c), 4, GL_FLOAT, GL_FALSE,
                                  static_cast<GLsizei>(kInstanceBytes),
                                  reinterpret_cast<const void*>(base + static_cast<size_t>(c) * 4 * sizeof(float)));
    // A draw that deforms nothing leaves the array off: the shader then
    // reads none of it, and the driver fetches nothing more per vertex.
    if (u.attribute[deformAttribute] >= 0) {
        const GLuint deform = static_cast<GLuint>(u.attribute[deformAttribute]);
        if (deforms) {
            glEnableVertexAttribArray(deform);
            glVertexAttribIPointer(deform, 4, GL_INT, static_cast<GLsizei>(kInstanceBytes),
                                   reinterpret_cast<const void*>(base + offsetof(InstanceRecord, deform)));
        } else {
            glDisableVertexAttribArray(deform);
        }
    }
}

// The items of the nodes, each with its deformation: joint matrices and
// weight offsets appended to the draw's arrays, or, where the driver cannot
// hold a part's data, its vertices deformed by deformPrimitive. view, when
// given, orders the blended parts by their distance from its eye.
bool ModelRenderer::collect(Model& model, const AnimationState* pose, const std::vector<int>& nodes,
                            const RenderView* view)
{
    // A pose is matched by the model's address, so a pose of an equal copy of the model is refused
    // as well.
    if (pose != nullptr && pose->model() != &model) {
        reportMessage(MessageLevel::error, "render", "%s: the pose given is of another model; it is not drawn",
                      model.fileName.c_str());
        return false;
    }
    // The node count may have changed since the pose was made. The weights are indexed by node
    // further down, so a different size would pair nodes with the wrong weights or read past the
    // end.
    if (pose != nullptr && pose->pose().weights.size() != model.nodes.size()) {
        reportMessage(MessageLevel::error, "render",
                      "%s: the pose given is of %zu nodes and the model has %zu now; it is not drawn",
                      model.fileName.c_str(), pose->pose().weights.size(), model.nodes.size());
        return false;
    }
    if (pose != nullptr)
        pose->computeWorldTransforms(world);
    else
        model.computeWorldTransforms(world);
    const vec3 eye = view != nullptr ? getEyePosition(*view) : vec3(0, 0, 0);
    // The arrays keep their capacity from draw to draw, which spares most frames new allocations.
    items.clear();
    jointData.clear();
    weightData.clear();
    cpuVertices.clear();
    std::vector<mat4> joints;
    std::vector<float> offsets;
    DeformedArrays deformed;
    for (const int index : nodes) {
        const ModelNode& node = model.nodes[static_cast<size_t>(index)];
        // A node without a mesh is normal, for example a joint or a group, so it does not count as
        // skipped.
        if (node.mesh < 0 || static_cast<size_t>(node.mesh) >= model.meshes.size())
            continue;
        const ModelMesh& meshOfNode = model.meshes[static_cast<size_t>(node.mesh)];
        const mat4& placed = world[static_cast<size_t>(index)];
        const mat3 upper = placed.upper3x3();
        // The node's joints and weights, once for all its primitives.
        computeJointMatrices(model, world, index, joints);
        const std::vector<float>& weights = pose != nullptr ? pose->pose().weights[static_cast<size_t>(index)]
                                                            : node.weights;
        computeMorphOffsets(meshOfNode, weights, offsets);
        // Offsets that are all zero would leave the vertices where they are, so such a node is
        // treated as not morphed and takes the cheaper path.
        bool anyOffset = false;
        for (const float offset : offsets)
            anyOffset = anyOffset || offset != 0;
        // -1 means that this node's data has not been appended yet. The first primitive that needs
        // it appends it and later ones reuse the place, so a mesh of five skinned primitives
        // stores its joints once.
        GLint jointBase = -1, weightBase = -1;
        for (size_t p = 0; p < meshOfNode.primitives.size(); p++) {
            const ModelPrimitive& primitive = meshOfNode.primitives[p];
            const Mesh* mesh = primitive.mesh.get();
            // A primitive without faces or without its GL buffers cannot be drawn; it is counted,
            // and the rest of the mesh goes on.
            if (mesh == nullptr || mesh->numFaces <= 0 || mesh->vertexBuffer == 0 || mesh->indexBuffer == 0) {
                stats.skipped++;
                continue;
            }
            Item item;
            item.primitive = &primitive;
            item.primitiveIndex = p;
            item.material = primitive.material >= 0 && static_cast<size_t>(primitive.material) < model.materials.size()
                                ? primitive.material
                                : -1;
            const ModelMaterial& material =
                item.material >= 0 ? model.materials[static_cast<size_t>(item.material)] : defaultMaterial();
            item.node = static_cast<size_t>(index);
            item.blend = material.alphaMode == AlphaMode::blend;
            item.doubleSided = material.doubleSided;
            // A negative determinant means that the transform mirrors. Scaling by (-1, 1, 1) gives
            // -1, while (-1, -1, 1) gives 1 and is merely a rotation.
            item.mirrored = upper.det() < 0;
            // The centre of the undeformed bounding box stands for the whole part, so blended
            // parts are ordered as units and not triangle by triangle.
            if (item.blend)
                item.distance = (placed.transformPoint((mesh->bbox.min + mesh->bbox.max) * 0.5f) - eye).length();

            const bool skinned = !joints.empty() && primitive.influencesBuffer != 0;
            const bool morphed = anyOffset && !primitive.targets.empty();
            // jointData holds 16 floats per matrix. With room for 100 matrices and 90 stored, a
            // node of 10 joints still fits and one of 11 goes to the CPU.
            const bool jointsFit = jointData.size() / 16 + joints.size() <= jointRoom;
            if ((skinned && !jointsFit) || (morphed && primitive.targetsTexture == 0)) {
                // What the shader cannot be given is deformed here.
                const size_t count = static_cast<size_t>(mesh->numVertices);
                // Applies both joints and weights even if only one of them ruled out the shader.
                // The item therefore keeps jointCount 0 and morphed false, and the shader does not
                // deform it a second time.
                deformPrimitive(meshOfNode, p, joints, weights, deformed.resize(count));
                item.cpuFirst = static_cast<long>(cpuVertices.size());
                // The whole vertex is copied first, so that texture coordinates and colour come
                // along, and the deformed fields are then overwritten. The instance record still
                // carries the node's transform, as for any other item.
                cpuVertices.insert(cpuVertices.end(), mesh->vertices, mesh->vertices + count);
                for (size_t v = 0; v < count; v++) {
                    Vertex& copy = cpuVertices[static_cast<size_t>(item.cpuFirst) + v];
                    copy.pos = vec4(deformed.positions[v], 1);
                    copy.n = deformed.normals[v];
                    copy.t = deformed.tangents[v];
                    copy.b = deformed.binormals[v];
                }
                stats.deformedOnCpu++;
            } else {
                if (skinned) {
                    if (jointBase < 0) {
                        // Counted in matrices, not floats. Two skinned nodes of 20 and 30 joints
                        // get the bases 0 and 20, and jointData ends with 800 floats.
                        jointBase = static_cast<GLint>(jointData.size() / 16);
                        for (const mat4& m : joints)
                            jointData.insert(jointData.end(), &m.m[0][0], &m.m[0][0] + 16);
                    }
                    item.jointBase = jointBase;
                    item.jointCount = static_cast<GLint>(joints.size());
                }
                if (morphed) {
                    if (weightBase < 0) {
                        // Counted in single floats, because the weight texture is R32F and holds
                        // one offset per texel.
                        weightBase = static_cast<GLint>(weightData.size());
                        weightData.insert(weightData.end(), offsets.begin(), offsets.end());
                    }
                    item.weightBase = weightBase;
                    item.morphed = true;
                }
                if (skinned || morphed)
                    stats.deformed++;
            }
            items.push_back(item);
        }
    }
    return true;
}

// The draw's joint matrices, weight offsets and CPU-deformed vertices sent.
void ModelRenderer::uploadDeformData()
{
    // An empty array is not sent, and the buffer keeps what it had; no item of this draw then
    // refers to it. glBufferData replaces the whole store, so a draw still running on the old
    // contents need not be waited for.
    if (!jointData.empty()) {
        glBindBuffer(GL_TEXTURE_BUFFER, jointBuffer);
        glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(jointData.size() * sizeof(float)), jointData.data(),
                     GL_STREAM_DRAW);
    }
    if (!weightData.empty()) {
        glBindBuffer(GL_TEXTURE_BUFFER, weightBuffer);
        glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(weightData.size() * sizeof(float)),
                     weightData.data(), GL_STREAM_DRAW);
    }
    if (!cpuVertices.empty()) {
        glBindBuffer(GL_ARRAY_BUFFER, cpuBuffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(cpuVertices.size() * sizeof(Vertex)),
                     cpuVertices.data(), GL_STREAM_DRAW);
    }
}

// The items' instance records, in their order; identity puts every
// instance at the origin (the node's own space).
void ModelRenderer::sendInstances(bool identity)
{
    // Record i belongs to items[i], and setAttributes finds it by that index, so the items may not
    // be reordered after this call.
    instanceData.resize(items.size() * kInstanceBytes);
    const mat4 origin = mat4::identity();
    for (size_t i = 0; i < items.size(); i++) {
        InstanceRecord record;
        // The transform comes from world, which collect computed in this same call.
        std::memcpy(record.transform, identity ? &origin.m[0][0] : &world[items[i].node].m[0][0],
                    sizeof(record.transform));
        record.deform[0] = items[i].jointBase;
        record.deform[1] = items[i].jointCount;
        record.deform[2] = items[i].weightBase;
        record.deform[3] = 0;
        std::memcpy(&instanceData[i * kInstanceBytes], &record, kInstanceBytes);
    }
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceData.size()),
                 instanceData.empty() ? nullptr : instanceData.data(), GL_STREAM_DRAW);
}

// The uniforms of a run of instances of one primitive: whether any is
// skinned, and the primitive's targets (none for a part deformed on the
// CPU). True when the run deforms in the shader.
bool ModelRenderer::setDeformUniforms(bool capture, size_t first, size_t count)
{
    const Uniforms::Deform& d = capture ? uniforms->capture : uniforms->deform;
    // The instances of a run share one primitive, so the first stands for all in what concerns the
    // mesh and its targets. Skinning is different: it is turned on if any instance has joints, and
    // the joint count in each record tells the others apart.
    const Item& item = items[first];
    bool skinning = false, morphing = false;
    for (size_t i = first; i < first + count; i++) {
        skinning = skinning || items[i].jointCount > 0;
        morphing = morphing || items[i].morphed;
    }
    const bool targets = morphing && item.cpuFirst < 0 && item.primitive->targetsTexture != 0;
    glUniform1i(d.skinning, skinning);
    glUniform1i(d.morphTargetCount, targets ? static_cast<GLint>(item.primitive->targets.size()) : 0);
    glUniform1i(d.morphVertexCount, item.primitive->mesh->numVertices);
    // Only the buffers a run reads are bound: a driver that runs both sides
    // of the shader's branches (llvmpipe masks them) otherwise fetches from
    // every bound buffer for every vertex of a plain mesh too.
    const GLuint bound[] = { skinning ? jointTexture : 0, targets ? weightTexture : 0,
                             targets ? item.primitive->targetsTexture : 0 };
    // Unused units are bound to 0 rather than left alone, so the buffers of the previous run do
    // not linger there. The order of bound matches the units from kJointUnit up.
    for (int i = 0; i < 3; i++) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + kJointUnit + i));
        glBindTexture(GL_TEXTURE_BUFFER, bound[i]);
    }
    return skinning || targets;
}

bool ModelRenderer::draw(Model& model, const RenderView& view, const AnimationState* pose)
{
    // Cleared before the first check, so a failed draw does not leave the previous frame's numbers
    // standing.
    stats = RenderStats();
    if (!hasCurrentGLContext()) {
        reportMessage(MessageLevel::error, "render", "%s: no current GL context to draw the model in",
                      model.fileName.c_str());
        return false;
    }
    if (needsUpload(model) && !model.upload())
        return false;
    loadExtensions();
    // Comes after loadExtensions because its constructor already calls glActiveTexture, which some
    // platforms resolve at run time, and before prepare, which starts changing state.
    SavedState saved;
    if (!prepare())
        return false;

    // What to draw: every primitive of every mesh node of the scene.
    if (!collect(model, pose, model.sceneNodes(), &view))
        return false;
    // Opaque and masked parts grouped by material, so that its textures and
    // values are set once, then by mesh, so that the nodes sharing one make
    // one instanced draw; blended parts after them, farthest first.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        // Returning b.blend puts the opaque item first. The tests below then see either two
        // blended items or two that are not.
        if (a.blend != b.blend)
            return b.blend;
        if (a.blend)
            return a.distance > b.distance;
        if (a.material != b.material)
            return a.material < b.material;
        // Single-sided before double-sided and unmirrored before mirrored, which keeps changes of
        // the culling state few within one material.
        if (a.doubleSided != b.doubleSided || a.mirrored != b.mirrored)
            return a.doubleSided != b.doubleSided ? b.doubleSided : b.mirrored;
        // std::less gives pointers to different arrays a total order, which the plain < operator
        // does not promise. Equal primitives end up side by side, and the stable sort keeps them
        // in scene order.
        return std::less<const ModelPrimitive*>()(a.primitive, b.primitive);
    });

    // Follows the sort, so that a run of neighbouring items is also a run of neighbouring records.
    sendInstances(false);
    uploadDeformData();

    const Uniforms& u = *uniforms;
    program.bind();
    glBindVertexArray(vertexArray);
    // An empty size leaves the viewport as the caller set it.
    if (view.width > 0 && view.height > 0)
        glViewport(view.x, view.y, view.width, view.height);
    const bool srgbFramebuffer = framebufferIsSrgb();
    if (srgbFramebuffer)
        glEnable(GL_FRAMEBUFFER_SRGB);
    else
        glDisable(GL_FRAMEBUFFER_SRGB);
    // Either the framebuffer or the shader encodes to sRGB, never both; encoding twice would wash
    // the picture out.
    glUniform1i(u.encodeOutput, !srgbFramebuffer);
    const mat4 viewProjection = view.projection * view.view;
    glUniformMatrix4fv(u.viewProjection, 1, GL_FALSE, &viewProjection.m[0][0]);
    // An orthographic projection looks the same way from every point.
    const bool orthographic = view.projection.m[0][3] == 0 && view.projection.m[1][3] == 0
                              && view.projection.m[2][3] == 0;
    const vec3 eye = getEyePosition(view);
    // The fourth component tells the two cases apart: 1 for a point to look from, 0 for a
    // direction shared by all surfaces. In view space the viewer lies along +z, and the inverse
    // view turns that direction into world space.
    const vec4 towardsEye = orthographic ? vec4(view.view.inverse().transformDirection(vec3(0, 0, 1)), 0) : vec4(eye, 1);
    glUniform4fv(u.eyePosition, 1, towardsEye);
    glUniform3fv(u.ambientLight, 1, view.ambient);

    // Lights past maxLights are left out, in the order of the list, so the ones that matter most
    // belong at its start.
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
            // Intensity is multiplied in here, so the shader receives one colour per light.
            colours[i * 3 + c] = l.color[c] * l.intensity;
        }
        ranges[i] = l.range;
        // The smooth fall-off between the cones: the cosine scaled and
        // offset so that it runs from 0 at the outer cone to 1 at the inner.
        const float cosOuter = std::cos(l.outerConeAngle);
        // With an inner cosine of 0.9 and an outer one of 0.8 the scale is 10 and the offset -8,
        // so a cosine of 0.85 gives 0.5. When the cones coincide, the lower bound of 0.001 avoids
        // a division by zero and leaves a very sharp edge.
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
    // No real name is expected to equal this value, so the first bindTexture on each unit reaches
    // GL whatever the caller had bound there.
    boundTextures.assign(slotCount, ~0u);
    boundSamplers.assign(slotCount, ~0u);
    // -1 already means the default material, so -2 is used to make the first item set its
    // material.
    int material = -2;
    // -1 equals neither false nor true, so the first item sets each of these states explicitly
    // instead of relying on the caller's.
    int blending = -1, culling = -1, mirroring = -1;
    for (size_t first = 0; first < items.size();) {
        const Item& item = items[first];
        size_t last = first + 1;
        // A part deformed on the CPU has vertices of its own.
        if (item.cpuFirst < 0)
            while (last < items.size() && items[last].primitive == item.primitive
                   && items[last].mirrored == item.mirrored && items[last].cpuFirst < 0)
                last++;
        if (item.material != material) {
            setMaterial(model, item.material);
            material = item.material;
        }
        if (blending != item.blend) {
            blending = item.blend;
            if (item.blend) {
                glEnable(GL_BLEND);
                // Colour is mixed by the source alpha, while alpha accumulates coverage: 0.5 drawn
                // over 0.5 gives 0.5 + 0.5 * 0.5 = 0.75. Depth writes are off, so a blended
                // surface does not hide one drawn after it.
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
        // The inner call is evaluated first: it binds the buffer textures, sets the uniforms and
        // tells setAttributes whether the influence and deformation arrays are to be on.
        setAttributes(item, first, setDeformUniforms(false, first, last - first));
        // Three 32-bit indices per triangle, so 12 faces make 36. The null pointer in the call
        // below is offset 0 in the bound index buffer.
        const GLsizei count = static_cast<GLsizei>(item.primitive->mesh->numFaces) * 3;
        glDrawElementsInstanced(GL_TRIANGLES, count, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(last - first));
        stats.drawCalls++;
        stats.instances += static_cast<int>(last - first);
        first = last;
    }
    return true;
}

// The vertex shader alone, its outputs captured: the same text the draws
// run, with the attribute locations the draw program has.
bool ModelRenderer::buildCapture()
{
    if (captureProgram != 0)
        return true;
    if (captureFailed)
        return false;
    // Set in advance so that each failing return leaves it set and later reads do not compile the
    // same text again. Success clears it further down, and so does setShaders.
    captureFailed = true;
    const std::string source = vertexText.empty() ? builtInVertexShader() : vertexText;
    const GLuint shader = glCreateShader(GL_VERTEX_SHADER);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    const GLuint made = glCreateProgram();
    glAttachShader(made, shader);
    // Locations and captured outputs take effect only at linking, so both are set before
    // glLinkProgram. Equal locations let setAttributes and the one vertex array serve both
    // programs.
    for (int a = 0; a < attributeCount; a++)
        if (uniforms->attribute[a] >= 0)
            glBindAttribLocation(made, static_cast<GLuint>(uniforms->attribute[a]), kAttributeNames[a]);
    const char* const outputs[] = { "worldPosition", "worldNormal", "worldTangent", "worldBinormal" };
    // Interleaved capture writes the four outputs of a vertex one after another in this order,
    // which the reading loop in readDeformedVertices relies on.
    glTransformFeedbackVaryings(made, 4, outputs, GL_INTERLEAVED_ATTRIBS);
    glLinkProgram(made);
    // GL keeps the shader alive while it is attached, so it goes away together with the program.
    glDeleteShader(shader);
    GLint linked = GL_FALSE;
    glGetProgramiv(made, GL_LINK_STATUS, &linked);
    if (!linked) {
        GLint length = 0;
        glGetProgramiv(made, GL_INFO_LOG_LENGTH, &length);
        // At least one character is allocated, so that &log[0] is valid storage even when the
        // driver has no log to give.
        std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
        glGetProgramInfoLog(made, length, nullptr, &log[0]);
        reportMessage(MessageLevel::error, "render",
                      "the vertex shader's outputs cannot be read back (it needs vec3 worldPosition, worldNormal, "
                      "worldTangent and worldBinormal):\n%s",
                      log.c_str());
        glDeleteProgram(made);
        return false;
    }
    captureProgram = made;
    captureFailed = false;
    Uniforms::Deform& d = uniforms->capture;
    d.skinning = glGetUniformLocation(made, "skinning");
    d.morphTargetCount = glGetUniformLocation(made, "morphTargetCount");
    d.morphVertexCount = glGetUniformLocation(made, "morphVertexCount");
    glUseProgram(made);
    const struct {
        const char* name;
        int unit;
    } samplers[] = { { "jointMatrices", kJointUnit }, { "morphWeights", kWeightUnit }, { "morphTargets", kTargetUnit } };
    // Set once with the program in use, on the same units as in the draw program, so
    // setDeformUniforms can bind for either. Camera and light uniforms are not set here, because
    // nothing is rasterized.
    for (const auto& sampler : samplers)
        glUniform1i(glGetUniformLocation(made, sampler.name), sampler.unit);
    return true;
}

// Draws one primitive of one node as points with rasterization off and copies the captured outputs
// into the caller's arrays. The results are in the node's own space, and out.count may exceed the
// number of vertices; the surplus entries are left untouched.
bool ModelRenderer::readDeformedVertices(Model& model, int node, size_t primitive, const DeformedVertices& out,
                                         const AnimationState* pose)
{
    if (!hasCurrentGLContext()) {
        reportMessage(MessageLevel::error, "render", "%s: no current GL context to deform the model in",
                      model.fileName.c_str());
        return false;
    }
    // The node and mesh indices are checked here because collect uses the node numbers it is given
    // as indices directly.
    const ModelNode* drawing = node >= 0 && static_cast<size_t>(node) < model.nodes.size()
                                   ? &model.nodes[static_cast<size_t>(node)]
                                   : nullptr;
    const ModelMesh* mesh = drawing != nullptr && drawing->mesh >= 0
                                    && static_cast<size_t>(drawing->mesh) < model.meshes.size()
                                ? &model.meshes[static_cast<size_t>(drawing->mesh)]
                                : nullptr;
    if (mesh == nullptr || primitive >= mesh->primitives.size() || !mesh->primitives[primitive].mesh) {
        reportMessage(MessageLevel::error, "render", "%s: node %d draws no primitive %zu", model.fileName.c_str(), node,
                      primitive);
        return false;
    }
    const size_t count = static_cast<size_t>(std::max(mesh->primitives[primitive].mesh->numVertices, 0));
    if (out.count < count) {
        reportMessage(MessageLevel::error, "render", "%s: room for %zu deformed vertices where node %d's primitive has %zu",
                      model.fileName.c_str(), out.count, node, count);
        return false;
    }
    if (needsUpload(model) && !model.upload())
        return false;
    loadExtensions();
    SavedState saved;
    if (!prepare() || !buildCapture())
        return false;
    stats = RenderStats();
    // Without a view the distances are measured from the origin, which does not matter since
    // nothing is sorted here. The whole node is collected, so other primitives of its mesh may
    // also add to the statistics.
    if (!collect(model, pose, std::vector<int>{ node }, nullptr))
        return false;
    size_t at = 0;
    while (at < items.size() && items[at].primitiveIndex != primitive)
        at++;
    // Reached when collect skipped the primitive, for instance because it has no faces.
    if (at == items.size()) {
        reportMessage(MessageLevel::error, "render", "%s: node %d's primitive %zu has nothing to draw",
                      model.fileName.c_str(), node, primitive);
        return false;
    }
    sendInstances(true);
    uploadDeformData();
    glUseProgram(captureProgram);
    glBindVertexArray(vertexArray);
    // The run is the single item at this index, so its record is the one that the plain,
    // non-instanced draw below reads as instance 0.
    setAttributes(items[at], at, setDeformUniforms(true, at, 1));

    // Four vec3 outputs a vertex, each vertex once and in order.
    const size_t floats = count * 12;
    // SavedState does not cover transform feedback or rasterizer discard, as only this method
    // touches them, so they are saved and restored by hand.
    GLint feedbackBuffer = 0, feedbackBinding = 0;
    glGetIntegerv(GL_TRANSFORM_FEEDBACK_BUFFER_BINDING, &feedbackBuffer);
    glGetIntegeri_v(GL_TRANSFORM_FEEDBACK_BUFFER_BINDING, 0, &feedbackBinding);
    const GLboolean discarding = glIsEnabled(GL_RASTERIZER_DISCARD);
    GLuint captured = 0;
    glGenBuffers(1, &captured);
    glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, captured);
    // Room for at least one vertex, so that the buffer bound for capture has storage even when the
    // mesh has no vertices.
    glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, static_cast<GLsizeiptr>(std::max<size_t>(floats, 12) * sizeof(float)),
                 nullptr, GL_STREAM_READ);
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, captured);
    glEnable(GL_RASTERIZER_DISCARD);
    glBeginTransformFeedback(GL_POINTS);
    // Points without the index buffer run the shader once per vertex in storage order. Drawing the
    // triangles would capture a shared vertex once for each corner that uses it.
    glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(count));
    glEndTransformFeedback();
    if (!discarding)
        glDisable(GL_RASTERIZER_DISCARD);
    std::vector<float> values(floats);
    // Waits until the capture has finished, so this call is costly compared with a draw.
    if (floats > 0)
        glGetBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, static_cast<GLsizeiptr>(floats * sizeof(float)),
                           values.data());
    // The indexed binding goes back first, because glBindBufferBase also overwrites the general
    // binding that the next line restores.
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, static_cast<GLuint>(feedbackBinding));
    glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, static_cast<GLuint>(feedbackBuffer));
    glDeleteBuffers(1, &captured);
    vec3* arrays[4] = { out.positions, out.normals, out.tangents, out.binormals };
    for (size_t v = 0; v < count; v++)
        for (int a = 0; a < 4; a++)
            if (arrays[a] != nullptr) {
                // Each vertex has 12 floats and each output 3, so the tangent (a = 2) of vertex 2
                // starts at 24 + 6 = 30.
                const float* value = &values[v * 12 + static_cast<size_t>(a) * 3];
                arrays[a][v] = vec3(value[0], value[1], value[2]);
            }
    return true;
}
