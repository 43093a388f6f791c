// Rotations and the homogeneous form checked against GL's own matrices.

#include "math/Matrix.h"
#include "math/Quaternion.h"
#include "tests/support/GlWindow.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Degrees in one radian. The math types take radians and glRotatef takes degrees, so an angle of
// 1.0f reaches GL as about 57.3.
const float kDegrees = 180.0f / 3.14159265f;

void expectSameAsGlRotate(const mat3& m, float angle, float x, float y, float z)
{
    glMatrixMode(GL_MODELVIEW);
    // glRotatef multiplies into the current matrix, so without the identity an earlier transform
    // would mix in. The caller's model-view matrix is overwritten here and not put back.
    glLoadIdentity();
    glRotatef(angle * kDegrees, x, y, z);
    float gl[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, gl);
    float ours[16];
    m.getHomMatrix(ours);
    for (int k = 0; k < 16; k++)
        EXPECT_NEAR(ours[k], gl[k], 1e-5f) << "element " << k << " for angle " << angle;
}

} // namespace

TEST(MatrixGl, RotationsMatchGlRotate)
{
    REQUIRE_COMPATIBILITY_PROFILE();
    const float angles[] = { 0.25f, 1.0f, -2.5f };
    for (float a : angles) {
        expectSameAsGlRotate(mat3::rotateX(a), a, 1, 0, 0);
        expectSameAsGlRotate(mat3::rotateY(a), a, 0, 1, 0);
        expectSameAsGlRotate(mat3::rotateZ(a), a, 0, 0, 1);
        // (1, 2, 2) has length sqrt(1 + 4 + 4) = 3, so a third of it is a unit axis.
        vec3 axis = vec3(1, 2, 2) * (1.0f / 3.0f);
        expectSameAsGlRotate(mat3::rotate(axis, a), a, axis.x, axis.y, axis.z);
    }
}

TEST(MatrixGl, QuarterTurnAboutZCarriesXToY)
{
    REQUIRE_COMPATIBILITY_PROFILE();
    float m[16];
    // Column 0 of a quarter turn is (0, 1, 0) and column 3 holds the offset (1, 2, 3), so (1, 0,
    // 0) must land on (1, 3, 3).
    mat3::rotateZ(3.14159265f / 2).getHomMatrix(m, vec3(1, 2, 3));
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(m);
    float back[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, back);
    // Column-major: the image of (1, 0, 0, 1) is column 0 plus column 3.
    EXPECT_NEAR(back[0] + back[12], 1, 1e-6f);
    EXPECT_NEAR(back[1] + back[13], 3, 1e-6f);
    EXPECT_NEAR(back[2] + back[14], 3, 1e-6f);
}

namespace {

// Reads back whichever GL matrix the caller has just built. The tolerance is 1e-5 up to a
// magnitude of 1 and grows beyond it: an element of 4 may differ by 4e-5.
void expectSameAsGl(const mat4& ours, GLenum which, const char* what)
{
    float gl[16];
    glGetFloatv(which, gl);
    const float* m = ours;
    for (int k = 0; k < 16; k++)
        EXPECT_NEAR(m[k], gl[k], 1e-5f * std::max(1.0f, std::fabs(gl[k]))) << what << ", element " << k;
}

mat4 sampleTransform()
{
    // The rightmost factor acts on a point first: scale, then rotate, then move. The GL calls
    // compared with it must be issued in this same left-to-right order.
    return mat4::translate(vec3(1, -2, 3)) * mat4::fromMat3(mat3::rotate(vec3(0.6f, 0, 0.8f), 0.7f))
           * mat4::scale(vec3(2, 0.5f, 3));
}

} // namespace

// The projection and view matrices against the GL and GLU functions they
// stand in for, which a compatibility context still computes itself.
TEST(MatrixGl, ProjectionsAndViewsMatchGlAndGlu)
{
    REQUIRE_COMPATIBILITY_PROFILE();
    glMatrixMode(GL_PROJECTION);
    // The push and the later pop keep the caller's projection. gluPerspective and glOrtho multiply
    // into the current matrix, hence a fresh identity before each.
    glPushMatrix();
    glLoadIdentity();
    gluPerspective(50, 1.5, 0.25, 40);
    expectSameAsGl(mat4::perspective(50 / kDegrees, 1.5f, 0.25f, 40), GL_PROJECTION_MATRIX, "perspective");
    glLoadIdentity();
    glOrtho(-2, 3, -1, 4, 0.5, 9);
    expectSameAsGl(mat4::orthographic(-2, 3, -1, 4, 0.5f, 9), GL_PROJECTION_MATRIX, "orthographic");
    glPopMatrix();

    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    gluLookAt(3, -4, 2, 0.5, 1, -1, 0, 0, 1);
    expectSameAsGl(mat4::lookAt(vec3(3, -4, 2), vec3(0.5f, 1, -1), vec3(0, 0, 1)), GL_MODELVIEW_MATRIX, "lookAt");

    // Products compose as glMultMatrixf composes.
    glLoadIdentity();
    glTranslatef(1, -2, 3);
    glRotatef(0.7f * kDegrees, 0.6f, 0, 0.8f);
    glScalef(2, 0.5f, 3);
    expectSameAsGl(sampleTransform(), GL_MODELVIEW_MATRIX, "translate * rotate * scale");
    glPopMatrix();
}

TEST(MatrixGl, QuaternionRotationsMatchGlRotate)
{
    REQUIRE_COMPATIBILITY_PROFILE();
    const vec3 axis = vec3(1, 2, 2) * (1.0f / 3.0f);
    for (float angle : { 0.0f, 0.4f, 2.0f, -3.0f }) {
        // The axis is five times too long on purpose: the rotation must still match, so
        // fromAxisAngle has to normalize it.
        expectSameAsGlRotate(quat::fromAxisAngle(axis * 5.0f, angle).toMat3(), angle, axis.x, axis.y, axis.z);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glTranslatef(4, 5, 6);
        glRotatef(angle * kDegrees, axis.x, axis.y, axis.z);
        glScalef(1, 2, 3);
        expectSameAsGl(composeTransform(vec3(4, 5, 6), quat::fromAxisAngle(axis, angle), vec3(1, 2, 3)),
                       GL_MODELVIEW_MATRIX, "composeTransform");
        glPopMatrix();
    }
}
