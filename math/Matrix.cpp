/*
 * Builds and combines the 3x3 and 4x4 float matrices behind rotations, object transforms and
 * camera projections. The two classes hold opposite layouts: a mat3 stores rows, and getHomMatrix
 * copies row i into column i of the GL matrix, while a mat4 stores those GL columns directly. A
 * mat3 product A * B therefore applies A first once it reaches GL, whereas a mat4 product applies
 * B first. The mat3 compound operators change the object and return it, and the plain ones work on
 * a copy through them. fromMat3 and upper3x3 are the crossings between the classes and copy
 * elements without transposing.
 */
#include "math/Matrix.h"

#include <cmath>

mat3::mat3(float a)
{
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            m[i][j] = i == j ? a : 0.0f;
}

// Since p, q and r fill columns here, they become the rows of the GL matrix getHomMatrix writes,
// so a transformed point's coordinates are its dot products with p, q and r.
mat3::mat3(const vec3& p, const vec3& q, const vec3& r)
{
    const vec3* columns[3] = { &p, &q, &r };
    for (int j = 0; j < 3; j++) {
        const float* c = *columns[j];
        for (int i = 0; i < 3; i++)
            m[i][j] = c[i];
    }
}

namespace {

// A NaN element compares unequal even to itself, so a matrix holding one is not equal to its own
// copy; 0 and -0 count as equal.
bool sameElements(const float* a, const float* b, int count)
{
    for (int i = 0; i < count; i++)
        if (!(a[i] == b[i]))
            return false;
    return true;
}

} // namespace

bool mat3::operator==(const mat3& b) const
{
    return sameElements(&m[0][0], &b.m[0][0], 9);
}

bool mat4::operator==(const mat4& b) const
{
    return sameElements(&m[0][0], &b.m[0][0], 16);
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

// The product is completed in a separate matrix before the assignment, so b may be this same
// matrix.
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

// Row by column. Seen through getHomMatrix, which transposes, the left factor acts on a point
// first, the reverse of mat4's product.
mat3 mat3::operator*(const mat3& b) const
{
    mat3 r;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            r.m[i][j] = m[i][0] * b.m[0][j] + m[i][1] * b.m[1][j] + m[i][2] * b.m[2][j];
    return r;
}

// Expansion along row 0; the sign is negative for a mirroring matrix, and diag(2, 4, 5) gives 20 *
// 2 = 40.
float mat3::det() const
{
    return (m[1][1] * m[2][2] - m[1][2] * m[2][1]) * m[0][0]
         - (m[2][2] * m[1][0] - m[1][2] * m[2][0]) * m[0][1]
         + (m[2][1] * m[1][0] - m[1][1] * m[2][0]) * m[0][2];
}

mat3& mat3::invert()
{
    const float d = det();
    // Each element below needs the old values, so they are read from this copy while m is
    // overwritten.
    const mat3 a = *this;
    // The transposed cofactors over the determinant: for diag(2, 4, 5) this first element is 4 * 5
    // / 40 = 0.5.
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
    // j starts above the diagonal so that each pair is swapped once; a full loop would swap it
    // twice and change nothing.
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
    // Row i lands in out[4 * i] onward, which GL reads as column i; all sixteen floats get
    // written, so the caller's array may start unset.
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++)
            out[4 * i + j] = m[i][j];
        out[4 * i + 3] = 0.0f;
    }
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

// Row 1 is the image of the y axis, (0, cos, sin): a quarter turn, in radians, takes +y to +z. The
// other two axis rotations follow the same right-handed rule, +z to +x for y and +x to +y for z.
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

// The axis-angle formula in the row layout. It is a pure rotation only for a unit axis; with (0,
// 0, 1) it reduces to rotateZ, row 0 being (cos, sin, 0).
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

// With the left factor acting first, a point is turned about z, then y, then x, whatever the order
// of the parameters.
mat3 mat3::rotateEuler(float ay, float ax, float az)
{
    return rotateZ(az) * rotateY(ay) * rotateX(ax);
}

// The determinant of a mirror is -1, so it reverses the winding of triangles drawn through it,
// which matters when faces are culled.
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

// The first index is the column, so element (row, c) sums m[k][row] * b.m[c][k] over k. The result
// is a separate matrix, which lets operator*= assign over an operand.
mat4 mat4::operator*(const mat4& b) const
{
    mat4 r;
    for (int c = 0; c < 4; c++)
        for (int row = 0; row < 4; row++) {
            float sum = 0;
            for (int k = 0; k < 4; k++)
                sum += m[k][row] * b.m[c][k];
            r.m[c][row] = sum;
        }
    return r;
}

vec4 mat4::operator*(const vec4& v) const
{
    const float* in = v;
    float out[4];
    for (int row = 0; row < 4; row++)
        out[row] = m[0][row] * in[0] + m[1][row] * in[1] + m[2][row] * in[2] + m[3][row] * in[3];
    return vec4(out[0], out[1], out[2], out[3]);
}

