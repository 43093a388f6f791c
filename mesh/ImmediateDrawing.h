#pragma once

// Simple textured solids drawn directly with glBegin(GL_QUADS): boxes for
// level geometry, a rectangle, a cube-mapped box and a bump-mapped quad.
// Each sends normals and texture coordinates with every quad. A box runs
// from corner p to p + s; its texture coordinates run from 0 to each face's
// extent in world units, so a repeating texture tiles once per unit.
// Without a current context each draws nothing and says so once through the
// message sink.

#include "math/Vector.h"

#include <GL/gl.h>

// The six faces, counter-clockwise seen from outside. Enables 2D texturing;
// with cull, back faces are culled while drawing and culling is disabled
// afterwards, without it culling is disabled.
void drawBox(const vec3& p, const vec3& s, GLuint texture, bool cull);
// drawBox without the z0 face; binds the texture but leaves enabling
// texturing to the caller.
void drawOpenBox(const vec3& p, const vec3& s, GLuint texture, bool cull);
// A full lower half and an upper half over the far half in x.
void drawStep(const vec3& p, const vec3& s, GLuint texture);
// An L-shaped footprint from two overlapping boxes.
void drawCornerFull(const vec3& p, const vec3& s, GLuint texture);
// The same footprint from two boxes that only touch.
void drawCornerHalf(const vec3& p, const vec3& s, GLuint texture);
// A rectangle in the plane z = p.z whose front faces -z; sends no normal and
// does not enable texturing.
void drawQuad(const vec3& p, const vec2& s, GLuint texture);
// A box from -h to h whose texture coordinate at each corner is the corner.
// Cube-map texturing stays enabled.
void drawCubeMapBox(const vec3& h, GLuint texture);
// The parallelogram origin, origin + e1, origin + e1 + e2, origin + e2 with
// a fixed tangent (1, 0, 0) on unit 1 and binormal (0, 1, 0) on unit 2: they
// match the texture directions only for e1 along +x and e2 along +y.
void drawBumpQuad(const vec3& origin, const vec3& e1, const vec3& e2);
