#pragma once

// Plain single-precision vectors. The components are contiguous and the
// objects hold nothing else, so arrays of them (or records embedding them)
// go to OpenGL as float arrays. Default construction leaves them unset on
// purpose: vertex arrays of thousands of records are allocated without cost.

#include <cmath>

class vec2 {
public:
    float x, y;

    vec2() {}
    vec2(float x, float y) : x(x), y(y) {}

    operator const float*() const { return &x; }
    operator float*() { return &x; }

    bool operator!=(const vec2& b) const { return !(x == b.x) || !(y == b.y); }
    vec2& operator*=(float f) { x *= f; y *= f; return *this; }

    float lengthSq() const { return x * x + y * y; }
    float length() const { return std::sqrt(lengthSq()); }

    static vec2 getRandomVector(float len);
};

class vec3 {
public:
    float x, y, z;

    vec3() {}
    vec3(float x, float y, float z) : x(x), y(y), z(z) {}

    operator const float*() const { return &x; }
    operator float*() { return &x; }

    vec3 operator+(const vec3& b) const { return vec3(x + b.x, y + b.y, z + b.z); }
    vec3 operator-(const vec3& b) const { return vec3(x - b.x, y - b.y, z - b.z); }
    vec3 operator-() const { return vec3(-x, -y, -z); }
    vec3 operator*(float f) const { return vec3(f * x, f * y, f * z); }
    // Dot product.
    float operator&(const vec3& b) const { return x * b.x + y * b.y + z * b.z; }
    // Cross product.
    vec3 operator^(const vec3& b) const
    {
        return vec3(y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x);
    }

    vec3& operator+=(const vec3& b) { x += b.x; y += b.y; z += b.z; return *this; }
    vec3& operator*=(float f) { x *= f; y *= f; z *= f; return *this; }
    vec3& operator/=(float f) { x /= f; y /= f; z /= f; return *this; }

    float lengthSq() const { return x * x + y * y + z * z; }
    float length() const { return std::sqrt(lengthSq()); }
    // No zero-length guard: a zero vector becomes not-a-number.
    vec3& normalize() { return *this /= length(); }

    vec3& clamp(float lo, float hi)
    {
        x = clampOne(x, lo, hi);
        y = clampOne(y, lo, hi);
        z = clampOne(z, lo, hi);
        return *this;
    }

    static vec3 getRandomVector(float len);

private:
    static float clampOne(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
};

class vec4 {
public:
    float x, y, z, w;

    vec4() {}
    vec4(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}
    vec4(const vec3& v, float w) : x(v.x), y(v.y), z(v.z), w(w) {}

    operator const float*() const { return &x; }
    operator float*() { return &x; }

    vec4 operator-(const vec4& b) const { return vec4(x - b.x, y - b.y, z - b.z, w - b.w); }
};

static_assert(sizeof(vec2) == 2 * sizeof(float), "vec2 must be two packed floats");
static_assert(sizeof(vec3) == 3 * sizeof(float), "vec3 must be three packed floats");
static_assert(sizeof(vec4) == 4 * sizeof(float), "vec4 must be four packed floats");
