/*
 * Turns axis-angle rotations into quaternions, multiplies and blends them, and converts them to
 * matrices. rotate and toMat3 assume unit length and do not check it, so a quaternion that has
 * drifted should pass through normalized first.
 */
#include "math/Quaternion.h"

#include <cmath>

quat quat::fromAxisAngle(const vec3& axis, float angle)
{
    const float length = axis.length();
    // Written as a negated test so that a NaN length also gives the identity.
    if (!(length > 0))
        return identity();
    // Dividing by the length here normalises the axis: (0, 0, 2) with angle pi gives s = 0.5 and
    // the quaternion (0, 0, 1, 0).
    const float s = std::sin(angle / 2) / length;
    return quat(axis.x * s, axis.y * s, axis.z * s, std::cos(angle / 2));
}

quat quat::operator*(const quat& b) const
{
    return quat(w * b.x + x * b.w + y * b.z - z * b.y, w * b.y - x * b.z + y * b.w + z * b.x,
                w * b.z + x * b.y - y * b.x + z * b.w, w * b.w - x * b.x - y * b.y - z * b.z);
}

float quat::length() const
{
    return std::sqrt(dot(*this));
}

quat quat::normalized() const
{
    const float l = length();
    if (!(l > 0) || !std::isfinite(l))
        return identity();
    return quat(x / l, y / l, z / l, w / l);
}

vec3 quat::rotate(const vec3& v) const
{
    // v + 2w (u x v) + 2 u x (u x v), u the vector part.
    const vec3 u(x, y, z);
    const vec3 t = (u ^ v) * 2.0f;
    return v + t * w + (u ^ t);
}

mat3 quat::toMat3() const
{
    // Row i of a mat3 is the GL matrix's column i: the image of axis i.
    mat3 r;
    r.m[0][0] = 1 - 2 * (y * y + z * z);
    r.m[0][1] = 2 * (x * y + z * w);
    r.m[0][2] = 2 * (x * z - y * w);
    r.m[1][0] = 2 * (x * y - z * w);
    r.m[1][1] = 1 - 2 * (x * x + z * z);
    r.m[1][2] = 2 * (y * z + x * w);
    r.m[2][0] = 2 * (x * z + y * w);
    r.m[2][1] = 2 * (y * z - x * w);
    r.m[2][2] = 1 - 2 * (x * x + y * y);
    return r;
}

quat slerp(const quat& a, const quat& b, float t)
{
    quat end = b;
    float cosine = a.dot(b);
    if (cosine < 0) {
        end = quat(-b.x, -b.y, -b.z, -b.w);
        cosine = -cosine;
    }
    // Linear weights, kept when the angle is so small that dividing by its sine would lose
    // precision. t is not clamped.
    float wa = 1 - t, wb = t;
    if (cosine < 0.9995f) {
        const float angle = std::acos(cosine);
        const float s = std::sin(angle);
        wa = std::sin((1 - t) * angle) / s;
        wb = std::sin(t * angle) / s;
    }
    return quat(wa * a.x + wb * end.x, wa * a.y + wb * end.y, wa * a.z + wb * end.z, wa * a.w + wb * end.w)
        .normalized();
}

mat4 composeTransform(const vec3& translation, const quat& rotation, const vec3& scale)
{
    mat3 r = rotation.toMat3();
    const float s[3] = { scale.x, scale.y, scale.z };
    // Row i is the image of axis i, so scaling whole rows applies the scale before the rotation;
    // scaling columns would apply it afterwards.
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            r.m[i][j] *= s[i];
    return mat4::fromMat3(r, translation);
}
