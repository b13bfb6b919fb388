// The engine's math helpers that are not one-liners.
#include "engine/core/Math.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

#include <cstdio>

namespace engine {

namespace Mathf {

float SmoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed,
                 float deltaTime) {
    // A critically damped spring, integrated with the usual rational approximation of exp(-x).
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * deltaTime;
    float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float originalTo = target;
    float maxChange = maxSpeed * smoothTime;
    // Limits the distance the spring sees, and so its speed: with maxSpeed 10 and smoothTime 0.5
    // it is pulled by at most 5 units.
    change = Clamp(change, -maxChange, maxChange);
    // The target moves along with the limited change so that the spring equations stay consistent;
    // originalTo keeps the real one for the overshoot test.
    target = current - change;
    float temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * exp;
    float output = target + (change + temp) * exp;
    // True when the step reached or passed the real target, from either side: going from 0 to 10,
    // an output of 10.2 makes both comparisons true and is pulled back to 10.
    if ((originalTo - current > 0.0f) == (output > originalTo)) {
        output = originalTo;
        velocity = (output - originalTo) / deltaTime;
    }
    return output;
}

int NextPowerOfTwo(int v) {
    if (v <= 1) {
        return 1;
    }
    int p = 1;
    // Stops at 2^30, the largest power of two an int holds, since one more shift would overflow. 5
    // gives 8, 8 stays 8, and anything above 2^30 gives 2^30.
    while (p < v && p < (1 << 30)) {
        p <<= 1;
    }
    return p;
}

int ClosestPowerOfTwo(int v) {
    if (v <= 1) {
        return 1;
    }
    int hi = NextPowerOfTwo(v);
    int lo = hi >> 1;
    // A tie goes to the larger power: 5 gives 4, but 6 lies midway between 4 and 8 and gives 8.
    return (v - lo) < (hi - v) ? lo : hi;
}

}  // namespace Mathf

namespace Vec {

Vector3 MoveTowards(const Vector3& current, const Vector3& target, float maxDistanceDelta) {
    Vector3 d = target - current;
    float dist = glm::length(d);
    // Returning the target itself avoids overshooting, and the tiny-distance test keeps the
    // division below away from zero.
    if (dist <= maxDistanceDelta || dist < 1e-12f) {
        return target;
    }
    return current + d / dist * maxDistanceDelta;
}

float Angle(const Vector3& from, const Vector3& to) {
    float denom = std::sqrt(SqrMagnitude(from) * SqrMagnitude(to));
    if (denom < 1e-15f) {
        return 0.0f;
    }
    // Rounding can push the cosine of parallel vectors just past 1, where acos would give NaN.
    float dot = Mathf::Clamp(glm::dot(from, to) / denom, -1.0f, 1.0f);
    return std::acos(dot) * Mathf::Rad2Deg;
}

float SignedAngle(const Vector3& from, const Vector3& to, const Vector3& axis) {
    float unsignedAngle = Angle(from, to);
    // Sign counts 0 as positive, so the result is never zeroed when the cross product is zero or
    // perpendicular to the axis. From x to y about z gives +90, about -z gives -90.
    float sign = Mathf::Sign(glm::dot(axis, glm::cross(from, to)));
    return unsignedAngle * sign;
}

Vector3 ClampMagnitude(const Vector3& v, float maxLength) {
    float sq = SqrMagnitude(v);
    if (sq > maxLength * maxLength) {
        return v / std::sqrt(sq) * maxLength;
    }
    return v;
}

}  // namespace Vec

