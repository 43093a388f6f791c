/*
 * Checks mat3's construction, arithmetic, inversion, rotations and 4x4 export without needing GL.
 * Expected values are worked out by hand, follow from algebraic identities, or come from building
 * the same matrix a second way. The tests share no state: sample() returns a fresh matrix on each
 * call, and expectMatrixNear compares two matrices element by element.
 */
#include "math/Matrix.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The tolerance is absolute, not relative to the element's size; passing 0 demands equal values.
void expectMatrixNear(const mat3& a, const mat3& b, float tolerance = 1e-6f)
{
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            EXPECT_NEAR(a[i][j], b[i][j], tolerance) << "element " << i << "," << j;
}

// Fills row by row, so k = 5 puts -2 in m[1][2]. The matrix is not symmetric, which lets a swapped
// row and column show up, and its determinant is 55, so it can be inverted.
mat3 sample()
{
    mat3 m;
    const float values[9] = { 2, -1, 0.5f, 3, 4, -2, 1, 0, 5 };
    for (int k = 0; k < 9; k++)
        m[k / 3][k % 3] = values[k];
    return m;
}

} // namespace

TEST(Matrix, ColumnsFromVectors)
{
    mat3 m(vec3(1, 2, 3), vec3(4, 5, 6), vec3(7, 8, 9));
    EXPECT_EQ(m[0][0], 1); EXPECT_EQ(m[0][1], 4); EXPECT_EQ(m[0][2], 7);
    EXPECT_EQ(m[1][0], 2);
    EXPECT_EQ(m[2][2], 9);
    const float* p = m;
    EXPECT_EQ(p[3], 2); // row-major storage
}

TEST(Matrix, ProductsAndIdentity)
{
    mat3 a = sample();
    expectMatrixNear(a * mat3::identity(), a);
    expectMatrixNear(mat3::identity() * a, a);
    mat3 b = mat3::rotateZ(0.3f);
    mat3 product = a * b;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            EXPECT_NEAR(product[i][j], a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j], 1e-6f);
    mat3 c = a;
    c *= b;
    expectMatrixNear(c, product);
    expectMatrixNear(a * 2.0f, 2.0f * a);
    expectMatrixNear((a + a) - a, a);
    mat3 d = a;
    d /= 4;
    EXPECT_EQ(d[0][0], 0.5f);
}

TEST(Matrix, DeterminantInverseTranspose)
{
    EXPECT_EQ(mat3::mirrorX().det(), -1);
    EXPECT_EQ(mat3::mirrorY().det(), -1);
    EXPECT_EQ(mat3::mirrorZ().det(), -1);
    EXPECT_EQ(mat3::scale(vec3(2, 3, 4)).det(), 24);

    mat3 s = mat3::scale(vec3(2, 4, 8));
    s.invert();
    expectMatrixNear(s, mat3::scale(vec3(0.5f, 0.25f, 0.125f)));

    mat3 a = sample();
    mat3 inverse = a;
    inverse.invert();
    // The looser tolerance leaves room for rounding in both the inversion and the product.
    expectMatrixNear(a * inverse, mat3::identity(), 1e-5f);

    mat3 t = a;
    t.transpose();
    EXPECT_EQ(t[0][1], a[1][0]);
    t.transpose();
    // Transposing only moves elements, so two transposes must restore the matrix without any
    // rounding.
    expectMatrixNear(t, a, 0);

    // Inverting a matrix with determinant 0 is expected to leave non-finite values, so a caller
    // that may hold one has to check det() first.
    mat3 singular(0.0f);
    singular.invert();
    EXPECT_FALSE(std::isfinite(singular[0][0]));
}

TEST(Matrix, AxisRotationMatchesNamedRotations)
{
    const float angles[] = { 0.0f, 0.5f, 1.5707964f, -2.0f, 3.0f };
    for (float a : angles) {
        expectMatrixNear(mat3::rotate(vec3(1, 0, 0), a), mat3::rotateX(a));
        expectMatrixNear(mat3::rotate(vec3(0, 1, 0), a), mat3::rotateY(a));
        expectMatrixNear(mat3::rotate(vec3(0, 0, 1), a), mat3::rotateZ(a));
    }
    // The arguments are not in x, y, z order: the first angle turns about y, the second about x
    // and the third about z.
    expectMatrixNear(mat3::rotateEuler(0.1f, 0.2f, 0.3f),
                     mat3::rotateZ(0.3f) * mat3::rotateY(0.1f) * mat3::rotateX(0.2f));
}

TEST(Matrix, HomogeneousForm)
{
    mat3 a = sample();
    float out[16];
    a.getHomMatrix(out, vec3(1, 2, 3));
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++)
            EXPECT_EQ(out[4 * i + j], a[i][j]);
        EXPECT_EQ(out[4 * i + 3], 0);
    }
    EXPECT_EQ(out[12], 1); EXPECT_EQ(out[13], 2); EXPECT_EQ(out[14], 3); EXPECT_EQ(out[15], 1);

    // Reuses the array that still holds the translation 1, 2, 3, so the zeros show that leaving
    // out the vector writes a zero translation.
    a.getHomMatrix(out);
    EXPECT_EQ(out[12], 0); EXPECT_EQ(out[14], 0); EXPECT_EQ(out[15], 1);
    // A null destination must be accepted; there is nothing to assert beyond the call returning.
    a.getHomMatrix(nullptr);
}
