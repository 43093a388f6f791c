/*
 * Draws textured boxes, quads and simple box-built shapes with glBegin and glEnd. Each public
 * function first asks prepareGLCall and draws nothing when it returns false. Plain, open and
 * cube-mapped boxes share one face table through emitBox, while steps and corners are put together
 * from two drawBox calls. The functions change the texture binding and some enables without
 * restoring them, so callers must set the state they need afterwards.
 */
#include "mesh/ImmediateDrawing.h"

#include "glext/EntryPoints.h"

namespace {

// One box face: its normal, the two axes its texture coordinates follow and
// its corners counter-clockwise from outside (per axis 0 = p, 1 = p + s).
struct BoxFace {
    float normal[3];
    // Axis indices, 0 for x, 1 for y and 2 for z, used to pick two components of a corner's
    // offset.
    int u, v;
    int corners[4][3];
};

// The index in boxFaces of the face with normal (0, 0, -1), which drawOpenBox leaves out; it must
// follow any reordering of the table.
const int faceZ0 = 1;

const BoxFace boxFaces[6] = {
    { { 0, 0, 1 }, 0, 1, { { 0, 0, 1 }, { 1, 0, 1 }, { 1, 1, 1 }, { 0, 1, 1 } } },
    { { 0, 0, -1 }, 0, 1, { { 1, 0, 0 }, { 0, 0, 0 }, { 0, 1, 0 }, { 1, 1, 0 } } },
    { { -1, 0, 0 }, 1, 2, { { 0, 0, 0 }, { 0, 0, 1 }, { 0, 1, 1 }, { 0, 1, 0 } } },
    { { 1, 0, 0 }, 1, 2, { { 1, 0, 1 }, { 1, 0, 0 }, { 1, 1, 0 }, { 1, 1, 1 } } },
    { { 0, 1, 0 }, 0, 2, { { 0, 1, 1 }, { 1, 1, 1 }, { 1, 1, 0 }, { 0, 1, 0 } } },
    { { 0, -1, 0 }, 0, 2, { { 1, 0, 1 }, { 0, 0, 1 }, { 0, 0, 0 }, { 1, 0, 0 } } },
};

enum class BoxTexCoords { faceExtent, cornerPosition };

// The texture coordinate of a corner is its offset from p along the face's
// two axes, or, for cube maps, the corner itself.
void emitBox(const vec3& p, const vec3& s, bool withZ0, BoxTexCoords texCoords)
{
    glBegin(GL_QUADS);
    for (int f = 0; f < 6; f++) {
        if (f == faceZ0 && !withZ0)
            continue;
        const BoxFace& face = boxFaces[f];
        glNormal3fv(face.normal);
        for (const int* corner : face.corners) {
            float offset[3];
            float pos[3];
            for (int k = 0; k < 3; k++) {
                // With s = (2, 3, 4), corner { 1, 0, 1 } has offset (2, 0, 4). Texture coordinates
                // thus run to the box's size, not to 1. A single negative size would reverse the
                // winding.
                offset[k] = corner[k] ? s[k] : 0;
                pos[k] = p[k] + offset[k];
            }
            if (texCoords == BoxTexCoords::cornerPosition)
                glTexCoord3fv(pos);
            else
                glTexCoord2f(offset[face.u], offset[face.v]);
            glVertex3fv(pos);
        }
    }
    glEnd();
}

void drawBoxFaces(const vec3& p, const vec3& s, GLuint texture, bool cull, bool withZ0)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    // An open box leaves the 2D texturing enable as the caller set it.
    if (withZ0)
        glEnable(GL_TEXTURE_2D);
    if (cull) {
        glCullFace(GL_BACK);
        glEnable(GL_CULL_FACE);
    } else {
        glDisable(GL_CULL_FACE);
    }
    emitBox(p, s, withZ0, BoxTexCoords::faceExtent);
    // Culling is off on return in either case, even if the caller had it on.
    if (cull)
        glDisable(GL_CULL_FACE);
}

} // namespace

void drawBox(const vec3& p, const vec3& s, GLuint texture, bool cull)
{
    if (!prepareGLCall("mesh", "drawBox"))
        return;
    drawBoxFaces(p, s, texture, cull, true);
}