namespace Quat {

Quaternion Euler(const Vector3& degrees) {
    Vector3 r = degrees * Mathf::Deg2Rad;
    Quaternion qx = glm::angleAxis(r.x, Vector3(1, 0, 0));
    Quaternion qy = glm::angleAxis(r.y, Vector3(0, 1, 0));
    Quaternion qz = glm::angleAxis(r.z, Vector3(0, 0, 1));
    // The rightmost factor acts first on a vector, hence z, then x, then y; EulerAngles relies on
    // this order to read the angles back.
    return qy * qx * qz;
}

namespace {

float WrapDegrees(float deg) {
    // fmod keeps the sign of its input: -30 stays -30 and becomes 330 below, and 750 becomes 30.
    float w = std::fmod(deg, 360.0f);
    if (w < 0.0f) {
        w += 360.0f;
    }
    // fmod of a value just below 0 can round up to exactly 360.
    if (w >= 360.0f) {
        w -= 360.0f;
    }
    return w;
}

}  // namespace

Vector3 EulerAngles(const Quaternion& qIn) {
    // R = Ry · Rx · Rz; with R[row][col]: R[1][2] = −sin x, R[0][2] = sin y cos x, R[2][2] = cos y cos x,
    // R[1][0] = cos x sin z, R[1][1] = cos x cos z. glm matrices are indexed [column][row].
    glm::mat3 m = glm::mat3_cast(glm::normalize(qIn));
    auto R = [&](int row, int col) { return m[col][row]; };
    // Rounding may leave the sine slightly outside [-1, 1], where asin would give NaN.
    float sx = Mathf::Clamp(-R(1, 2), -1.0f, 1.0f);
    float x = std::asin(sx);
    float y, z;
    // Within about 0.03 degrees of x = ±90, cos x is so small that both atan2 calls would work on
    // little but rounding noise.
    if (std::fabs(sx) < 0.9999999f) {
        y = std::atan2(R(0, 2), R(2, 2));
        z = std::atan2(R(1, 0), R(1, 1));
    } else {
        // Gimbal lock: only y ± z is defined; put it all into y.
        z = 0.0f;
        // With z taken as 0 the first column of R is (cos y, 0, -sin y), which does not depend on
        // x.
        y = std::atan2(-R(2, 0), R(0, 0));
    }
    return {WrapDegrees(x * Mathf::Rad2Deg), WrapDegrees(y * Mathf::Rad2Deg),
            WrapDegrees(z * Mathf::Rad2Deg)};
}

Quaternion AngleAxis(float degrees, const Vector3& axis) {
    Vector3 n = Vec::Normalize(axis);
    // Vec::Normalize answers zero for an axis too short to have a direction, and that becomes no
    // rotation.
    if (n == Vector3(0.0f)) {
        return Identity;
    }
    return glm::angleAxis(degrees * Mathf::Deg2Rad, n);
}

Quaternion LookRotation(const Vector3& forward, const Vector3& upwards) {
    Vector3 f = Vec::Normalize(forward);
    if (f == Vector3(0.0f)) {
        return Identity;
    }
    // Up × forward gives right in these axes: (0, 1, 0) × (0, 0, 1) = (1, 0, 0).
    Vector3 r = glm::cross(upwards, f);
    if (Vec::SqrMagnitude(r) < 1e-12f) {
        // Forward parallel to up: any right vector perpendicular to forward will do.
        r = glm::cross(std::fabs(f.x) < 0.9f ? Vector3(1, 0, 0) : Vector3(0, 0, 1), f);
        // The helper axis is chosen so as not to be parallel to forward. Looking straight up, the
        // first product is (0, 0, 1) and this one (1, 0, 0), so right stays the x axis.
        r = glm::cross(f, r);
    }
    r = Vec::Normalize(r);
    // Up is rebuilt from the other two axes, because `upwards` need not be perpendicular to
    // forward and the matrix must be a pure rotation.
    Vector3 u = glm::cross(f, r);
    glm::mat3 m(r, u, f);  // columns: the rotation maps x→r, y→u, z→f
    return glm::normalize(glm::quat_cast(m));
}

Quaternion FromToRotation(const Vector3& from, const Vector3& to) {
    Vector3 a = Vec::Normalize(from);
    Vector3 b = Vec::Normalize(to);
    if (a == Vector3(0.0f) || b == Vector3(0.0f)) {
        return Identity;
    }
    float d = glm::dot(a, b);
    // For opposite vectors the cross product vanishes and gives no axis, so a half turn about any
    // perpendicular is used. Crossing with x fails when `a` lies along x, and y takes its place.
    if (d < -0.999999f) {
        Vector3 axis = glm::cross(Vector3(1, 0, 0), a);
        if (Vec::SqrMagnitude(axis) < 1e-6f) {
            axis = glm::cross(Vector3(0, 1, 0), a);
        }
        return glm::angleAxis(Mathf::PI, Vec::Normalize(axis));
    }
    return glm::rotation(a, b);
}

Quaternion SlerpUnclamped(const Quaternion& a, const Quaternion& b, float t) {
    // Here t is not clamped, so values outside 0 to 1 carry the rotation on past either end.
    return glm::normalize(glm::slerp(a, b, t));
}

Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t) {
    return SlerpUnclamped(a, b, Mathf::Clamp01(t));
}

