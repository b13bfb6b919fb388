// The engine's math: vectors, quaternions and 4×4 matrices on glm, plus colours, rectangles, bounds,
// planes, rays and the usual scalar helpers.
//
// Conventions: the world is left-handed (x right, y up, z forward); a rotation's forward is the rotation
// applied to (0, 0, 1). Euler angles are degrees, applied as a rotation about z, then x, then y
// (q = Ry · Rx · Rz), and read back in [0, 360). Matrices multiply column vectors. Camera space looks
// along its −z axis; projection matrices map depth to −w at the near plane and +w at the far plane.
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace engine {

using Vector2 = glm::vec2;
using Vector3 = glm::vec3;
using Vector4 = glm::vec4;
using Vector2Int = glm::ivec2;
using Vector3Int = glm::ivec3;
using Quaternion = glm::quat;
using Matrix4x4 = glm::mat4;

namespace Mathf {

inline constexpr float PI = 3.14159265358979323846f;
inline constexpr float Deg2Rad = PI / 180.0f;
inline constexpr float Rad2Deg = 180.0f / PI;
inline constexpr float Epsilon = std::numeric_limits<float>::denorm_min();
inline constexpr float Infinity = std::numeric_limits<float>::infinity();

inline float Clamp(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}
inline int Clamp(int v, int lo, int hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}
inline float Clamp01(float v) {
    return Clamp(v, 0.0f, 1.0f);
}
inline float Lerp(float a, float b, float t) {
    return a + (b - a) * Clamp01(t);
}
inline float LerpUnclamped(float a, float b, float t) {
    return a + (b - a) * t;
}
// The t for which Lerp(a, b, t) == v, clamped to [0, 1]; 0 when a == b.
inline float InverseLerp(float a, float b, float v) {
    return a != b ? Clamp01((v - a) / (b - a)) : 0.0f;
}
inline float Sign(float v) {
    return v >= 0.0f ? 1.0f : -1.0f;
}
inline float MoveTowards(float current, float target, float maxDelta) {
    if (std::fabs(target - current) <= maxDelta) {
        return target;
    }
    return current + Sign(target - current) * maxDelta;
}
// Equal within a tolerance scaled by the magnitudes, or within a small absolute tolerance.
inline bool Approximately(float a, float b) {
    return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), 8.0f * 1.1920929e-7f);
}
// t wrapped into [0, length).
inline float Repeat(float t, float length) {
    return Clamp(t - std::floor(t / length) * length, 0.0f, length);
}
inline float PingPong(float t, float length) {
    t = Repeat(t, length * 2.0f);
    return length - std::fabs(t - length);
}
// The shortest difference between two angles in degrees, in [-180, 180].
inline float DeltaAngle(float current, float target) {
    float delta = Repeat(target - current, 360.0f);
    if (delta > 180.0f) {
        delta -= 360.0f;
    }
    return delta;
}
inline float LerpAngle(float a, float b, float t) {
    return a + DeltaAngle(a, b) * Clamp01(t);
}
inline float SmoothStep(float from, float to, float t) {
    t = Clamp01(t);
    t = -2.0f * t * t * t + 3.0f * t * t;
    return to * t + from * (1.0f - t);
}
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed,
                 float deltaTime);
inline int RoundToInt(float v) {
    return static_cast<int>(std::nearbyint(v));
}
inline int FloorToInt(float v) {
    return static_cast<int>(std::floor(v));
}
inline int CeilToInt(float v) {
    return static_cast<int>(std::ceil(v));
}
inline bool IsPowerOfTwo(int v) {
    return v > 0 && (v & (v - 1)) == 0;
}
int NextPowerOfTwo(int v);
int ClosestPowerOfTwo(int v);

}  // namespace Mathf

