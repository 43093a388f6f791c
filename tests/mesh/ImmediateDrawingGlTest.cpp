// The immediate-mode primitives, seen in feedback mode: corners, texture
// coordinates, culling and the state they leave.

#include "Feedback.h"

#include "glext/EntryPoints.h"
#include "mesh/ImmediateDrawing.h"
#include "tests/support/GlQueries.h"
#include "tests/support/GlWindow.h"

#include <GL/glu.h>
#include <gtest/gtest.h>

#include <functional>

namespace {

// A corner in object coordinates. The texture coordinate has three components because cube maps
// use the third one; for 2D textures it stays 0.
struct Corner {
    vec3 pos;
    vec3 tex;
};

// The driver splits a quad (c0, c1, c2, c3) into the triangles (c0, c1, c3)
// and (c1, c2, c3); this joins them again.
std::vector<Corner> quadCorners(const std::vector<FeedbackPrimitive>& drawn)
{
    std::vector<Corner> corners;
    // objectPosition goes back through the matrices current at this moment, so the view used for
    // drawing must still be in place here.
    auto corner = [](const FeedbackVertex& v) {
        return Corner{ objectPosition(v), vec3(v.tex[0], v.tex[1], v.tex[2]) };
    };
    if (drawn.size() % 2 != 0) {
        ADD_FAILURE() << drawn.size() << " triangles do not make quads";
        return corners;
    }
    for (size_t i = 0; i < drawn.size(); i += 2) {
        const std::vector<FeedbackVertex>& a = drawn[i].vertices;
        const std::vector<FeedbackVertex>& b = drawn[i + 1].vertices;
        // The halves must share c1 and c3: a holds c0, c1, c3 and b holds c1, c2, c3, so a[1] has
        // to meet b[0] and a[2] has to meet b[2].
        if (a.size() != 3 || b.size() != 3 || (objectPosition(a[1]) - objectPosition(b[0])).length() > 1e-4f ||
            (objectPosition(a[2]) - objectPosition(b[2])).length() > 1e-4f) {
            ADD_FAILURE() << "triangles " << i << " and " << i + 1 << " are not one quad";
            return corners;
        }
        // Puts the corners back in the order they were sent: c0 and c1 from the first triangle, c2
        // from the second, c3 from the first.
        corners.push_back(corner(a[0]));
        corners.push_back(corner(a[1]));
        corners.push_back(corner(b[1]));
        corners.push_back(corner(a[2]));
    }
    return corners;
}

void expectCorners(const std::vector<Corner>& actual, const std::vector<Corner>& expected)
{
    // A fatal failure leaves this helper at once, which keeps the loop from indexing past the
    // shorter list. Corners are compared in drawing order, so the right faces in another order
    // fail too.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
        EXPECT_NEAR((actual[i].pos - expected[i].pos).length(), 0, 1e-4f)
            << "corner " << i << " at " << actual[i].pos.x << ", " << actual[i].pos.y << ", " << actual[i].pos.z;
        EXPECT_NEAR((actual[i].tex - expected[i].tex).length(), 0, 1e-6f)
            << "corner " << i << " texture " << actual[i].tex.x << ", " << actual[i].tex.y;
    }
}