vec3 mat4::transformPoint(const vec3& p) const
{
    const vec4 q = *this * vec4(p, 1);
    // A w of 0 is a point at infinity with nothing to divide by, so its x, y and z come back as
    // they are. Otherwise (4, 6, 8) with w = 2 gives (2, 3, 4).
    if (q.w == 1 || q.w == 0)
        return vec3(q.x, q.y, q.z);
    return vec3(q.x / q.w, q.y / q.w, q.z / q.w);
}

vec3 mat4::transformDirection(const vec3& v) const
{
    const vec4 q = *this * vec4(v, 0);
    return vec3(q.x, q.y, q.z);
}

mat4 mat4::inverse() const
{
    // Cofactors in double precision: the transforms of real scenes mix
    // scales far apart, and single precision loses them.
    double a[16], inv[16];
    for (int i = 0; i < 16; i++)
        a[i] = (&m[0][0])[i];
    // inv collects the transposed cofactors, not yet divided by the determinant. The flat indices
    // suit column or row storage alike, because the inverse of a transpose is the transpose of the
    // inverse.
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14]
             + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14]
             - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13]
             + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13]
              - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14]
             - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14]
             + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13]
             - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13]
              + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14]
             + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14]
             - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13]
              + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13]
              - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10]
             - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10]
             + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9]
              - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9]
              + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // The first four elements of a times the matching cofactors, reusing the work above instead of
    // expanding the determinant again.
    const double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    mat4 r;
    // Only a determinant of exactly zero takes the NaN branch; a tiny one still divides and can
    // give huge elements.
    for (int i = 0; i < 16; i++)
        (&r.m[0][0])[i] = det != 0 ? static_cast<float>(inv[i] / det) : NAN;
    return r;
}

mat4 mat4::transposed() const
{
    mat4 r;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            r.m[i][j] = m[j][i];
    return r;
}

mat3 mat4::upper3x3() const
{
    mat3 r;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            r.m[i][j] = m[i][j];
    return r;
}

mat4 mat4::identity()
{
    mat4 r;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            r.m[i][j] = i == j ? 1.0f : 0.0f;
    return r;
}

mat4 mat4::translate(const vec3& t)
{
    mat4 r = identity();
    r.m[3][0] = t.x;
    r.m[3][1] = t.y;
    r.m[3][2] = t.z;
    return r;
}

mat4 mat4::scale(const vec3& s)
{
    mat4 r = identity();
    r.m[0][0] = s.x;
    r.m[1][1] = s.y;
    r.m[2][2] = s.z;
    return r;
}

// r can start unset because getHomMatrix fills every element.
mat4 mat4::fromMat3(const mat3& a, const vec3& t)
{
    mat4 r;
    a.getHomMatrix(&r.m[0][0], t);
    return r;
}

// f is the cotangent of half the vertical angle, so a 90 degree view gives 1. The depth terms
// divide by zNear - zFar, so the two must differ, and aspect must not be 0.
mat4 mat4::perspective(float fovy, float aspect, float zNear, float zFar)
{
    const float f = 1.0f / std::tan(fovy / 2);
    mat4 r;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            r.m[i][j] = 0;
    r.m[0][0] = f / aspect;
    r.m[1][1] = f;
    r.m[2][2] = (zFar + zNear) / (zNear - zFar);
    // Makes the clip-space w equal to -z, so the later division shrinks distant points.
    r.m[2][3] = -1;
    // With zNear = 1 and zFar = 3 the two depth terms are -2 and -3: z = -1 gives -1 / 1 = -1, and
    // z = -3 gives 3 / 3 = 1.
    r.m[3][2] = 2 * zFar * zNear / (zNear - zFar);
    return r;
}

// Each axis is scaled and shifted onto -1..1, so no pair of bounds may be equal. With left = 0 and
// right = 800 the scale is 0.0025 and the shift -1, taking 800 to 1.
mat4 mat4::orthographic(float left, float right, float bottom, float top, float zNear, float zFar)
{
    mat4 r = identity();
    r.m[0][0] = 2 / (right - left);
    r.m[1][1] = 2 / (top - bottom);
    r.m[2][2] = -2 / (zFar - zNear);
    r.m[3][0] = -(right + left) / (right - left);
    r.m[3][1] = -(top + bottom) / (top - bottom);
    r.m[3][2] = -(zFar + zNear) / (zFar - zNear);
    return r;
}

mat4 mat4::lookAt(const vec3& eye, const vec3& target, const vec3& up)
{
    vec3 f = target - eye;
    f.normalize();
    // up need be neither unit length nor perpendicular to the view, but if it is parallel to f, or
    // eye equals target, a zero vector is normalised and the matrix fills with NaNs.
    vec3 s = f ^ up;
    s.normalize();
    // Already unit length, as s and f are perpendicular unit vectors.
    const vec3 u = s ^ f;
    mat4 r = identity();
    for (int i = 0; i < 3; i++) {
        // s, u and -f become the rows of the rotation, so a point's view coordinates are its dot
        // products with them.
        r.m[i][0] = s[i];
        r.m[i][1] = u[i];
        r.m[i][2] = -f[i];
    }
    // The rotated eye, negated, so that eye itself maps to the origin; the third term is positive
    // because its row is -f.
    r.m[3][0] = -(s & eye);
    r.m[3][1] = -(u & eye);
    r.m[3][2] = f & eye;
    return r;
}