Quaternion Lerp(const Quaternion& a, const Quaternion& b, float t) {
    t = Mathf::Clamp01(t);
    // q and -q are the same rotation; flipping the sign when the dot product is negative makes the
    // blend take the shorter way. The blended quaternion is shorter than unit length, hence the
    // normalising below.
    Quaternion bb = glm::dot(a, b) < 0.0f ? -b : b;
    return glm::normalize(Quaternion(a.w + (bb.w - a.w) * t, a.x + (bb.x - a.x) * t, a.y + (bb.y - a.y) * t,
                                     a.z + (bb.z - a.z) * t));
}

float Angle(const Quaternion& a, const Quaternion& b) {
    float d = std::min(std::fabs(glm::dot(glm::normalize(a), glm::normalize(b))), 1.0f);
    // Differences below about 0.16 degrees are reported as exactly 0, which RotateTowards tests
    // for before it divides by the angle.
    return d > 1.0f - 1e-6f ? 0.0f : std::acos(d) * 2.0f * Mathf::Rad2Deg;
}

Quaternion RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegreesDelta) {
    float angle = Angle(from, to);
    if (angle == 0.0f) {
        return to;
    }
    // The step becomes a fraction of the whole angle: 30 of 90 degrees gives t = 1/3. The cap at 1
    // stops it at `to`.
    return SlerpUnclamped(from, to, std::min(1.0f, maxDegreesDelta / angle));
}

bool SameRotation(const Quaternion& a, const Quaternion& b, float tolerance) {
    // The dot product is the cosine of half the angle between them, so the default tolerance of
    // 1e-4 accepts rotations up to about 1.6 degrees apart.
    return std::fabs(std::fabs(glm::dot(glm::normalize(a), glm::normalize(b))) - 1.0f) < tolerance;
}

}  // namespace Quat

namespace Matrix {

Matrix4x4 TRS(const Vector3& position, const Quaternion& rotation, const Vector3& scale) {
    glm::mat3 r = glm::mat3_cast(rotation);
    Matrix4x4 m(1.0f);
    for (int c = 0; c < 3; ++c) {
        for (int row = 0; row < 3; ++row) {
            // Scaling column c by scale[c] equals R · S without a second matrix product: a scale
            // of (2, 1, 1) doubles the first column only.
            m[c][row] = r[c][row] * scale[c];
        }
    }
    m[3] = Vector4(position, 1.0f);
    return m;
}

Matrix4x4 Perspective(float fovDegrees, float aspect, float zNear, float zFar) {
    return glm::perspective(fovDegrees * Mathf::Deg2Rad, aspect, zNear, zFar);
}

Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar) {
    return glm::ortho(left, right, bottom, top, zNear, zFar);
}

Matrix4x4 WorldToCamera(const Vector3& position, const Quaternion& rotation) {
    // Camera-to-world is TRS(position, rotation, (1, 1, −1)): the camera looks down its −z axis.
    Matrix4x4 cameraToWorld = TRS(position, rotation, Vector3(1, 1, -1));
    return glm::inverse(cameraToWorld);
}

