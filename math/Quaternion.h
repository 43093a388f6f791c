#pragma once

// Unit quaternions for rotations, stored x, y, z, w as glTF stores them
// (w the real part). Default construction leaves the components unset, like
// the vectors.

#include "math/Matrix.h"
#include "math/Vector.h"

class quat {
public:
    float x, y, z, w;

    quat() {}
    quat(float px, float py, float pz, float pw) : x(px), y(py), z(pz), w(pw) {}

    // Component by component: q and -q, the same rotation, differ.
    bool operator==(const quat& b) const { return x == b.x && y == b.y && z == b.z && w == b.w; }
    bool operator!=(const quat& b) const { return !(*this == b); }

    static quat identity() { return quat(0, 0, 0, 1); }
    // The axis is normalised; a zero axis gives the identity.
    static quat fromAxisAngle(const vec3& axis, float angle);

    // Rotation b first, then this one.
    quat operator*(const quat& b) const;
    float dot(const quat& b) const { return x * b.x + y * b.y + z * b.z + w * b.w; }
    float length() const;
    // The identity for a zero or non-finite quaternion.
    quat normalized() const;
    quat conjugate() const { return quat(-x, -y, -z, w); }

    vec3 rotate(const vec3& v) const;
    // The rotation as a mat3 in that class's order (getHomMatrix gives GL's
    // matrix for it).
    mat3 toMat3() const;
};

static_assert(sizeof(quat) == 4 * sizeof(float), "quat must be four packed floats");

// Spherical interpolation from a (t = 0) to b (t = 1) the shortest way
// round (b is negated when the two lie more than half a turn apart),
// normalised; nearly equal rotations are blended linearly.
quat slerp(const quat& a, const quat& b, float t);

// translation * rotation * scale, the order glTF composes a node's
// transform in.
mat4 composeTransform(const vec3& translation, const quat& rotation, const vec3& scale);
