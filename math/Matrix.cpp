/*
 * Builds, combines and inverts 3x3 matrices and expands them to 4x4 for OpenGL. The compound
 * operators change the object itself and the binary forms run them on a copy, except for the
 * matrix product, where operator*= goes through operator*. Elements are m[row][column], but the
 * rotations are laid out for row vectors, so in a * b the left factor acts first. getHomMatrix
 * hands the rows to OpenGL as columns, which keeps that meaning there.
 */
#include "math/Matrix.h"

#include <cmath>

mat3::mat3(float a)
{
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            m[i][j] = i == j ? a : 0.0f;
}

mat3::mat3(const vec3& p, const vec3& q, const vec3& r)
{
    const vec3* columns[3] = { &p, &q, &r };
    for (int j = 0; j < 3; j++) {
        const float* c = *columns[j];
        for (int i = 0; i < 3; i++)
            m[i][j] = c[i];
    }
}

mat3& mat3::operator+=(const mat3& b)
{
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            m[i][j] += b.m[i][j];
    return *this;
}

mat3& mat3::operator-=(const mat3& b)
{
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            m[i][j] -= b.m[i][j];
    return *this;
}

mat3& mat3::operator*=(float f)
{
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            m[i][j] *= f;
    return *this;
}

mat3& mat3::operator/=(float f)
{
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            m[i][j] /= f;
    return *this;
}

// The product is built in a separate matrix before the assignment, so b may be this same object.
mat3& mat3::operator*=(const mat3& b)
{
    *this = *this * b;
    return *this;
}

mat3 mat3::operator+(const mat3& b) const
{
    mat3 r = *this;
    return r += b;
}

mat3 mat3::operator-(const mat3& b) const
{
    mat3 r = *this;
    return r -= b;
}

mat3 mat3::operator*(float f) const
{
    mat3 r = *this;
    return r *= f;
}

mat3 operator*(float f, const mat3& a)
{
    return a * f;
}

mat3 mat3::operator*(const mat3& b) const
{
    mat3 r;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            r.m[i][j] = m[i][0] * b.m[0][j] + m[i][1] * b.m[1][j] + m[i][2] * b.m[2][j];
    return r;
}

float mat3::det() const
{
    return (m[1][1] * m[2][2] - m[1][2] * m[2][1]) * m[0][0]
         - (m[2][2] * m[1][0] - m[1][2] * m[2][0]) * m[0][1]
         + (m[2][1] * m[1][0] - m[1][1] * m[2][0]) * m[0][2];
}

mat3& mat3::invert()
{
    const float d = det();
    // Each cofactor needs the old elements, so they are read from a copy while m is overwritten.
    // For a diagonal of 2, 4, 5 the determinant is 40 and m[0][0] becomes 4 * 5 / 40 = 0.5.
    const mat3 a = *this;
    m[0][0] = (a.m[1][1] * a.m[2][2] - a.m[1][2] * a.m[2][1]) / d;
    m[0][1] = (a.m[0][2] * a.m[2][1] - a.m[0][1] * a.m[2][2]) / d;
    m[0][2] = (a.m[0][1] * a.m[1][2] - a.m[0][2] * a.m[1][1]) / d;
    m[1][0] = (a.m[1][2] * a.m[2][0] - a.m[1][0] * a.m[2][2]) / d;
    m[1][1] = (a.m[0][0] * a.m[2][2] - a.m[0][2] * a.m[2][0]) / d;
    m[1][2] = (a.m[0][2] * a.m[1][0] - a.m[0][0] * a.m[1][2]) / d;
    m[2][0] = (a.m[1][0] * a.m[2][1] - a.m[1][1] * a.m[2][0]) / d;
    m[2][1] = (a.m[0][1] * a.m[2][0] - a.m[0][0] * a.m[2][1]) / d;
    m[2][2] = (a.m[0][0] * a.m[1][1] - a.m[0][1] * a.m[1][0]) / d;
    return *this;
}