namespace Vec {

inline constexpr Vector3 Zero{0, 0, 0};
inline constexpr Vector3 One{1, 1, 1};
inline constexpr Vector3 Forward{0, 0, 1};
inline constexpr Vector3 Back{0, 0, -1};
inline constexpr Vector3 Up{0, 1, 0};
inline constexpr Vector3 Down{0, -1, 0};
inline constexpr Vector3 Right{1, 0, 0};
inline constexpr Vector3 Left{-1, 0, 0};

// Normalised, or zero for a vector too short to normalise.
inline Vector3 Normalize(const Vector3& v) {
    float len = glm::length(v);
    return len > 1e-5f ? v / len : Vector3(0.0f);
}
inline Vector2 Normalize(const Vector2& v) {
    float len = glm::length(v);
    return len > 1e-5f ? v / len : Vector2(0.0f);
}
inline float SqrMagnitude(const Vector3& v) {
    return glm::dot(v, v);
}
inline float Distance(const Vector3& a, const Vector3& b) {
    return glm::length(a - b);
}
inline Vector3 Lerp(const Vector3& a, const Vector3& b, float t) {
    return a + (b - a) * Mathf::Clamp01(t);
}
inline Vector3 LerpUnclamped(const Vector3& a, const Vector3& b, float t) {
    return a + (b - a) * t;
}
Vector3 MoveTowards(const Vector3& current, const Vector3& target, float maxDistanceDelta);
inline Vector3 Project(const Vector3& v, const Vector3& onNormal) {
    float sq = glm::dot(onNormal, onNormal);
    return sq < 1e-12f ? Vector3(0.0f) : onNormal * (glm::dot(v, onNormal) / sq);
}
inline Vector3 ProjectOnPlane(const Vector3& v, const Vector3& planeNormal) {
    return v - Project(v, planeNormal);
}
inline Vector3 Reflect(const Vector3& dir, const Vector3& normal) {
    return dir - 2.0f * glm::dot(dir, normal) * normal;
}
// The unsigned angle in degrees between two vectors (0 when either is zero).
float Angle(const Vector3& from, const Vector3& to);
// The angle in degrees from `from` to `to`, signed by the rotation's direction about `axis`.
float SignedAngle(const Vector3& from, const Vector3& to, const Vector3& axis);
Vector3 ClampMagnitude(const Vector3& v, float maxLength);
inline Vector3 Scale(const Vector3& a, const Vector3& b) {
    return a * b;
}

}  // namespace Vec

namespace Quat {

inline const Quaternion Identity{1.0f, 0.0f, 0.0f, 0.0f};

// The rotation of Euler angles in degrees: about z, then x, then y.
Quaternion Euler(const Vector3& degrees);
inline Quaternion Euler(float x, float y, float z) {
    return Euler(Vector3(x, y, z));
}
// The Euler angles in degrees of a rotation, each in [0, 360).
Vector3 EulerAngles(const Quaternion& q);
Quaternion AngleAxis(float degrees, const Vector3& axis);
// The rotation whose forward is `forward` and whose up is as close to `upwards` as possible.
Quaternion LookRotation(const Vector3& forward, const Vector3& upwards = Vec::Up);
Quaternion FromToRotation(const Vector3& from, const Vector3& to);
Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t);
Quaternion SlerpUnclamped(const Quaternion& a, const Quaternion& b, float t);
Quaternion Lerp(const Quaternion& a, const Quaternion& b, float t);
Quaternion RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegreesDelta);
// The angle in degrees between two rotations.
float Angle(const Quaternion& a, const Quaternion& b);
inline Quaternion Inverse(const Quaternion& q) {
    return glm::inverse(q);
}
inline Quaternion Normalize(const Quaternion& q) {
    return glm::normalize(q);
}
inline float Dot(const Quaternion& a, const Quaternion& b) {
    return glm::dot(a, b);
}
// True when both describe the same rotation (q and −q included), within a small tolerance.
bool SameRotation(const Quaternion& a, const Quaternion& b, float tolerance = 1e-4f);

}  // namespace Quat

