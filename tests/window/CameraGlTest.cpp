// setCameraProjection against the driver: where it puts points in the
// window, and the matrices and viewport it leaves.

#include "window/GlutWindow.h"
#include "tests/support/GlWindow.h"

#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Saves what setCameraProjection changes and puts it back.
class CameraState {
public:
    CameraState()
    {
        glGetIntegerv(GL_VIEWPORT, viewport);
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
    }
    ~CameraState()
    {
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        glMatrixMode(static_cast<GLenum>(mode));
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    }

private:
    GLint viewport[4];
    GLint mode;
};

// Window coordinates (from the bottom left) of a world point.
bool project(double x, double y, double z, double& wx, double& wy)
{
    GLdouble modelView[16], projection[16], wz;
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    return gluProject(x, y, z, modelView, projection, viewport, &wx, &wy, &wz) == GL_TRUE;
}

} // namespace

TEST(SetCameraProjection, LooksFromTheEyeAtTheOriginWithZUp)
{
    REQUIRE_COMPATIBILITY_PROFILE();
    const struct {
        const char* name;
        int width, height;
        double fovy;
        vec3 eye;
    } cases[] = {
        { "square", 500, 500, 60, vec3(7, 5, 7) },
        { "wide", 400, 200, 40, vec3(0, -9, 3) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CameraState saved;
        setCameraProjection(c.width, c.height, c.fovy, 1, 60, c.eye);
        GLint viewport[4], mode;
        glGetIntegerv(GL_VIEWPORT, viewport);
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(viewport[2], c.width);
        EXPECT_EQ(viewport[3], c.height);
        EXPECT_EQ(mode, GL_MODELVIEW);
        GLfloat modelView[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
        for (int i = 0; i < 16; i++)
            EXPECT_EQ(modelView[i], i % 5 == 0 ? 1.0f : 0.0f) << i;

        double x, y;
        ASSERT_TRUE(project(0, 0, 0, x, y));
        EXPECT_NEAR(x, c.width / 2.0, 1e-3);
        EXPECT_NEAR(y, c.height / 2.0, 1e-3);
        // Up the z axis is up the window, straight above the centre.
        double ux, uy;
        ASSERT_TRUE(project(0, 0, 0.5, ux, uy));
        EXPECT_NEAR(ux, x, 1e-3);
        EXPECT_GT(uy, y + 1);
        // The field of view: a point on the eye's view plane through the
        // origin, at the height that fovy spans, lands on the top edge.
        const double distance = c.eye.length();
        const double top = distance * std::tan(c.fovy / 2 * 3.14159265358979 / 180);
        vec3 forward = vec3(0, 0, 0) - c.eye;
        forward.normalize();
        vec3 side = forward ^ vec3(0, 0, 1);
        side.normalize();
        const vec3 up = side ^ forward;
        ASSERT_TRUE(project(up.x * top, up.y * top, up.z * top, ux, uy));
        EXPECT_NEAR(uy, c.height, 0.01);
    }
}

// A window of no height keeps an aspect of 1: finite matrices.
TEST(SetCameraProjection, ZeroHeightGivesFiniteMatrices)
{
    REQUIRE_COMPATIBILITY_PROFILE();
    CameraState saved;
    setCameraProjection(300, 0, 60, 1, 60, vec3(7, 5, 7));
    GLfloat projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    for (float value : projection)
        EXPECT_TRUE(std::isfinite(value));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
