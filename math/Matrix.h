#pragma once

// 3x3 single-precision matrix stored as three rows of three floats, and a
// bare 4x4 container for matrix uniforms. Default construction leaves the
// elements unset, like the vectors.

#include "math/Vector.h"

class mat3;
class mat4;

// Offsets, differences and mixed comparisons through the float pointer do
// not compile for the matrices either (see math/Vector.h).
template <>
struct isGlFloatArray<mat3> : std::true_type {};
template <>
struct isGlFloatArray<mat4> : std::true_type {};

class mat3 {
public:
    float m[3][3];

    mat3() {}
    explicit mat3(float a);
    // The three vectors become the columns.
    mat3(const vec3& p, const vec3& q, const vec3& r);

    float* operator[](int i) { return m[i]; }
    const float* operator[](int i) const { return m[i]; }
    operator const float*() const { return &m[0][0]; }

    // Element by element, as the vectors compare.
    bool operator==(const mat3& b) const;
    bool operator!=(const mat3& b) const { return !(*this == b); }

    mat3& operator+=(const mat3& b);
    mat3& operator-=(const mat3& b);
    mat3& operator*=(float f);
    mat3& operator/=(float f);
    mat3& operator*=(const mat3& b);

    mat3 operator+(const mat3& b) const;
    mat3 operator-(const mat3& b) const;
    mat3 operator*(float f) const;
    mat3 operator*(const mat3& b) const;

    float det() const;
    // No singularity test: a zero determinant gives infinities or NaNs.
    mat3& invert();
    mat3& transpose();

    // Writes the sixteen floats glMultMatrixf takes; nothing when out is null.
    void getHomMatrix(float* out) const;
    void getHomMatrix(float* out, const vec3& translation) const;

    static mat3 identity();
    static mat3 scale(const vec3& v);
    static mat3 rotateX(float angle);
    static mat3 rotateY(float angle);
    static mat3 rotateZ(float angle);
    // The axis is used as given, not normalised.
    static mat3 rotate(const vec3& axis, float angle);
    // Note the order: the angle about y comes first.
    static mat3 rotateEuler(float ay, float ax, float az);
    static mat3 mirrorX();
    static mat3 mirrorY();
    static mat3 mirrorZ();
};

mat3 operator*(float f, const mat3& a);

// A 4x4 transform in OpenGL's element order: m[i] is column i, so the
// sixteen floats are what glMultMatrixf and glUniformMatrix4fv (transpose
// GL_FALSE) take, and m[3] holds the translation. Points are columns,
// multiplied on the right (A * B applies B first).
class mat4 {
public:
    float m[4][4];

    float* operator[](int i) { return m[i]; }
    const float* operator[](int i) const { return m[i]; }
    operator const float*() const { return &m[0][0]; }

    bool operator==(const mat4& b) const;
    bool operator!=(const mat4& b) const { return !(*this == b); }

    mat4 operator*(const mat4& b) const;
    mat4& operator*=(const mat4& b) { return *this = *this * b; }

    vec4 operator*(const vec4& v) const;
    // The point (w = 1) after the transform, divided by its w when that is
    // not 1 (a projection).
    vec3 transformPoint(const vec3& p) const;
    // The direction (w = 0): the upper 3x3 alone.
    vec3 transformDirection(const vec3& v) const;

    // The general inverse; all elements NaN when the matrix is singular.
    mat4 inverse() const;
    mat4 transposed() const;
    // The upper 3x3 in mat3's own order (row i of the mat3 is column i
    // here), so that getHomMatrix gives this matrix back without its
    // translation.
    mat3 upper3x3() const;

    static mat4 identity();
    static mat4 translate(const vec3& t);
    static mat4 scale(const vec3& s);
    // The matrix getHomMatrix(out, t) writes.
    static mat4 fromMat3(const mat3& a, const vec3& t = vec3(0, 0, 0));
    // gluPerspective's matrix, fovy in radians.
    static mat4 perspective(float fovy, float aspect, float zNear, float zFar);
    // glOrtho's matrix.
    static mat4 orthographic(float left, float right, float bottom, float top, float zNear, float zFar);
    // gluLookAt's matrix: the eye at the origin looking down -z, up along +y.
    static mat4 lookAt(const vec3& eye, const vec3& target, const vec3& up);
};

static_assert(sizeof(mat3) == 9 * sizeof(float), "mat3 must be nine packed floats");
static_assert(sizeof(mat4) == 16 * sizeof(float), "mat4 must be sixteen packed floats");