Vector3 MultiplyPoint(const Matrix4x4& m, const Vector3& p) {
    Vector4 r = m * Vector4(p, 1.0f);
    // A w of 0 has no finite point to divide down to, so the undivided coordinates are returned.
    return r.w != 0.0f ? Vector3(r) / r.w : Vector3(r);
}

Vector3 MultiplyPoint3x4(const Matrix4x4& m, const Vector3& p) {
    return Vector3(m * Vector4(p, 1.0f));
}

Vector3 MultiplyVector(const Matrix4x4& m, const Vector3& v) {
    // The 3×3 part leaves the translation out, so a direction is rotated and scaled but not moved.
    return glm::mat3(m) * v;
}

}  // namespace Matrix

Color Color::Lerp(const Color& a, const Color& b, float t) {
    return LerpUnclamped(a, b, Mathf::Clamp01(t));
}

Color Color::LerpUnclamped(const Color& a, const Color& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Color Color::FromBytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
}

bool Color::TryParseHtml(const std::string& text, Color& out) {
    std::string s = text;
    if (!s.empty() && s[0] == '#') {
        s = s.substr(1);
    }
    if (s.size() != 6 && s.size() != 8) {
        return false;
    }
    // Alpha starts at 255, so six digits give an opaque colour.
    uint8_t bytes[4] = {0, 0, 0, 255};
    for (std::size_t i = 0; i < s.size(); i += 2) {
        int v = 0;
        for (int k = 0; k < 2; ++k) {
            char c = s[i + k];
            int d;
            if (c >= '0' && c <= '9') {
                d = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                d = c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                d = c - 'A' + 10;
            } else {
                return false;
            }
            // Each digit shifts the earlier one up by 16: "8F" gives 8 · 16 + 15 = 143.
            v = v * 16 + d;
        }
        bytes[i / 2] = static_cast<uint8_t>(v);
    }
    // Reached only when every digit was valid; on failure `out` keeps its old value.
    out = FromBytes(bytes[0], bytes[1], bytes[2], bytes[3]);
    return true;
}

void Color::ToBytes(uint8_t out[4]) const {
    for (int i = 0; i < 4; ++i) {
        // Rounding to nearest lets channels made by FromBytes come back as the same bytes; 0.5
        // gives 127.5 and so 128.
        out[i] = static_cast<uint8_t>(std::lround(Mathf::Clamp01((*this)[i]) * 255.0f));
    }
}

std::string Color::ToHtmlRGBA() const {
    uint8_t b[4];
    ToBytes(b);
    // Eight digits and the terminating zero.
    char buf[9];
    std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X", b[0], b[1], b[2], b[3]);
    return buf;
}

Bounds Bounds::Transformed(const Matrix4x4& m) const {
    // Arvo's method: the transformed centre plus the absolute matrix applied to the extents.
    Vector3 c = Matrix::MultiplyPoint3x4(m, center);
    Vector3 e(0.0f);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            // Absolute values add up the furthest reach of any corner along each axis. A quarter
            // turn about z takes extents (1, 2, 3) to (2, 1, 3); an eighth turn gives a box looser
            // than the rotated one.
            e[row] += std::fabs(m[col][row]) * extents[col];
        }
    }
    Bounds b;
    b.center = c;
    b.extents = e;
    return b;
}

bool Plane::Raycast(const Ray& ray, float& enter) const {
    float vdot = glm::dot(ray.direction, normal);
    // Putting origin + t · direction into the plane equation gives t = ndot / vdot. From height 5
    // straight down onto y = 0 that is -5 / -1 = 5.
    float ndot = -glm::dot(ray.origin, normal) - distance;
    if (std::fabs(vdot) < 1e-12f) {
        enter = 0.0f;
        return false;
    }
    enter = ndot / vdot;
    // A plane behind the origin leaves a negative `enter` with the false result, and an origin on
    // the plane counts as no hit.
    return enter > 0.0f;
}

}  // namespace engine
