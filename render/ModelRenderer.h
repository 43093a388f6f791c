#pragma once

// Draws a Model as its file describes it: glTF's metallic-roughness
// materials (Lambert diffuse, GGX distribution, Smith visibility, Schlick
// Fresnel) with every map on its own texture coordinate set, transform and
// sampler, emission, unlit materials, vertex colours, MTL materials through
// a specular-glossiness reading, alpha modes and double-sided materials;
// lit by up to maxLights punctual lights; colour maps sampled as sRGB and
// the result written as sRGB; skinned meshes and morph targets deformed in
// the vertex shader, at a pose of the program's or at the nodes. The few
// lines:
//
//     std::unique_ptr<Model> model = readModel("duck.glb");
//     ModelRenderer renderer;
//     RenderView view = viewModel(*model, width, height);
//     ... each frame: glClear(...); renderer.draw(*model, view);
//
// It needs OpenGL 3.3 (vertex arrays, generic attributes, sampler objects,
// instanced drawing) and nothing of the compatibility profile, so it draws
// in core-profile contexts as well. docs/rendering.md tells what each
// material field does and how to replace the shaders.

#include "glsl/ShaderProgram.h"
#include "model/Model.h"
#include "render/RenderView.h"

#include <GL/gl.h>

#include <memory>
#include <string>
#include <vector>

class AnimationState;
struct DeformedVertices;

// What the last draw issued.
struct RenderStats {
    int drawCalls = 0;    // instanced draws: one per run of nodes sharing a mesh part
    int instances = 0;    // node-primitive pairs drawn
    int textureBinds = 0; // textures bound to a unit (a texture already there is not bound again)
    int skipped = 0;      // primitives without a usable mesh, or whose buffers could not be made
    int deformed = 0;     // instances skinned or morphed by the vertex shader
    int deformedOnCpu = 0; // instances deformed by deformPrimitive (the driver could not hold their data)
};

class ModelRenderer {
public:
    // Lights one draw takes; those after them in RenderView::lights are left out.
    static constexpr int maxLights = 16;

    // Makes no GL call: a renderer may exist before any context. The GL
    // objects are made by the first draw in the context current then; the
    // renderer is used with that context only.
    ModelRenderer();
    // Deletes its GL objects when a GL context is current.
    ~ModelRenderer();
    ModelRenderer(const ModelRenderer&) = delete;
    ModelRenderer& operator=(const ModelRenderer&) = delete;

    // Draws every mesh of the model's scene at its nodes' current transforms
    // into the current framebuffer, depth-tested: opaque and masked parts
    // first, sorted by material and mesh, then blended ones from the
    // farthest to the nearest. Uploads what the model has not uploaded yet.
    // Leaves the GL state as it found it (the depth buffer holds the
    // model). False, with a message, when no GL context is current or the
    // shaders do not build; the model is then not drawn.
    //
    // Skinned meshes are skinned and morph targets blended in the vertex
    // shader, each node by its own joints and weights: at the pose when one
    // is given (an AnimationState of this model, so that instances of one
    // model drawn by several calls each play at their own time), else at
    // the nodes as the model holds them. False, with a message, for a pose
    // of another model.
    bool draw(Model& model, const RenderView& view, const AnimationState* pose = nullptr);

    // The primitive's vertices as the vertex shader deforms them for the
    // node (at the pose, or the nodes as the model holds them), read back
    // through transform feedback: what deformPrimitive gives on the CPU,
    // in the node's space, into the arrays out names (null ones are not
    // read). It runs the renderer's vertex shader, whose outputs
    // worldPosition, worldNormal, worldTangent and worldBinormal it reads.
    // False, with a message, without a current context, for a node without
    // that primitive, arrays shorter than its vertices, a pose of another
    // model, or a vertex shader without those outputs.
    bool readDeformedVertices(Model& model, int node, size_t primitive, const DeformedVertices& out,
                              const AnimationState* pose = nullptr);

    // Replaces the built-in shaders with the program's own GLSL (the
    // interface is the built-in shaders', see docs/rendering.md); null for
    // either text puts the built-in one back for that stage. False when
    // they do not build (getLog() says why); the next draw then fails too,
    // until shaders that build are set. Needs a current context.
    bool setShaders(const char* vertexSource, const char* fragmentSource);
    // The log of the last shader build.
    std::string getLog() const;

    const RenderStats& getStats() const { return stats; }

    // The built-in GLSL, a starting point for a program's own.
    static const char* builtInVertexShader();
    static const char* builtInFragmentShader();

private:
    struct Item;
    struct Uniforms;

    bool prepare();
    bool build(const char* vertexSource, const char* fragmentSource);
    void findLocations();
    GLuint samplerFor(const ModelSampler& sampler);
    void bindTexture(int unit, GLuint texture, GLuint sampler);
    void setMaterial(const Model& model, int material);
    void setAttributes(const Item& item, size_t firstInstance, bool deforms);
    bool collect(Model& model, const AnimationState* pose, const std::vector<int>& nodes, const RenderView* view);
    void uploadDeformData();
    void sendInstances(bool identity);
    bool setDeformUniforms(bool capture, size_t first, size_t count);
    bool buildCapture();

    ShaderProgram program;
    bool built = false;
    bool failed = false;
    std::unique_ptr<Uniforms> uniforms;
    std::string vertexText;
    std::string fragmentText;
    GLuint vertexArray = 0;
    GLuint instanceBuffer = 0;
    GLuint whiteTexture = 0;
    std::vector<std::pair<ModelSampler, GLuint>> samplers;
    std::vector<GLuint> boundTextures;
    std::vector<GLuint> boundSamplers;
    std::vector<Item> items;
    std::vector<unsigned char> instanceData;
    // Skinning and morphing: every node's joint matrices and morph weight
    // offsets of one draw, in buffer textures; the vertices of parts
    // deformed on the CPU; the program that reads the shader's outputs back.
    GLuint jointBuffer = 0, jointTexture = 0, weightBuffer = 0, weightTexture = 0;
    GLuint cpuBuffer = 0;
    GLuint captureProgram = 0;
    size_t jointRoom = 0; // joint matrices the driver's buffer textures hold
    bool captureFailed = false;
    std::vector<float> jointData;
    std::vector<float> weightData;
    std::vector<Vertex> cpuVertices;
    std::vector<mat4> world;
    RenderStats stats;
};
