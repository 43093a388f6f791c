/*
 * Checks the vec2, vec3 and vec4 operators and helpers against small numbers worked out by hand.
 * Comparisons are exact wherever the floats involved are, and take a tolerance where a square root
 * or division rounds. The tests also pin edge behaviour that callers can come to rely on: NaN from
 * normalizing a zero vector, inclusive clamp bounds, and random vectors that repeat with the C
 * library's seed.
 */
#include "math/Vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstddef>
#include <vector>

namespace {

void expectVec3(const vec3& v, float x, float y, float z, float tolerance = 0)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

} // namespace

// Code that passes a vector as a float pointer relies on this: the conversion points at x itself
// and the components follow without padding, so p[3] is w.
TEST(Vector, LayoutIsPackedFloats)
{
    vec4 v(1, 2, 3, 4);
    const float* p = v;
    EXPECT_EQ(p, &v.x);
    EXPECT_EQ(p[3], 4);
    EXPECT_EQ(offsetof(vec3, z), 2 * sizeof(float));
}

// For vec3, ^ is the cross product and & the dot product. For (1, 2, 3) and (4, 5, 6), x is 2*6 -
// 3*5 = -3 and the dot product is 4 + 10 + 18 = 32. Swapping the operands flips the cross
// product's sign, and parallel vectors give zero.
TEST(Vector, CrossAndDotProducts)
{
    struct Case { vec3 a, b, cross; float dot; };
    const Case cases[] = {
        { vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1), 0 },
        { vec3(0, 1, 0), vec3(1, 0, 0), vec3(0, 0, -1), 0 },
        { vec3(1, 2, 3), vec3(4, 5, 6), vec3(-3, 6, -3), 32 },
        { vec3(2, 2, 2), vec3(2, 2, 2), vec3(0, 0, 0), 12 },
    };
    for (const Case& c : cases) {
        expectVec3(c.a ^ c.b, c.cross.x, c.cross.y, c.cross.z);
        EXPECT_EQ(c.a & c.b, c.dot);
    }
}

TEST(Vector, ArithmeticOperators)
{
    vec3 a(1, 2, 3), b(4, 5, 6);
    expectVec3(a + b, 5, 7, 9);
    expectVec3(a - b, -3, -3, -3);
    expectVec3(-a, -1, -2, -3);
    expectVec3(a * 2, 2, 4, 6);
    vec3 c = a;
    // Each compound operator changes c and also yields the result, so the steps build on each
    // other: 5, then 10, then back to 5 in x.
    expectVec3(c += b, 5, 7, 9);
    expectVec3(c *= 2, 10, 14, 18);
    expectVec3(c /= 2, 5, 7, 9);
    EXPECT_EQ(vec3(3, 4, 0).lengthSq(), 25);
    EXPECT_EQ(vec3(3, 4, 0).length(), 5);
}

TEST(Vector, NormalizeAndZeroVector)
{
    vec3 v(3, 4, 0);
    expectVec3(v.normalize(), 0.6f, 0.8f, 0, 1e-7f);
    vec3 zero(0, 0, 0);
    // The result is read from zero itself, so normalize() works in place. It does not special-case
    // length 0; callers that may pass such a vector must test for it.
    zero.normalize();
    EXPECT_TRUE(std::isnan(zero.x) && std::isnan(zero.y) && std::isnan(zero.z));
}

TEST(Vector, Clamp)
{
    struct Case { vec3 in; float lo, hi; vec3 out; };
    const Case cases[] = {
        { vec3(-0.5f, 0.5f, 1.5f), 0, 1, vec3(0, 0.5f, 1) },
        { vec3(0, 1, 0.25f), 0, 1, vec3(0, 1, 0.25f) },
        { vec3(-3, 3, 9), -2, 2, vec3(-2, 2, 2) },
    };
    for (const Case& c : cases) {
        vec3 v = c.in;
        expectVec3(v.clamp(c.lo, c.hi), c.out.x, c.out.y, c.out.z);
    }
}

TEST(Vector, Vec4ConstructionAndDifference)
{
    vec4 v(vec3(1, 2, 3), 1);
    EXPECT_EQ(v.x, 1); EXPECT_EQ(v.y, 2); EXPECT_EQ(v.z, 3); EXPECT_EQ(v.w, 1);
    // The subtraction covers w too, so the difference of two points with w = 1 has w = 0.
    vec4 d = vec4(1, 2, 3, 1) - vec4(1, 1, 1, 1);
    EXPECT_EQ(d.x, 0); EXPECT_EQ(d.y, 1); EXPECT_EQ(d.z, 2); EXPECT_EQ(d.w, 0);
}

TEST(Vector, Vec2Operations)
{
    EXPECT_FALSE(vec2(1, 2) != vec2(1, 2));
    EXPECT_TRUE(vec2(1, 2) != vec2(1, 3));
    EXPECT_TRUE(vec2(0, 2) != vec2(1, 2));
    // NaN compares unequal even to itself, so a vec2 holding one differs from an identical copy.
    EXPECT_TRUE(vec2(NAN, 2) != vec2(NAN, 2));
    vec2 v(3, 4);
    v *= 2;
    EXPECT_EQ(v.x, 6);
    EXPECT_EQ(v.length(), 10);
    EXPECT_EQ(v.lengthSq(), 100);
}

TEST(Vector, RandomVectorsHaveTheLengthAndRepeatFromTheSameSequence)
{
    std::srand(1);
    std::vector<vec3> first;
    for (int i = 0; i < 100; i++)
        first.push_back(vec3::getRandomVector(2));
    vec2 flat = vec2::getRandomVector(3);

    // Reseeding restarts the rand() sequence, so the draws below must repeat the same calls in the
    // same order: 100 vec3, then one vec2. An extra draw in between would shift every later value.
    std::srand(1);
    for (const vec3& v : first) {
        vec3 again = vec3::getRandomVector(2);
        EXPECT_EQ(again.x, v.x);
        EXPECT_EQ(again.y, v.y);
        EXPECT_EQ(again.z, v.z);
        EXPECT_NEAR(v.length(), 2, 1e-5f);
    }
    vec2 flatAgain = vec2::getRandomVector(3);
    EXPECT_FALSE(flat != flatAgain);
    EXPECT_NEAR(flat.length(), 3, 1e-5f);
}
