#pragma once

// 3x3 single-precision matrix stored as three rows of three floats, and a
// bare 4x4 container for matrix uniforms. Default construction leaves the
// elements unset, like the vectors.

#include "math/Vector.h"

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

class mat4 {
public:
    float m[4][4];

    float* operator[](int i) { return m[i]; }
    const float* operator[](int i) const { return m[i]; }
    operator const float*() const { return &m[0][0]; }
};

static_assert(sizeof(mat3) == 9 * sizeof(float), "mat3 must be nine packed floats");
static_assert(sizeof(mat4) == 16 * sizeof(float), "mat4 must be sixteen packed floats");
