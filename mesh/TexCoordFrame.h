#pragma once

// The vertex frame that normal maps from most tools assume, glTF's TANGENT
// among them: t along the growing first texture coordinate (+u), b along
// the growing second one (+v), n the normal; a normal map then stores x
// along t, y along b, z along n. The shape generators keep frames of their
// own (the torus's closed form, the plane-equation tangents of
// TangentSpace.h with their handedness flip); a program that draws them with
// such maps converts them first.

#include "mesh/Mesh.h"

// Rewrites t and b of every vertex from the positions and texture
// coordinates of the faces around it, keeping n: t is the direction in which
// u grows there, made unit and perpendicular to n; b is n x t or its
// opposite, whichever v grows along, so a mirrored mapping gives a
// left-handed frame. Faces without area in space or in the texture count
// for nothing; a vertex that no face gives a direction gets some unit t and
// b perpendicular to n (and to each other), so that a shader never
// normalises a zero vector. Call before createBuffers (or call it again).
void alignFrameWithTexCoords(Mesh& mesh);