namespace Matrix {

// Translation, then rotation, then scale applied to a column vector: T · R · S.
Matrix4x4 TRS(const Vector3& position, const Quaternion& rotation, const Vector3& scale);
// Perspective projection, vertical field of view in degrees; depth maps to −w at near, +w at far.
Matrix4x4 Perspective(float fovDegrees, float aspect, float zNear, float zFar);
Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);
// A world-to-camera matrix for a camera at `position` with `rotation`: rows right, up, −forward.
Matrix4x4 WorldToCamera(const Vector3& position, const Quaternion& rotation);
// The point transformed with the perspective divide.
Vector3 MultiplyPoint(const Matrix4x4& m, const Vector3& p);
// The point transformed by the 3×4 part (no divide).
Vector3 MultiplyPoint3x4(const Matrix4x4& m, const Vector3& p);
Vector3 MultiplyVector(const Matrix4x4& m, const Vector3& v);

}  // namespace Matrix

// A colour with float channels, nominally in [0, 1].
struct Color {
    float r = 0, g = 0, b = 0, a = 1;

    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}

    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Black() { return {0, 0, 0, 1}; }
    static constexpr Color Clear() { return {0, 0, 0, 0}; }
    static constexpr Color Red() { return {1, 0, 0, 1}; }
    static constexpr Color Green() { return {0, 1, 0, 1}; }
    static constexpr Color Blue() { return {0, 0, 1, 1}; }
    static constexpr Color Yellow() { return {1, 0.92156863f, 0.015686275f, 1}; }
    static constexpr Color Gray() { return {0.5f, 0.5f, 0.5f, 1}; }

    static Color Lerp(const Color& a, const Color& b, float t);
    static Color LerpUnclamped(const Color& a, const Color& b, float t);
    // From 8-bit channels.
    static Color FromBytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);
    // Parses "#RRGGBB" or "#RRGGBBAA" (the "#" optional); false on anything else.
    static bool TryParseHtml(const std::string& text, Color& out);
    // "RRGGBBAA", upper-case hexadecimal.
    std::string ToHtmlRGBA() const;
    // Channels as bytes, rounded and clamped.
    void ToBytes(uint8_t out[4]) const;

    float& operator[](int i) { return (&r)[i]; }
    float operator[](int i) const { return (&r)[i]; }
    Vector4 ToVector4() const { return {r, g, b, a}; }
    static Color FromVector4(const Vector4& v) { return {v.x, v.y, v.z, v.w}; }

    friend Color operator+(const Color& x, const Color& y) {
        return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a};
    }
    friend Color operator-(const Color& x, const Color& y) {
        return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a};
    }
    friend Color operator*(const Color& x, const Color& y) {
        return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a};
    }
    friend Color operator*(const Color& x, float s) { return {x.r * s, x.g * s, x.b * s, x.a * s}; }
    friend Color operator*(float s, const Color& x) { return x * s; }
    friend Color operator/(const Color& x, float s) { return {x.r / s, x.g / s, x.b / s, x.a / s}; }
    friend bool operator==(const Color& x, const Color& y) {
        return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
    }
};

// An axis-aligned rectangle: position of its minimum corner, and size.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;

    constexpr Rect() = default;
    constexpr Rect(float x_, float y_, float w_, float h_) : x(x_), y(y_), width(w_), height(h_) {}
    static Rect MinMax(float xmin, float ymin, float xmax, float ymax) {
        return {xmin, ymin, xmax - xmin, ymax - ymin};
    }

    float xMin() const { return std::min(x, x + width); }
    float yMin() const { return std::min(y, y + height); }
    float xMax() const { return std::max(x, x + width); }
    float yMax() const { return std::max(y, y + height); }
    Vector2 Position() const { return {x, y}; }
    Vector2 Size() const { return {width, height}; }
    Vector2 Center() const { return {x + width / 2, y + height / 2}; }
    Vector2 Min() const { return {xMin(), yMin()}; }
    Vector2 Max() const { return {xMax(), yMax()}; }
    // Minimum edges inclusive, maximum edges exclusive.
    bool Contains(const Vector2& p) const {
        return p.x >= xMin() && p.x < xMax() && p.y >= yMin() && p.y < yMax();
    }
    bool Overlaps(const Rect& o) const {
        return o.xMax() > xMin() && o.xMin() < xMax() && o.yMax() > yMin() && o.yMin() < yMax();
    }
    friend bool operator==(const Rect& a, const Rect& b) {
        return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
    }
};

