#pragma once

// Plain single-precision vectors. The components are contiguous and the
// objects hold nothing else, so arrays of them (or records embedding them)
// go to OpenGL as float arrays. Default construction leaves them unset on
// purpose: vertex arrays of thousands of records are allocated without cost.
//
// == and != compare the components (a not-a-number component counts as
// different). The conversion to a float pointer is there for GL calls; the
// pointer arithmetic and address comparisons it would otherwise allow
// (v + 1 pointing at y, a < b, vec3 == vec4) do not compile: write &v.x + 1
// where a pointer is meant.

#include <cmath>
#include <type_traits>

class vec2 {
public:
    float x, y;

    vec2() {}
    vec2(float px, float py) : x(px), y(py) {}

    operator const float*() const { return &x; }
    operator float*() { return &x; }

    bool operator==(const vec2& b) const { return x == b.x && y == b.y; }
    bool operator!=(const vec2& b) const { return !(*this == b); }
    vec2& operator*=(float f) { x *= f; y *= f; return *this; }

    float lengthSq() const { return x * x + y * y; }
    float length() const { return std::sqrt(lengthSq()); }

    static vec2 getRandomVector(float len);
};

class vec3 {
public:
    float x, y, z;

    vec3() {}
    vec3(float px, float py, float pz) : x(px), y(py), z(pz) {}

    operator const float*() const { return &x; }
    operator float*() { return &x; }

    bool operator==(const vec3& b) const { return x == b.x && y == b.y && z == b.z; }
    bool operator!=(const vec3& b) const { return !(*this == b); }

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
    vec4(float px, float py, float pz, float pw) : x(px), y(py), z(pz), w(pw) {}
    vec4(const vec3& v, float pw) : x(v.x), y(v.y), z(v.z), w(pw) {}

    operator const float*() const { return &x; }
    operator float*() { return &x; }

    bool operator==(const vec4& b) const { return x == b.x && y == b.y && z == b.z && w == b.w; }
    bool operator!=(const vec4& b) const { return !(*this == b); }

    vec4 operator-(const vec4& b) const { return vec4(x - b.x, y - b.y, z - b.z, w - b.w); }
};

static_assert(sizeof(vec2) == 2 * sizeof(float), "vec2 must be two packed floats");
static_assert(sizeof(vec3) == 3 * sizeof(float), "vec3 must be three packed floats");
static_assert(sizeof(vec4) == 4 * sizeof(float), "vec4 must be four packed floats");

// The math types that go to GL as float arrays through their conversion
// (mat3 and mat4 join in math/Matrix.h). For them the operators below stand
// in for the built-in pointer operators the conversion would reach, and are
// deleted: an offset added to or taken from one, the difference of two, and
// the comparison of two that have no comparison of their own (two of
// different types) are compile errors. Their own operators (vec3 - vec3,
// vec3 == vec3) are better matches and stay.
template <typename T>
struct isGlFloatArray : std::false_type {};
template <>
struct isGlFloatArray<vec2> : std::true_type {};
template <>
struct isGlFloatArray<vec3> : std::true_type {};
template <>
struct isGlFloatArray<vec4> : std::true_type {};

template <typename V, typename N>
using glFloatArrayOffset =
    std::enable_if_t<isGlFloatArray<V>::value && (std::is_arithmetic<N>::value || std::is_enum<N>::value)>;
template <typename V, typename W>
using glFloatArrayPair = std::enable_if_t<isGlFloatArray<V>::value && std::is_convertible<const W&, const float*>::value>;

template <typename V, typename N, typename = glFloatArrayOffset<V, N>>
void operator+(const V&, N) = delete;
template <typename V, typename N, typename = glFloatArrayOffset<V, N>>
void operator+(N, const V&) = delete;
template <typename V, typename N, typename = glFloatArrayOffset<V, N>>
void operator-(const V&, N) = delete;
template <typename V, typename W, typename = glFloatArrayPair<V, W>>
void operator-(const V&, const W&) = delete;
template <typename V, typename W, typename = glFloatArrayPair<V, W>>
bool operator==(const V&, const W&) = delete;
template <typename V, typename W, typename = glFloatArrayPair<V, W>>
bool operator!=(const V&, const W&) = delete;
template <typename V, typename W, typename = glFloatArrayPair<V, W>>
bool operator<(const V&, const W&) = delete;
template <typename V, typename W, typename = glFloatArrayPair<V, W>>
bool operator<=(const V&, const W&) = delete;
template <typename V, typename W, typename = glFloatArrayPair<V, W>>
bool operator>(const V&, const W&) = delete;
template <typename V, typename W, typename = glFloatArrayPair<V, W>>
bool operator>=(const V&, const W&) = delete;