// The box faces as listed for drawBox, z1, z0, x0, x1, y1, y0, each corner
// with its texture coordinate.
std::vector<Corner> boxFaces(const vec3& p, const vec3& s)
{
    // p is the corner with the smallest coordinates as long as the extents are positive. The
    // corner (-1, -0.5, -1.5) with size (2, 1, 3) reaches to (1, 0.5, 1.5).
    const float x0 = p.x, x1 = p.x + s.x, y0 = p.y, y1 = p.y + s.y, z0 = p.z, z1 = p.z + s.z;
    // Seen from outside, the four corners of a face run counter-clockwise, which is GL's default
    // front. Texture coordinates are distances from p: (x, y) on the z faces, (y, z) on the x
    // faces and (x, z) on the y faces.
    return {
        { vec3(x0, y0, z1), vec3(0, 0, 0) },     { vec3(x1, y0, z1), vec3(s.x, 0, 0) },
        { vec3(x1, y1, z1), vec3(s.x, s.y, 0) }, { vec3(x0, y1, z1), vec3(0, s.y, 0) },

        { vec3(x1, y0, z0), vec3(s.x, 0, 0) },   { vec3(x0, y0, z0), vec3(0, 0, 0) },
        { vec3(x0, y1, z0), vec3(0, s.y, 0) },   { vec3(x1, y1, z0), vec3(s.x, s.y, 0) },

        { vec3(x0, y0, z0), vec3(0, 0, 0) },     { vec3(x0, y0, z1), vec3(0, s.z, 0) },
        { vec3(x0, y1, z1), vec3(s.y, s.z, 0) }, { vec3(x0, y1, z0), vec3(s.y, 0, 0) },

        { vec3(x1, y0, z1), vec3(0, s.z, 0) },   { vec3(x1, y0, z0), vec3(0, 0, 0) },
        { vec3(x1, y1, z0), vec3(s.y, 0, 0) },   { vec3(x1, y1, z1), vec3(s.y, s.z, 0) },

        { vec3(x0, y1, z1), vec3(0, s.z, 0) },   { vec3(x1, y1, z1), vec3(s.x, s.z, 0) },
        { vec3(x1, y1, z0), vec3(s.x, 0, 0) },   { vec3(x0, y1, z0), vec3(0, 0, 0) },

        { vec3(x1, y0, z1), vec3(s.x, s.z, 0) }, { vec3(x0, y0, z1), vec3(0, s.z, 0) },
        { vec3(x0, y0, z0), vec3(0, 0, 0) },     { vec3(x1, y0, z0), vec3(s.x, 0, 0) },
    };
}

// Face f takes up the four corners from 4 * f on, so x1Face, which is 3, picks corners 12 to 15.
// The result follows the order of the list given, which has to be the drawing order.
std::vector<Corner> facesOf(const std::vector<Corner>& box, std::initializer_list<int> faces)
{
    std::vector<Corner> picked;
    for (int f : faces)
        picked.insert(picked.end(), box.begin() + 4 * f, box.begin() + 4 * f + 4);
    return picked;
}

// The values are positions in the list from boxFaces, so the two orders must change together.
enum { z1Face, z0Face, x0Face, x1Face, y1Face, y0Face };

// Looking from (1, 1, 1) towards the origin: the z1, x1 and y1 faces of a
// box face the viewer.
void viewFromPlusPlusPlus()
{
    // This has to come first: gluLookAt multiplies into the current matrix, which would otherwise
    // still hold the previous view.
    setFeedbackView();
    gluLookAt(1, 1, 1, 0, 0, 0, 0, 1, 0);
}

std::vector<Corner> drawnCorners(const std::function<void()>& draw)
{
    // Capturing and mapping back happen in one call, so no change of matrix can come between them.
    return quadCorners(captureFeedback(draw));
}

const vec3 boxCorner(-1, -0.5f, -1.5f);
// Three different extents, so a face that took its texture coordinates from the wrong axes would
// show.
const vec3 boxSize(2, 1, 3);

} // namespace

TEST(PrimitivesGl, BoxFacesCarryTheirExtentsAsTextureCoordinates)
{
    REQUIRE_COMPATIBILITY_PROFILE();
    setFeedbackView();
    const GLuint texture = newTexture(GL_TEXTURE_2D);
    // Switched on beforehand so that the test can tell whether drawBox turns it off. Had it stayed
    // on, the faces turned away would be missing from the 24 corners.
    glEnable(GL_CULL_FACE);
    // Without culling every face comes through, culling switched off.
    expectCorners(drawnCorners([&] { drawBox(boxCorner, boxSize, texture, false); }), boxFaces(boxCorner, boxSize));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(glInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(texture));
}