// An axis-aligned box: centre and half-size.
struct Bounds {
    Vector3 center{0.0f};
    Vector3 extents{0.0f};

    Bounds() = default;
    Bounds(const Vector3& c, const Vector3& size) : center(c), extents(size * 0.5f) {}
    static Bounds FromMinMax(const Vector3& min, const Vector3& max) {
        return Bounds((min + max) * 0.5f, max - min);
    }

    Vector3 Size() const { return extents * 2.0f; }
    Vector3 Min() const { return center - extents; }
    Vector3 Max() const { return center + extents; }
    void SetMinMax(const Vector3& min, const Vector3& max) {
        center = (min + max) * 0.5f;
        extents = (max - min) * 0.5f;
    }
    void Encapsulate(const Vector3& p) { SetMinMax(glm::min(Min(), p), glm::max(Max(), p)); }
    void Encapsulate(const Bounds& b) {
        Encapsulate(b.Min());
        Encapsulate(b.Max());
    }
    void Expand(float amount) { extents += Vector3(amount * 0.5f); }
    bool Contains(const Vector3& p) const {
        Vector3 mn = Min(), mx = Max();
        return p.x >= mn.x && p.x <= mx.x && p.y >= mn.y && p.y <= mx.y && p.z >= mn.z && p.z <= mx.z;
    }
    bool Intersects(const Bounds& b) const {
        Vector3 mn = Min(), mx = Max(), bmn = b.Min(), bmx = b.Max();
        return mn.x <= bmx.x && mx.x >= bmn.x && mn.y <= bmx.y && mx.y >= bmn.y && mn.z <= bmx.z &&
               mx.z >= bmn.z;
    }
    Vector3 ClosestPoint(const Vector3& p) const { return glm::clamp(p, Min(), Max()); }
    float SqrDistance(const Vector3& p) const { return Vec::SqrMagnitude(ClosestPoint(p) - p); }
    // The box around this box transformed by `m`.
    Bounds Transformed(const Matrix4x4& m) const;
};

struct Ray {
    Vector3 origin{0.0f};
    Vector3 direction{0.0f, 0.0f, 1.0f};

    Ray() = default;
    Ray(const Vector3& o, const Vector3& d) : origin(o), direction(Vec::Normalize(d)) {}
    Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

// A plane: points p with dot(normal, p) + distance == 0.
struct Plane {
    Vector3 normal{0.0f, 1.0f, 0.0f};
    float distance = 0.0f;

    Plane() = default;
    Plane(const Vector3& n, float d) : normal(Vec::Normalize(n)), distance(d) {}
    Plane(const Vector3& n, const Vector3& point)
        : normal(Vec::Normalize(n)), distance(-glm::dot(normal, point)) {}
    Plane(const Vector3& a, const Vector3& b, const Vector3& c) : Plane(glm::cross(b - a, c - a), a) {}

    float GetDistanceToPoint(const Vector3& p) const { return glm::dot(normal, p) + distance; }
    bool GetSide(const Vector3& p) const { return GetDistanceToPoint(p) > 0.0f; }
    Vector3 ClosestPointOnPlane(const Vector3& p) const { return p - normal * GetDistanceToPoint(p); }
    // The distance along the ray to the plane; false when parallel or behind the origin.
    bool Raycast(const Ray& ray, float& enter) const;
};

}  // namespace engine
