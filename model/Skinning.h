#pragma once

// Skins and morph targets on the CPU: a primitive's positions, normals,
// tangents and binormals at a pose, for tests and for drivers that cannot
// skin in a shader. A GPU path computes the same from the same inputs: the
// joint matrices and the morph weight offsets below are what it uploads,
// and deformPrimitive is the arithmetic its vertex shader does.
//
//     std::vector<mat4> world, joints;
//     state.computeWorldTransforms(world);
//     computeJointMatrices(*model, world, node, joints);
//     const ModelMesh& mesh = model->meshes[model->nodes[node].mesh];
//     deformPrimitive(mesh, 0, joints, state.pose().weights[node], out);
//
// The results are in the space of the node that draws the mesh, so the
// node's world transform draws them, as it draws an unskinned mesh.
//
// Damaged data is handled here without a word (an influence whose joint
// does not exist or whose weight is not a number counts for nothing, a
// target array of the wrong length is left out): AnimationState reports
// such faults once, when it is made.

#include "math/Matrix.h"
#include "math/Vector.h"
#include "model/Model.h"

#include <cstddef>
#include <vector>

// The node's skin's joint matrices, in the order of ModelSkin::joints:
// inverse(world[node]) * world[joint] * inverseBindMatrices[joint]. A joint
// whose node does not exist, or a missing inverse bind matrix, counts as
// the identity there; a node whose world transform cannot be inverted is
// taken at the identity. world is every node's world transform
// (Model::computeWorldTransforms or AnimationState's). out is emptied and
// false returned, without a message, when the node has no skin.
bool computeJointMatrices(const Model& model, const std::vector<mat4>& world, int node, std::vector<mat4>& out);

// The weights a shader multiplies the targets' displacements by: weights
// minus the mesh's default weights, since the mesh's vertices already hold
// the shape at its defaults. out gets one entry per default weight of the
// mesh (one per target); a weight that weights does not give, or that is
// not a number, counts as the default.
void computeMorphOffsets(const ModelMesh& mesh, const std::vector<float>& weights, std::vector<float>& out);

// Where deformPrimitive writes: arrays of at least count entries, one per
// vertex of the primitive's mesh; a null array is not computed.
struct DeformedVertices {
    vec3* positions = nullptr;
    vec3* normals = nullptr;
    vec3* tangents = nullptr;
    vec3* binormals = nullptr;
    size_t count = 0;
};

// Room for every attribute deformPrimitive writes, kept between calls so
// that a frame loop does not allocate for each part: resize gives the view
// of count vertices.
struct DeformedArrays {
    std::vector<vec3> positions, normals, tangents, binormals;

    DeformedVertices resize(size_t count);
};

// The primitive's vertices at the morph weights (one per target; see
// computeMorphOffsets) and skinned by the joint matrices (empty, or a
// primitive without joint influences: not skinned). Per vertex:
// - morph: p = pos + sum (w - default) * target position, the same for the
//   normal and the tangent; the binormal is remade from the morphed normal
//   and tangent with the vertex's handedness.
// - skin: S = sum weight * joint matrix over the up to eight influences,
//   divided by the sum of the weights (an influence with a joint out of
//   range counts for nothing; without any, S is the identity); the
//   position by S, the normal by S's inverse transpose, the tangent and
//   binormal by S; directions made unit length.
// False, with a message, for a primitive out of range or arrays shorter
// than its vertices.
bool deformPrimitive(const ModelMesh& mesh, size_t primitive, const std::vector<mat4>& jointMatrices,
                     const std::vector<float>& weights, const DeformedVertices& out);