void drawOpenBox(const vec3& p, const vec3& s, GLuint texture, bool cull)
{
    if (!prepareGLCall("mesh", "drawOpenBox"))
        return;
    drawBoxFaces(p, s, texture, cull, false);
}

// Two boxes that meet without overlapping: a full-length lower half in z and an upper half over
// the larger x. For s = (2, 1, 1) at the origin the upper one covers x 1..2 and z 0.5..1.
void drawStep(const vec3& p, const vec3& s, GLuint texture)
{
    if (!prepareGLCall("mesh", "drawStep"))
        return;
    drawBox(p, vec3(s.x, s.y, s.z * 0.5f), texture, true);
    drawBox(vec3(p.x + s.x * 0.5f, p.y, p.z + s.z * 0.5f), vec3(s.x * 0.5f, s.y, s.z * 0.5f), texture, true);
}

// An L-shaped plan from a box of half the y size and one of full y size over the larger x half;
// the two overlap where x is large and y small.
void drawCornerFull(const vec3& p, const vec3& s, GLuint texture)
{
    if (!prepareGLCall("mesh", "drawCornerFull"))
        return;
    drawBox(p, vec3(s.x, s.y * 0.5f, s.z), texture, true);
    drawBox(vec3(p.x + s.x * 0.5f, p.y, p.z), vec3(s.x * 0.5f, s.y, s.z), texture, true);
}

// The same L outline as drawCornerFull, but the second box starts at half the y size, so the two
// only touch and its texture coordinates start again from there.
void drawCornerHalf(const vec3& p, const vec3& s, GLuint texture)
{
    if (!prepareGLCall("mesh", "drawCornerHalf"))
        return;
    drawBox(p, vec3(s.x, s.y * 0.5f, s.z), texture, true);
    drawBox(vec3(p.x + s.x * 0.5f, p.y + s.y * 0.5f, p.z), vec3(s.x * 0.5f, s.y * 0.5f, s.z), texture, true);
}

// The corners run clockwise seen from +z, so under GL's default winding the front faces -z. No
// normal is sent, and the current one applies.
void drawQuad(const vec3& p, const vec2& s, GLuint texture)
{
    if (!prepareGLCall("mesh", "drawQuad"))
        return;
    glBindTexture(GL_TEXTURE_2D, texture);
    glBegin(GL_QUADS);
    glTexCoord2f(s.x, 0);
    glVertex3f(p.x + s.x, p.y, p.z);
    glTexCoord2f(0, 0);
    glVertex3f(p.x, p.y, p.z);
    glTexCoord2f(0, s.y);
    glVertex3f(p.x, p.y + s.y, p.z);
    glTexCoord2f(s.x, s.y);
    glVertex3f(p.x + s.x, p.y + s.y, p.z);
    glEnd();
}

void drawCubeMapBox(const vec3& h, GLuint texture)
{
    if (!prepareGLCall("mesh", "drawCubeMapBox"))
        return;
    glBindTexture(GL_TEXTURE_CUBE_MAP, texture);
    glEnable(GL_TEXTURE_CUBE_MAP);
    // h is the half size: the box runs from -h to h about the origin, so each corner position
    // doubles as a direction into the cube map. Cube map texturing stays enabled afterwards.
    emitBox(-h, h * 2, true, BoxTexCoords::cornerPosition);
}

void drawBumpQuad(const vec3& origin, const vec3& e1, const vec3& e2)
{
    if (!prepareGLCall("mesh", "drawBumpQuad"))
        return;
    // Points to the side from which the corners run counter-clockwise. Parallel or zero edges give
    // a zero product, and normalising that yields NaNs.
    vec3 n = e1 ^ e2;
    n.normalize();
    glBegin(GL_QUADS);
    glNormal3fv(n);
    // Sent once before the first vertex, these stay current for all four; they are fixed vectors,
    // whatever e1 and e2 are.
    glMultiTexCoord3fARB(GL_TEXTURE1_ARB, 1, 0, 0);
    glMultiTexCoord3fARB(GL_TEXTURE2_ARB, 0, 1, 0);
    glTexCoord2f(0, 0);
    glVertex3fv(origin);
    glTexCoord2f(1, 0);
    glVertex3fv(origin + e1);
    glTexCoord2f(1, 1);
    glVertex3fv(origin + e1 + e2);
    glTexCoord2f(0, 1);
    glVertex3fv(origin + e2);
    glEnd();
}
