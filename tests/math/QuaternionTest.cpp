/*
 * Checks quaternion rotation, products and interpolation, then 4x4 inverses and point transforms,
 * against results reached by another route: a matrix product written out by hand, a rotation of
 * known angle, or a round trip back to the start. Vectors are compared component by component,
 * while rotations are compared by the angle between them, so that a quaternion and its negation
 * count as equal. No GL context is needed, and the tests share only constants and helpers, so they
 * can run in any order.
 */
#include "math/Quaternion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

const float pi = 3.14159265f;

void expectVectorNear(const vec3& a, const vec3& b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// The angle between two unit quaternions' rotations.
float angleBetween(const quat& a, const quat& b)
{
    // The dot product is the cosine of half the angle, hence the doubling: turns of 0.2 and 1.4
    // about one axis give cos 0.6 and so 1.2. fabs makes q and -q equal, and min stops a dot
    // rounded above 1 from turning acos into a NaN.
    return 2 * std::acos(std::min(1.0f, std::fabs(a.dot(b))));
}

} // namespace

TEST(Quaternion, RotatesLikeItsMatrix)
{
    const quat q = quat::fromAxisAngle(vec3(1, 1, 0), 1.1f);
    const vec3 v(0.3f, -2, 5);
    float m[16];
    q.toMat3().getHomMatrix(m);
    // The array is column-major, so row 0 of the rotation is m[0], m[4], m[8].
    const vec3 byMatrix(m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
                        m[2] * v.x + m[6] * v.y + m[10] * v.z);
    expectVectorNear(q.rotate(v), byMatrix);
    expectVectorNear(quat::fromAxisAngle(vec3(0, 0, 1), pi / 2).rotate(vec3(1, 0, 0)), vec3(0, 1, 0));
}

TEST(Quaternion, ProductAppliesTheRightFactorFirst)
{
    const quat a = quat::fromAxisAngle(vec3(0, 0, 1), pi / 2);
    const quat b = quat::fromAxisAngle(vec3(1, 0, 0), pi / 2);
    // b takes y to z, then a leaves z alone.
    expectVectorNear((a * b).rotate(vec3(0, 1, 0)), a.rotate(b.rotate(vec3(0, 1, 0))));
    expectVectorNear((a * b).rotate(vec3(0, 1, 0)), vec3(0, 0, 1));
}

TEST(Quaternion, DegenerateInputsGiveTheIdentity)
{
    const quat zeroAxis = quat::fromAxisAngle(vec3(0, 0, 0), 1);
    EXPECT_EQ(zeroAxis.w, 1);
    const quat zero = quat(0, 0, 0, 0).normalized();
    EXPECT_EQ(zero.w, 1);
    const quat notFinite = quat(NAN, 0, 0, 1).normalized();
    EXPECT_EQ(notFinite.w, 1);
    // w was already 1 in the input, so x is what shows that the NaN was replaced.
    EXPECT_EQ(notFinite.x, 0);
}

TEST(Quaternion, SlerpMovesAtAnEvenAngleTheShortestWay)
{
    const vec3 axis(0, 1, 0);
    const quat a = quat::fromAxisAngle(axis, 0.2f);
    const quat b = quat::fromAxisAngle(axis, 1.4f);
    // The 1e-3 tolerance is needed because acos is steep near 1: a dot product 6e-8 too small
    // already reads as an angle of about 7e-4.
    for (float t : { 0.0f, 0.25f, 0.5f, 1.0f })
        EXPECT_NEAR(angleBetween(slerp(a, b, t), quat::fromAxisAngle(axis, 0.2f + 1.2f * t)), 0, 1e-3f) << t;

    // -b is the same rotation as b; the way from a to it is still the short
    // one, not the long way round.
    const quat negated(-b.x, -b.y, -b.z, -b.w);
    EXPECT_NEAR(angleBetween(slerp(a, negated, 0.5f), quat::fromAxisAngle(axis, 0.8f)), 0, 1e-3f);

    // Nearly equal rotations are blended without dividing by a tiny sine.
    const quat near = quat::fromAxisAngle(axis, 0.2001f);
    const quat mid = slerp(a, near, 0.5f);
    EXPECT_NEAR(mid.length(), 1, 1e-6f);
    EXPECT_TRUE(std::isfinite(mid.x) && std::isfinite(mid.w));
}

TEST(Matrix4, InverseUndoesATransform)
{
    const mat4 m = composeTransform(vec3(1, 2, 3), quat::fromAxisAngle(vec3(1, 0, 1), 0.9f), vec3(2, 3, 0.5f));
    const mat4 product = m * m.inverse();
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            EXPECT_NEAR(product[i][j], i == j ? 1 : 0, 1e-5f) << i << "," << j;
    const vec3 p(-3, 0.5f, 7);
    expectVectorNear(m.inverse().transformPoint(m.transformPoint(p)), p, 1e-4f);

    // Flattening y makes the determinant 0. The inverse reports this through NaN elements, which a
    // caller has to test for.
    mat4 singular = mat4::scale(vec3(1, 0, 1));
    EXPECT_TRUE(std::isnan(singular.inverse()[0][0]));
}

TEST(Matrix4, PointsAndDirections)
{
    const mat4 m = mat4::translate(vec3(10, 20, 30)) * mat4::scale(vec3(2, 2, 2));
    expectVectorNear(m.transformPoint(vec3(1, 1, 1)), vec3(12, 22, 32));
    expectVectorNear(m.transformDirection(vec3(1, 1, 1)), vec3(2, 2, 2));
    // A projection divides by w.
    const mat4 p = mat4::perspective(pi / 2, 1, 1, 100);
    // With near 1 and far 100 the near plane maps to -1. At z = -100 both clip z and w are 100,
    // giving 1.
    EXPECT_NEAR(p.transformPoint(vec3(0, 0, -1)).z, -1, 1e-5f);
    EXPECT_NEAR(p.transformPoint(vec3(0, 0, -100)).z, 1, 1e-4f);
    const mat3 upper = m.upper3x3();
    float back[16];
    upper.getHomMatrix(back, vec3(10, 20, 30));
    for (int k = 0; k < 16; k++)
        EXPECT_EQ(back[k], static_cast<const float*>(m)[k]) << k;
    EXPECT_EQ(m.transposed()[3][0], 0);
    EXPECT_EQ(m.transposed()[0][3], 10);
}
