#pragma once

// Shape generators and mesh operations. Every generator returns a new Mesh
// whose positions, normals and tangents are finite numbers throughout, or
// null when its arguments cannot give a sound mesh. Each comes in two
// forms: makeX gives a raw pointer that the caller deletes with delete (or
// hands to a SceneNode, which then deletes it), makeUniqueX the same mesh
// owned by a std::unique_ptr.

#include "mesh/Mesh.h"

#include <memory>

// Torus around the z axis with a closed-form tangent space: (rings + 1) x
// (sides + 1) vertices (the seams are duplicated for the texture) and
// 2 x rings x sides faces, named "torus". Null unless 0 < tubeRadius <
// ringRadius, rings >= 3 and sides >= 3, and null when any face fails to face
// outward (its normal against the normal of its first vertex), which in that
// range happens only when the size leaves single precision (as do face
// normals that are not finite).
Mesh* makeTorus(float tubeRadius, float ringRadius, int32_t rings, int32_t sides);
std::unique_ptr<Mesh> makeUniqueTorus(float tubeRadius, float ringRadius, int32_t rings, int32_t sides);

// The generators below share one grid of R rows by S columns, closed around
// the columns, with tangents from the texture coordinates; their meshes are
// named "mesh". Vertex normals are the normalised sums of the unnormalised
// face normals, which the faces keep. Null when R is below 1, S below 3 or
// the grid does not fit 32-bit counts, and null when the mesh would not be
// sound: a position, texture coordinate, normal or tangent that is not a
// finite number (not-a-number or infinite arguments, sizes beyond single
// precision, and the cases named below), or a vertex of a face without a
// normal because every face around it lacks area (a spindle of radius 0, a
// profile of no size, or on the axis at its start).

// Solid of revolution about the x axis, radius x (1 - |x| / halfLength)^power
// at x; R = slices, S = segments. The far end stays open. Null for a half
// length of 0 and for a negative power (an infinite radius at the tip).
Mesh* makeSpindle(float radius, float halfLength, int32_t slices, int32_t segments, float power);
std::unique_ptr<Mesh> makeUniqueSpindle(float radius, float halfLength, int32_t slices, int32_t segments,
                                        float power);

// Surface of revolution about the x axis of count (x, radius) points, with
// texS the first texture coordinate of each; R = count, S = segments.
Mesh* makeLathe(const vec2* profile, const float* texS, int32_t count, int32_t segments);
std::unique_ptr<Mesh> makeUniqueLathe(const vec2* profile, const float* texS, int32_t count, int32_t segments);

// The profile (taken relative to center) carried along the path, up giving
// the profile's second axis; R = pathCount, S = profileCount. Null as well for
// a path of fewer than two points or with a point repeated, which give no
// direction, and for up along (or against) a step of the path, which leaves
// the profile no second axis.
Mesh* makeSweep(const vec3* path, int32_t pathCount, const vec2* profile, int32_t profileCount,
                const vec2& center, const vec3& up);
std::unique_ptr<Mesh> makeUniqueSweep(const vec3* path, int32_t pathCount, const vec2* profile,
                                      int32_t profileCount, const vec2& center, const vec3& up);

// Turns positions and texture coordinates indexed separately (faces into
// vertices, texFaces into texCoords, corner by corner) into one vertex array
// from new[], for Mesh to adopt (copy false) or for the caller to delete
// with delete[]. A position met with a second texture coordinate is
// duplicated from slot numVertices up and the corner redirected there (faces
// is rewritten in place). outCount receives the records used. Null, with
// outCount 0 and faces unchanged, when a position index lies outside the
// vertex array; the texture indices must lie inside texCoords.
Vertex* splitTexCoords(const Vertex* vertices, int32_t& outCount, Face* faces, const Face* texFaces,
                       int32_t numFaces, const vec2* texCoords, int32_t numVertices);

// Replaces array (from new[]) by one of capacity + step records holding its
// first used records, deleting the old one with delete[]; capacity is
// updated.
bool growVertexArray(Vertex*& array, int32_t used, int32_t& capacity, int32_t step);