mat3& mat3::transpose()
{
    // Starting j at i + 1 swaps each off-diagonal pair once; a full loop would swap it back.
    for (int i = 0; i < 3; i++)
        for (int j = i + 1; j < 3; j++) {
            float t = m[i][j];
            m[i][j] = m[j][i];
            m[j][i] = t;
        }
    return *this;
}

void mat3::getHomMatrix(float* out) const
{
    getHomMatrix(out, vec3(0, 0, 0));
}

void mat3::getHomMatrix(float* out, const vec3& translation) const
{
    if (!out)
        return;
    // Element m[1][2] lands in out[6], the third entry of OpenGL's second column.
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++)
            out[4 * i + j] = m[i][j];
        out[4 * i + 3] = 0.0f;
    }
    // The last column holds the translation, so it is added after the 3x3 part has acted.
    out[12] = translation.x;
    out[13] = translation.y;
    out[14] = translation.z;
    out[15] = 1.0f;
}

mat3 mat3::identity()
{
    return mat3(1.0f);
}

mat3 mat3::scale(const vec3& v)
{
    mat3 r(0.0f);
    r.m[0][0] = v.x;
    r.m[1][1] = v.y;
    r.m[2][2] = v.z;
    return r;
}

mat3 mat3::rotateX(float angle)
{
    const float co = std::cos(angle), si = std::sin(angle);
    mat3 r(1.0f);
    r.m[1][1] = co;
    r.m[1][2] = si;
    r.m[2][1] = -si;
    r.m[2][2] = co;
    return r;
}

mat3 mat3::rotateY(float angle)
{
    const float co = std::cos(angle), si = std::sin(angle);
    mat3 r(1.0f);
    r.m[0][0] = co;
    r.m[0][2] = -si;
    r.m[2][0] = si;
    r.m[2][2] = co;
    return r;
}

mat3 mat3::rotateZ(float angle)
{
    const float co = std::cos(angle), si = std::sin(angle);
    mat3 r(1.0f);
    r.m[0][0] = co;
    r.m[0][1] = si;
    r.m[1][0] = -si;
    r.m[1][1] = co;
    return r;
}

// A pure rotation only for a unit axis. The axis (0, 0, 1) gives the rotateZ matrix, while (0, 0,
// 2) makes m[2][2] equal to 4 - 3 * co, which stretches vectors.
mat3 mat3::rotate(const vec3& axis, float angle)
{
    const float co = std::cos(angle), si = std::sin(angle);
    const float x = axis.x, y = axis.y, z = axis.z;
    mat3 r;
    r.m[0][0] = x * x + (1 - x * x) * co;
    r.m[0][1] = x * y * (1 - co) + z * si;
    r.m[0][2] = x * z * (1 - co) - y * si;
    r.m[1][0] = x * y * (1 - co) - z * si;
    r.m[1][1] = y * y + (1 - y * y) * co;
    r.m[1][2] = y * z * (1 - co) + x * si;
    r.m[2][0] = x * z * (1 - co) + y * si;
    r.m[2][1] = y * z * (1 - co) - x * si;
    r.m[2][2] = z * z + (1 - z * z) * co;
    return r;
}

mat3 mat3::rotateEuler(float ay, float ax, float az)
{
    // The left factor acts first, so a vector turns about z, then y, then x, unlike the parameter
    // order.
    return rotateZ(az) * rotateY(ay) * rotateX(ax);
}

// A mirror has determinant -1, so triangles drawn through it reverse their winding.
mat3 mat3::mirrorX()
{
    mat3 r(1.0f);
    r.m[0][0] = -1.0f;
    return r;
}

mat3 mat3::mirrorY()
{
    mat3 r(1.0f);
    r.m[1][1] = -1.0f;
    return r;
}

mat3 mat3::mirrorZ()
{
    mat3 r(1.0f);
    r.m[2][2] = -1.0f;
    return r;
}
