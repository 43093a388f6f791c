#pragma once

// Model files: Wavefront OBJ with its MTL materials, and glTF 2.0 (.gltf and
// .glb). Every file a model names is read through openFile relative to the
// model's own directory, so a model and what it needs may live on disk, in
// a registered folder or inside a ZIP or RAR archive.
//
// Two forms:
// - readModel gives a Model: plain data that holds each thing the file
//   describes once (images, samplers, textures, materials, meshes, nodes,
//   cameras, lights, skins, animations) and refers to it by its index in
//   the model's lists, as glTF does. A mesh used by a hundred nodes is one
//   mesh; an image used by many maps is decoded and uploaded once.
// - loadModel gives a SceneNode tree for the framework's older callers.
//
// Ownership: the Model owns everything in its lists, the meshes' GL buffers
// and the images' GL textures; nothing in it is shared with another model.
// Primitives that the file builds from the same data share one Mesh (a
// shared_ptr within the model). The caller owns the Model (a unique_ptr).
// Indices are -1 where a reference is absent.
//
// One load is bounded as a whole: the decode limit (setDecodeLimit) counts
// every byte it produces (files read, decoded images, vertices after
// normals are made, faces, loadModel's edge tables, the per-vertex extras,
// animation keys), and a reference that leaves the model's folder (or the
// archive it is in) is refused unless ModelOptions::allowParentFolders.
// See docs/models.md.

#include "math/Matrix.h"
#include "math/Quaternion.h"
#include "math/Vector.h"
#include "mesh/Mesh.h"
#include "mesh/SceneNode.h"
#include "image/Texture.h"

#include <GL/gl.h>
// Windows' gl.h stops at GL 1.1: the sampler constants come from glext.h.
#include <GL/glext.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Images, samplers and textures

struct ModelImage {
    // Where the picture came from, for messages: the file name as resolved
    // against the model's directory, or "image N" of the model file for
    // one the file carries itself.
    std::string name;
    // The decoded picture; null when it could not be read (every map using
    // it is then left out, with a warning). Kept until the model is
    // uploaded; a model read without a GL context keeps it until then.
    std::unique_ptr<Texture> pixels;
    // Carried by the model file itself (a GLB buffer view, a data: URI):
    // there is no file to read it from again.
    bool embedded = false;
    // The texture coordinates must mirror v to sample this picture upright:
    // it is stored top row first (DDS, KTX, KTX2, HDR) in a format whose
    // rows cannot be reordered cheaply (BC6H, BC7, ETC2, ASTC). Flippable
    // images are stored bottom row first instead, like PNG.
    bool flipV = false;
    // Made by Model::upload: the linear reading, and the sRGB reading that
    // colour maps (base colour, emissive) sample where the driver has sRGB
    // textures. 0 until made.
    GLuint texture = 0;
    GLuint srgbTexture = 0;
};

struct ModelSampler {
    GLenum wrapS = GL_REPEAT;
    GLenum wrapT = GL_REPEAT;
    GLenum magFilter = GL_LINEAR;
    GLenum minFilter = GL_LINEAR_MIPMAP_LINEAR;
};

struct ModelTexture {
    int image = -1;   // Model::images; -1: the texture has no usable image
    int sampler = -1; // Model::samplers; -1: ModelSampler's defaults
};

// KHR_texture_transform as the file gives it, in glTF's texture space
// (origin at the image's top left, v downwards): uv' = T(offset) R(rotation)
// S(scale) uv. MTL's -o and -s options arrive converted into the same space.
struct TextureTransform {
    vec2 offset = vec2(0, 0);
    float rotation = 0; // radians, counter-clockwise in glTF's texture space
    vec2 scale = vec2(1, 1);
};

// One map slot of a material.
struct MaterialMap {
    int texture = -1; // Model::textures; -1: the slot is empty
    // The texture coordinate set sampled (0: TEXCOORD_0, 1: TEXCOORD_1),
    // after a transform's texCoord override.
    int texCoord = 0;
    bool hasTransform = false;
    TextureTransform transform;
    // normalTexture.scale, occlusionTexture.strength, MTL's -bm; 1 for the
    // other slots.
    float scale = 1;