TEST(PrimitivesGl, OpenBoxLeavesOutTheZ0FaceAndTexturing)
{
    REQUIRE_COMPATIBILITY_PROFILE();
    setFeedbackView();
    const GLuint texture = newTexture(GL_TEXTURE_2D);
    // Five faces, 20 corners. The z0 face is left out by drawOpenBox itself, since culling is off
    // here.
    expectCorners(drawnCorners([&] { drawOpenBox(boxCorner, boxSize, texture, false); }),
                  facesOf(boxFaces(boxCorner, boxSize), { z1Face, x0Face, x1Face, y1Face, y0Face }));
    // Texturing ends up disabled while the texture stays bound, unlike after drawBox, which leaves
    // both on.
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(glInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(texture));
}

TEST(PrimitivesGl, CulledBoxesShowTheFacesTurnedToTheViewer)
{
    REQUIRE_COMPATIBILITY_PROFILE();
    viewFromPlusPlusPlus();
    // Faces 0, 3 and 4 of the list, in the order in which a box sends them.
    const std::vector<Corner> front = facesOf(boxFaces(boxCorner, boxSize), { z1Face, x1Face, y1Face });
    expectCorners(drawnCorners([] { drawBox(boxCorner, boxSize, 0, true); }), front);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(glInteger(GL_CULL_FACE_MODE), GL_BACK);

    // The same three faces as for the full box, because the missing z0 face points away from this
    // viewer anyway.
    expectCorners(drawnCorners([] { drawOpenBox(boxCorner, boxSize, 0, true); }), front);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
}

TEST(PrimitivesGl, CompoundBoxesAreTwoCulledBoxes)
{
    REQUIRE_COMPATIBILITY_PROFILE();
    // A cube from -1 to 1, so half an extent is 1 and the expected boxes have whole numbers. The
    // lambdas below refer to p and s, which must outlive the loop.
    const vec3 p(-1, -1, -1);
    const vec3 s(2, 2, 2);
    struct Case {
        const char* what;
        std::function<void()> draw;
        vec3 p1, s1, p2, s2;
    };
    const Case cases[] = {
        { "drawStep", [&] { drawStep(p, s, 0); }, p, vec3(2, 2, 1), vec3(0, -1, 0), vec3(1, 2, 1) },
        { "drawCornerFull", [&] { drawCornerFull(p, s, 0); }, p, vec3(2, 1, 2), vec3(0, -1, -1), vec3(1, 2, 2) },
        { "drawCornerHalf", [&] { drawCornerHalf(p, s, 0); }, p, vec3(2, 1, 2), vec3(0, 0, -1), vec3(1, 1, 2) },
    };
    // Of the cube's volume, drawStep fills the back half and the front right quarter.
    // drawCornerFull's two boxes overlap on the lower right, while drawCornerHalf's second box
    // sits on top of the first.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        viewFromPlusPlusPlus();
        // Twelve corners for each box, first box first. Feedback is taken before rasterisation, so
        // faces hidden behind or inside the other box are still reported.
        std::vector<Corner> expected = facesOf(boxFaces(c.p1, c.s1), { z1Face, x1Face, y1Face });
        const std::vector<Corner> second = facesOf(boxFaces(c.p2, c.s2), { z1Face, x1Face, y1Face });
        expected.insert(expected.end(), second.begin(), second.end());
        expectCorners(drawnCorners(c.draw), expected);
        EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    }
}

TEST(PrimitivesGl, QuadFacesMinusZWithoutTexturing)
{
    REQUIRE_COMPATIBILITY_PROFILE();
    setFeedbackView();
    const GLuint texture = newTexture(GL_TEXTURE_2D);
    const vec3 p(-1, -1, 0.5f);
    const vec2 s(2, 3);
    // The corners start at the larger x and run clockwise as seen from +z, which makes the side
    // towards -z the front. Texture coordinates again equal the extents, up to (2, 3).
    expectCorners(drawnCorners([&] { drawQuad(p, s, texture); }),
                  { { vec3(1, -1, 0.5f), vec3(2, 0, 0) },
                    { vec3(-1, -1, 0.5f), vec3(0, 0, 0) },
                    { vec3(-1, 2, 0.5f), vec3(0, 3, 0) },
                    { vec3(1, 2, 0.5f), vec3(2, 3, 0) } });
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(glInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(texture));

    // Seen from +z it is a back face.
    glEnable(GL_CULL_FACE);
    // With an identity model-view the viewer looks along -z, so culling removes both triangles and
    // nothing is captured.
    EXPECT_TRUE(captureFeedback([&] { drawQuad(p, s, texture); }).empty());
}

