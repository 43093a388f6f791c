// Rotations and the homogeneous form checked against GL's own matrices.

#include "math/Matrix.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// glRotatef takes degrees while the mat3 rotations take radians, so an angle of 1 reaches GL as
// about 57.3.
const float kDegrees = 180.0f / 3.14159265f;

// Needs a current GL context and overwrites its modelview matrix. Comparing index by index needs
// no transpose because getHomMatrix is expected to write its array in GL's order: for rotateZ(a),
// element 1 is sin a in both.
void expectSameAsGlRotate(const mat3& m, float angle, float x, float y, float z)
{
    glMatrixMode(GL_MODELVIEW);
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
    const float angles[] = { 0.25f, 1.0f, -2.5f };
    for (float a : angles) {
        expectSameAsGlRotate(mat3::rotateX(a), a, 1, 0, 0);
        expectSameAsGlRotate(mat3::rotateY(a), a, 0, 1, 0);
        expectSameAsGlRotate(mat3::rotateZ(a), a, 0, 0, 1);
        // (1, 2, 2) has length 3, so this axis is already a unit vector and glRotatef's own
        // normalizing leaves it as it is.
        vec3 axis = vec3(1, 2, 2) * (1.0f / 3.0f);
        expectSameAsGlRotate(mat3::rotate(axis, a), a, axis.x, axis.y, axis.z);
    }
}

// The turn takes (1, 0, 0) to (0, 1, 0), and the translation (1, 2, 3) then gives the expected (1,
// 3, 3).
TEST(MatrixGl, QuarterTurnAboutZCarriesXToY)
{
    float m[16];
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