    bool isSet() const { return texture >= 0; }
};

// The matrix that takes a mesh's texture coordinates (the framework's
// convention: v upwards, as Vertex::tex holds them) to the coordinates at
// which the map's GL texture is sampled: the map's transform, and the
// mirror of ModelImage::flipV. As a GLSL mat3 uniform (setUniformMatrix):
// sampled = (M * vec3(uv, 1)).xy.
mat3 getTextureMatrix(const MaterialMap& map, const ModelImage* image);

// ---------------------------------------------------------------------------
// Materials

enum class AlphaMode { opaque, mask, blend };

// glTF's metallic-roughness material and its extensions; an MTL material
// is read into the same fields (Kd and map_Kd the base colour, d and map_d
// its alpha, Ke and map_Ke the emission, bump and norm the normal map: a
// bump map, which holds heights, arrives converted to a normal map) and
// keeps its specular terms in the MTL fields below for a specular-
// glossiness reading.
struct ModelMaterial {
    std::string name;

    vec4 baseColorFactor = vec4(1, 1, 1, 1);
    MaterialMap baseColorMap; // sRGB colour, alpha in a
    float metallicFactor = 1;
    float roughnessFactor = 1;
    MaterialMap metallicRoughnessMap; // roughness in g, metallic in b
    MaterialMap normalMap;            // tangent space, x along +u, y along +v
    MaterialMap occlusionMap;         // in r
    vec3 emissiveFactor = vec3(0, 0, 0);
    float emissiveStrength = 1; // KHR_materials_emissive_strength
    MaterialMap emissiveMap;    // sRGB colour
    AlphaMode alphaMode = AlphaMode::opaque;
    float alphaCutoff = 0.5f;
    bool doubleSided = false;
    bool unlit = false; // KHR_materials_unlit

    // From an MTL file: shade with the specular colour and shininess below
    // instead of metallicFactor and roughnessFactor.
    bool specularGlossiness = false;
    vec3 ambientColor = vec3(0, 0, 0);  // Ka
    vec3 specularColor = vec3(0, 0, 0); // Ks
    float shininess = 0;                // Ns, 0 to 1000
    MaterialMap ambientMap;             // map_Ka
    MaterialMap specularMap;            // map_Ks
    MaterialMap shininessMap;           // map_Ns
    MaterialMap alphaMap;               // map_d: the base colour's alpha, in r
};

// ---------------------------------------------------------------------------
// Geometry

// What one morph target moves, per vertex of its primitive's mesh in the
// mesh's vertex order; an array is empty when the target does not move that
// attribute.
struct MorphTarget {
    std::vector<vec3> positions;
    std::vector<vec3> normals;
    std::vector<vec3> tangents;
};