TEST(PrimitivesGl, CubeMapBoxSendsEachCornerAsItsCoordinate)
{
    REQUIRE_COMPATIBILITY_PROFILE();
    setFeedbackView();
    const GLuint texture = newTexture(GL_TEXTURE_CUBE_MAP);
    const vec3 h(1, 2, 3);
    const std::vector<Corner> drawn = drawnCorners([&] { drawCubeMapBox(h, texture); });
    // drawCubeMapBox takes half extents: h = (1, 2, 3) stands for a box from (-1, -2, -3) to (1,
    // 2, 3), whose full size is (2, 4, 6).
    std::vector<Corner> expected = boxFaces(vec3(-1, -2, -3), vec3(2, 4, 6));
    for (Corner& c : expected)
        c.tex = c.pos;
    // The loop above has replaced the texture coordinates by positions. Since the box is centred
    // on the origin, each position is also the direction from its centre, which is what a cube map
    // lookup takes.
    expectCorners(drawn, expected);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_CUBE_MAP));
    EXPECT_EQ(glInteger(GL_TEXTURE_BINDING_CUBE_MAP), static_cast<GLint>(texture));
}

TEST(PrimitivesGl, BumpQuadSendsItsNormalAndAFixedTangentFrame)
{
    REQUIRE_COMPATIBILITY_PROFILE();
    struct Case {
        vec3 e1, e2, normal;
    };
    // The expected normal is e1 x e2 scaled to length 1. In the second case the product is (0, -6,
    // 0), giving (0, -1, 0), so edges that are not of unit length are covered too.
    const Case cases[] = {
        { vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1) },
        { vec3(2, 0, 0), vec3(0, 0, 3), vec3(0, -1, 0) },
    };
    for (const Case& c : cases) {
        setFeedbackView();
        const vec3 origin(1, 1, 0);
        expectCorners(drawnCorners([&] { drawBumpQuad(origin, c.e1, c.e2); }),
                      { { origin, vec3(0, 0, 0) },
                        { origin + c.e1, vec3(1, 0, 0) },
                        { origin + c.e1 + c.e2, vec3(1, 1, 0) },
                        { origin + c.e2, vec3(0, 1, 0) } });
        GLfloat normal[3];
        // Feedback vertices carry no normal, but GL keeps the last one sent as current state, so
        // it can be read once the quad has been drawn.
        glGetFloatv(GL_CURRENT_NORMAL, normal);
        EXPECT_NEAR((vec3(normal[0], normal[1], normal[2]) - c.normal).length(), 0, 1e-6f);

        GLfloat tex[4];
        // Feedback reports only the coordinates of unit 0. Those of units 1 and 2 are read from
        // the current state, and the query answers for the active unit, so each must be selected
        // first.
        glActiveTextureARB(GL_TEXTURE1_ARB);
        glGetFloatv(GL_CURRENT_TEXTURE_COORDS, tex);
        EXPECT_EQ((vec3(tex[0], tex[1], tex[2]) - vec3(1, 0, 0)).length(), 0);
        glActiveTextureARB(GL_TEXTURE2_ARB);
        glGetFloatv(GL_CURRENT_TEXTURE_COORDS, tex);
        EXPECT_EQ((vec3(tex[0], tex[1], tex[2]) - vec3(0, 1, 0)).length(), 0);
        // The active unit outlasts the loop round, so unit 0 is selected again for whatever sets
        // texture state next.
        glActiveTextureARB(GL_TEXTURE0_ARB);
    }
}