struct ModelPrimitive {
    // Positions (w = 1), normals, tangent frames (t along +u, b along +v),
    // TEXCOORD_0 in tex (v upwards), COLOR_0 in color (white without) and
    // the triangles, counter-clockwise seen from the front; its bounding
    // box set; no edge table until mesh->buildEdges() (edges null,
    // numEdges 0). The shape is the one the mesh's default morph weights
    // give.
    // Drawing takes `material` below, not the mesh's own Material. Shared
    // by the primitives of the model that the file builds from the same
    // accessors (the mesh is the same; material and extras are each
    // primitive's own).
    std::shared_ptr<Mesh> mesh;
    int material = -1; // Model::materials; -1: the default ModelMaterial
    bool hasColors = false;
    // TEXCOORD_1 per vertex (v upwards); empty without.
    std::vector<vec2> texCoords1;
    // Made by Model::upload from texCoords1 (tightly packed vec2s, one per
    // mesh vertex); 0 without them.
    GLuint texCoords1Buffer = 0;
    // Up to eight joint influences per vertex (JOINTS_0 with WEIGHTS_0,
    // JOINTS_1 with WEIGHTS_1); joint numbers index the skin's joints of
    // the node that draws the mesh. Empty without.
    std::vector<std::array<uint16_t, 4>> joints[2];
    std::vector<vec4> weights[2];
    std::vector<MorphTarget> targets;
    // Made by Model::upload for skinning and morphing in a vertex shader
    // (0 without influences or targets; docs/rendering.md):
    // - influencesBuffer: per mesh vertex the four joints of set 0 and of
    //   set 1 as unsigned shorts, then the four weights of set 0 and of
    //   set 1 as floats (48 bytes); a set that does not cover every vertex
    //   is zero, and an influence whose weight is not a finite number above
    //   0 weighs 0.
    // - targetsBuffer, read through targetsTexture (a GL_TEXTURE_BUFFER of
    //   RGBA32F texels): target t's displacement of attribute a (0
    //   position, 1 normal, 2 tangent) of vertex v at texel
    //   (t * 3 + a) * vertices + v, zero where the target does not move it;
    //   a position texel's w is 1 when its target moves the normal or the
    //   tangent. Left at 0, with a warning, when the driver's buffer
    //   textures cannot hold it.
    GLuint influencesBuffer = 0;
    GLuint targetsBuffer = 0;
    GLuint targetsTexture = 0;
    // Set by Model::upload when the driver cannot hold the targets: the
    // renderer then morphs this primitive on the CPU.
    bool targetsOnCpu = false;
};

struct ModelMesh {
    std::string name;
    std::vector<ModelPrimitive> primitives;
    // One default weight per morph target (0 where the file gives none).
    std::vector<float> weights;
};

// ---------------------------------------------------------------------------
// Scene

struct ModelCamera {
    enum class Type { perspective, orthographic };
    std::string name;
    Type type = Type::perspective;
    float yfov = 0.8f;       // radians
    float aspectRatio = 0;   // 0: the viewport's
    float znear = 0.01f;
    float zfar = 0;          // 0: no far plane (perspective only)
    float xmag = 1, ymag = 1; // orthographic half extents
};

// KHR_lights_punctual. A light shines along its node's -z.
struct ModelLight {
    enum class Type { directional, point, spot };
    std::string name;
    Type type = Type::point;
    vec3 color = vec3(1, 1, 1);
    float intensity = 1;
    float range = 0; // 0: unlimited
    float innerConeAngle = 0;
    float outerConeAngle = 0.7853982f;
};

struct ModelNode {
    std::string name;
    int parent = -1;
    std::vector<int> children;
    // The local transform: translation * rotation * scale, or matrix when
    // the file gives one (animation then cannot move the node).
    vec3 translation = vec3(0, 0, 0);
    quat rotation = quat::identity();
    vec3 scale = vec3(1, 1, 1);
    bool hasMatrix = false;
    mat4 matrix = mat4::identity();
    int mesh = -1;
    int camera = -1;
    int light = -1;
    int skin = -1;
    // Morph weights of this node's instance of the mesh; empty: the mesh's.
    std::vector<float> weights;

    mat4 localTransform() const;
};

struct ModelSkin {
    std::string name;
    std::vector<int> joints;               // Model::nodes
    std::vector<mat4> inverseBindMatrices; // one per joint (identity without)
    int skeleton = -1;
};

enum class Interpolation { step, linear, cubicSpline };
enum class AnimationPath { translation, rotation, scale, weights };

struct AnimationSampler {
    Interpolation interpolation = Interpolation::linear;
    std::vector<float> times; // increasing
    // components values per key (3 for translation and scale, 4 for a
    // rotation as x, y, z, w, the target count for weights); a cubic
    // spline holds in-tangent, value and out-tangent per key, as stored.
    int components = 0;
    std::vector<float> values;
};

struct AnimationChannel {
    int sampler = -1; // the animation's samplers
    int node = -1;    // Model::nodes
    AnimationPath path = AnimationPath::translation;
};

struct ModelAnimation {
    std::string name;
    std::vector<AnimationSampler> samplers;
    std::vector<AnimationChannel> channels;
    float duration = 0; // the last key time of any sampler
};

struct ModelOptions {
    // References may leave the model's folder (".." past it, absolute
    // paths, drive letters): for trusted trees only. Off, such a reference
    // is refused with a warning and its part or map left out.
    bool allowParentFolders = false;
};

class Model {
public:
    std::string fileName; // as the caller wrote it
    // The direction that is up in the model's space: +y for glTF (and for
    // OBJ, by the convention of the tools that write it).
    vec3 up = vec3(0, 1, 0);

    std::vector<ModelImage> images;
    std::vector<ModelSampler> samplers;
    std::vector<ModelTexture> textures;
    std::vector<ModelMaterial> materials;
    std::vector<ModelMesh> meshes;
    std::vector<ModelNode> nodes;
    // The root nodes of the scene shown.
    std::vector<int> roots;
    std::vector<ModelCamera> cameras;
    std::vector<ModelLight> lights;
    std::vector<ModelSkin> skins;
    std::vector<ModelAnimation> animations;

    // What the load counted against the decode limit, in bytes.
    uint64_t bytesLoaded = 0;

    Model();
    // Deletes the GL objects when a GL context is current (they die with
    // their context otherwise).
    ~Model();
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    // Creates every buffer and texture not made yet, each once. False, with
    // a message (once per model), when no GL context is current; drawing
    // calls it, so a model read before its window draws once one exists.
    bool upload();

    // Every node's transform in the model's space, from the nodes' current
    // local transforms: out[i] for nodes[i].
    void computeWorldTransforms(std::vector<mat4>& out) const;
    // The same from other local transforms, one per node (an animation's
    // pose, say), leaving the nodes as they are. A missing entry stands for
    // the node's own transform.
    void computeWorldTransforms(const std::vector<mat4>& locals, std::vector<mat4>& out) const;

    // The nodes of the scene shown: those under the roots, each once, a
    // parent before its children.
    std::vector<int> sceneNodes() const;

private:
    bool noContextReported = false;
};

// The model in the file, reader picked by the name's extension ("obj",
// "gltf", "glb", in any case). Null, with one message naming the file (as
// the caller wrote it) and what is wrong, when the file cannot be read as
// a model: nothing in it can be drawn, it is damaged, it needs a glTF
// extension the reader lacks, or it passes the decode limit. What can be
// mended is, with a warning: normals that are missing, zero or not finite
// are made from the faces around them, faces naming data the file lacks
// keep what they have or are left out, maps and parts whose files are
// missing or lie outside the model's folder are left out. With a current
// GL context the model is uploaded at once; without one every image stays
// decoded until upload.
std::unique_ptr<Model> readModel(const char* fileName, const ModelOptions& options = ModelOptions());

// The box around every mesh of the model's scene at the nodes' current
// transforms; an empty BoundingBox (min above max) for a model without
// vertices.
BoundingBox getModelBounds(const Model& model);

// A new node that owns the whole model: each drawable part is one Mesh
// with its own Material, linked under the returned root. The reader is
// picked by the name's extension ("obj", "gltf", "glb", in any case). Null,
// with a one-line message on standard error naming the file and what is
// wrong, when the file cannot be read as a model. The tree is readModel's
// model seen through SceneNodes: a mesh placed by many nodes is one Mesh
// (SceneNode::meshOwner keeps the model alive) with its edge table built,
// an image used by many maps one GL texture (TextureMap::sharedTexture).
// Without a current GL context the maps keep their resolved file names for
// Material::load, and the meshes wait for Mesh::createBuffers, as before.
SceneNode* loadModel(const char* fileName);

// The box around every mesh of the tree in the root's space, through every
// link's position and orientation; an empty BoundingBox (min above max)
// for a tree without vertices.
BoundingBox getModelBounds(SceneNode* root);
