// What scripts see of the engine core: scene objects, components, transforms, the math value types with
// their operators (vectors, quaternions, colours, rectangles, matrices, boxes, rays), asynchronous
// operations, time, the application, the screen, persisted settings, layers and the log. Script
// names follow one rule: properties in lower camel case (`position`, `localScale`, `activeSelf`), methods
// and static functions in PascalCase as in C++ (`SetActive`, `GetComponent`). docs/script-api/core.md
// lists every member.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include <glm/gtc/matrix_access.hpp>

#include "engine/core/Application.h"
#include "engine/core/AsyncOperation.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Debug.h"
#include "engine/core/LayerMask.h"
#include "engine/core/Math.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/TypeRegistry.h"
#include "engine/script/Binder.h"

namespace engine::script::bindings {
namespace {

// Pushes the arguments converted to strings and joined by spaces, as print does.
void PushJoinedArguments(lua_State* L) {
    const int n = lua_gettop(L);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (int i = 1; i <= n; ++i) {
        if (i > 1) {
            luaL_addchar(&b, ' ');
        }
        luaL_tolstring(L, i, nullptr);
        luaL_addvalue(&b);
    }
    luaL_pushresult(&b);
}

// Debug.Log and its siblings take any values, like print.
template <void (*Write)(std::string_view)>
int LogArguments(lua_State* L) {
    PushJoinedArguments(L);
    std::size_t len = 0;
    const char* text = lua_tolstring(L, -1, &len);
    bool failed = false;
    try {
        Write(std::string_view(text, len));
    } catch (...) {
        failed = true;
    }
    if (failed) {
        return luaL_error(L, "Debug: the log could not be written");
    }
    return 0;
}

// LayerMask.GetMask("UI", "Default", ...): the bits of the named layers.
int GetMask(lua_State* L) {
    uint32_t mask = 0;
    for (int i = 1; i <= lua_gettop(L); ++i) {
        const char* name = luaL_checkstring(L, i);
        mask |= LayerMask::Bit(LayerMask::NameToLayer(name));
    }
    lua_pushinteger(L, static_cast<lua_Integer>(mask));
    return 1;
}

template <class V>
std::string Format(const V& v) {
    char buf[96];
    if constexpr (std::is_same_v<V, Vector2>) {
        std::snprintf(buf, sizeof buf, "(%.2f, %.2f)", v.x, v.y);
    } else if constexpr (std::is_same_v<V, Vector3>) {
        std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f)", v.x, v.y, v.z);
    } else {
        std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f, %.2f)", v.x, v.y, v.z, v.w);
    }
    return buf;
}

// The components of `object` whose registered type is `typeName` or derives from it.
std::vector<std::shared_ptr<Component>> ComponentsNamed(const SceneObject& object,
                                                        std::string_view typeName) {
    std::vector<std::shared_ptr<Component>> out;
    const TypeInfo* wanted = TypeRegistry::Find(typeName);
    if (wanted == nullptr) {
        return out;
    }
    for (const auto& c : object.Components()) {
        if (IsNull(c)) {
            continue;
        }
        const TypeInfo* t = TypeRegistry::Of(*c);
        if (t != nullptr && t->IsSubclassOf(*wanted)) {
            out.push_back(c);
        }
    }
    return out;
}

// Matrix indices and column/row numbers run from 0 to 3.
int CheckedIndex(int i) {
    if (i < 0 || i > 3) {
        throw std::out_of_range("index " + std::to_string(i) + " is not between 0 and 3");
    }
    return i;
}

// Matrices, boxes and rays: what cameras, meshes and renderers hand to scripts.
void RegisterGeometry(LuaEnv& env) {
    auto matrix = Class<Matrix4x4>(env, "Matrix4x4");
    matrix
        .Factory([] { return Matrix4x4(0.0f); })
        // Four columns.
        .Factory([](const Vector4& c0, const Vector4& c1, const Vector4& c2, const Vector4& c3) {
            return Matrix4x4(c0, c1, c2, c3);
        })
        .StaticProperty("identity", [] { return Matrix4x4(1.0f); })
        .StaticProperty("zero", [] { return Matrix4x4(0.0f); })
        .Function("TRS", &Matrix::TRS)
        .Function("Perspective", &Matrix::Perspective)
        .Function("Ortho", &Matrix::Ortho)
        .Property("inverse", [](const Matrix4x4& m) { return glm::inverse(m); })
        .Property("transpose", [](const Matrix4x4& m) { return glm::transpose(m); })
        .Property("determinant", [](const Matrix4x4& m) { return glm::determinant(m); })
        .Method("GetColumn", [](const Matrix4x4& m, int c) { return m[CheckedIndex(c)]; })
        .Method("SetColumn", [](Matrix4x4& m, int c, const Vector4& v) { m[CheckedIndex(c)] = v; })
        .Method("GetRow", [](const Matrix4x4& m, int r) { return glm::row(m, CheckedIndex(r)); })
        .Method("SetRow", [](Matrix4x4& m, int r, const Vector4& v) { m = glm::row(m, CheckedIndex(r), v); })
        .Method("MultiplyPoint", &Matrix::MultiplyPoint)
        .Method("MultiplyPoint3x4", &Matrix::MultiplyPoint3x4)
        .Method("MultiplyVector", &Matrix::MultiplyVector)
        .Meta("__mul", [](const Matrix4x4& a, const Matrix4x4& b) { return a * b; })
        .Meta("__mul", [](const Matrix4x4& m, const Vector4& v) { return m * v; })
        .Meta("__eq", [](const Matrix4x4& a, const Matrix4x4& b) { return a == b; })
        .Meta("__tostring", [](const Matrix4x4& m) {
            std::string out;
            for (int r = 0; r < 4; ++r) {
                out += (r > 0 ? "\n" : "") + Format(glm::row(m, r));
            }
            return out;
        });
    // m<row><column>, as the elements are written in the mathematical notation (m03 is the x translation).
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            matrix.Property(
                "m" + std::to_string(r) + std::to_string(c), [r, c](const Matrix4x4& m) { return m[c][r]; },
                [r, c](Matrix4x4& m, float v) { m[c][r] = v; });
        }
    }

    Class<Bounds>(env, "Bounds")
        .Factory([] { return Bounds(); })
        .Factory([](const Vector3& center, const Vector3& size) { return Bounds(center, size); })
        .Field("center", &Bounds::center)
        .Field("extents", &Bounds::extents)
        .Property("size", &Bounds::Size, [](Bounds& b, const Vector3& size) { b.extents = size * 0.5f; })
        .Property("min", &Bounds::Min, [](Bounds& b, const Vector3& min) { b.SetMinMax(min, b.Max()); })
        .Property("max", &Bounds::Max, [](Bounds& b, const Vector3& max) { b.SetMinMax(b.Min(), max); })
        .Method("SetMinMax", &Bounds::SetMinMax)
        .Method("Encapsulate", [](Bounds& b, const Vector3& p) { b.Encapsulate(p); })
        .Method("Encapsulate", [](Bounds& b, const Bounds& other) { b.Encapsulate(other); })
        .Method("Expand", &Bounds::Expand)
        .Method("Contains", &Bounds::Contains)
        .Method("Intersects", &Bounds::Intersects)
        .Method("ClosestPoint", &Bounds::ClosestPoint)
        .Method("SqrDistance", &Bounds::SqrDistance)
        .Meta("__eq",
              [](const Bounds& a, const Bounds& b) { return a.center == b.center && a.extents == b.extents; })
        .Meta("__tostring", [](const Bounds& b) {
            return "Center: " + Format(b.center) + ", Extents: " + Format(b.extents);
        });

    Class<Ray>(env, "Ray")
        .Factory([](const Vector3& origin, const Vector3& direction) { return Ray(origin, direction); })
        .Field("origin", &Ray::origin)
        // Kept normalised, as the constructor does.
        .Property(
            "direction", [](const Ray& r) { return r.direction; },
            [](Ray& r, const Vector3& d) { r.direction = Vec::Normalize(d); })
        .Method("GetPoint", &Ray::GetPoint)
        .Meta("__tostring",
              [](const Ray& r) { return "Origin: " + Format(r.origin) + ", Dir: " + Format(r.direction); });
}

void RegisterMath(LuaEnv& env) {
    Class<Vector2>(env, "Vector2")
        .Factory([] { return Vector2(0.0f); })
        .Factory([](float x, float y) { return Vector2(x, y); })
        .Field("x", &Vector2::x)
        .Field("y", &Vector2::y)
        .Property("magnitude", [](const Vector2& v) { return glm::length(v); })
        .Property("sqrMagnitude", [](const Vector2& v) { return glm::dot(v, v); })
        .Property("normalized", [](const Vector2& v) { return Vec::Normalize(v); })
        .StaticProperty("zero", [] { return Vector2(0.0f); })
        .StaticProperty("one", [] { return Vector2(1.0f); })
        .StaticProperty("up", [] { return Vector2(0.0f, 1.0f); })
        .StaticProperty("right", [] { return Vector2(1.0f, 0.0f); })
        .Function("Dot", [](const Vector2& a, const Vector2& b) { return glm::dot(a, b); })
        .Function("Distance", [](const Vector2& a, const Vector2& b) { return glm::length(a - b); })
        .Function("Lerp",
                  [](const Vector2& a, const Vector2& b, float t) { return a + (b - a) * Mathf::Clamp01(t); })
        .Meta("__add", [](const Vector2& a, const Vector2& b) { return a + b; })
        .Meta("__sub", [](const Vector2& a, const Vector2& b) { return a - b; })
        .Meta("__mul", [](const Vector2& a, float s) { return a * s; })
        .Meta("__mul", [](float s, const Vector2& a) { return a * s; })
        .Meta("__div", [](const Vector2& a, float s) { return a / s; })
        .Meta("__unm", [](const Vector2& a) { return -a; })
        .Meta("__eq", [](const Vector2& a, const Vector2& b) { return a == b; })
        .Meta("__tostring", [](const Vector2& a) { return Format(a); });

    Class<Vector3>(env, "Vector3")
        .Factory([] { return Vector3(0.0f); })
        .Factory([](float x, float y) { return Vector3(x, y, 0.0f); })
        .Factory([](float x, float y, float z) { return Vector3(x, y, z); })
        .Field("x", &Vector3::x)
        .Field("y", &Vector3::y)
        .Field("z", &Vector3::z)
        .Property("magnitude", [](const Vector3& v) { return glm::length(v); })
        .Property("sqrMagnitude", [](const Vector3& v) { return Vec::SqrMagnitude(v); })
        .Property("normalized", [](const Vector3& v) { return Vec::Normalize(v); })
        .StaticProperty("zero", [] { return Vec::Zero; })
        .StaticProperty("one", [] { return Vec::One; })
        .StaticProperty("up", [] { return Vec::Up; })
        .StaticProperty("down", [] { return Vec::Down; })
        .StaticProperty("left", [] { return Vec::Left; })
        .StaticProperty("right", [] { return Vec::Right; })
        .StaticProperty("forward", [] { return Vec::Forward; })
        .StaticProperty("back", [] { return Vec::Back; })
        .Function("Dot", [](const Vector3& a, const Vector3& b) { return glm::dot(a, b); })
        .Function("Cross", [](const Vector3& a, const Vector3& b) { return glm::cross(a, b); })
        .Function("Distance", &Vec::Distance)
        .Function("Lerp", &Vec::Lerp)
        .Function("LerpUnclamped", &Vec::LerpUnclamped)
        .Function("MoveTowards", &Vec::MoveTowards)
        .Function("Angle", &Vec::Angle)
        .Function("SignedAngle", &Vec::SignedAngle)
        .Function("Project", &Vec::Project)
        .Function("ProjectOnPlane", &Vec::ProjectOnPlane)
        .Function("Reflect", &Vec::Reflect)
        .Function("Scale", &Vec::Scale)
        .Function("ClampMagnitude", &Vec::ClampMagnitude)
        .Function("Normalize", [](const Vector3& v) { return Vec::Normalize(v); })
        .Function("Min", [](const Vector3& a, const Vector3& b) { return glm::min(a, b); })
        .Function("Max", [](const Vector3& a, const Vector3& b) { return glm::max(a, b); })
        .Meta("__add", [](const Vector3& a, const Vector3& b) { return a + b; })
        .Meta("__sub", [](const Vector3& a, const Vector3& b) { return a - b; })
        .Meta("__mul", [](const Vector3& a, float s) { return a * s; })
        .Meta("__mul", [](float s, const Vector3& a) { return a * s; })
        .Meta("__div", [](const Vector3& a, float s) { return a / s; })
        .Meta("__unm", [](const Vector3& a) { return -a; })
        .Meta("__eq", [](const Vector3& a, const Vector3& b) { return a == b; })
        .Meta("__tostring", [](const Vector3& a) { return Format(a); });

    Class<Vector4>(env, "Vector4")
        .Factory([] { return Vector4(0.0f); })
        .Factory([](float x, float y, float z, float w) { return Vector4(x, y, z, w); })
        .Field("x", &Vector4::x)
        .Field("y", &Vector4::y)
        .Field("z", &Vector4::z)
        .Field("w", &Vector4::w)
        .Property("magnitude", [](const Vector4& v) { return glm::length(v); })
        .Function("Dot", [](const Vector4& a, const Vector4& b) { return glm::dot(a, b); })
        .Meta("__add", [](const Vector4& a, const Vector4& b) { return a + b; })
        .Meta("__sub", [](const Vector4& a, const Vector4& b) { return a - b; })
        .Meta("__mul", [](const Vector4& a, float s) { return a * s; })
        .Meta("__mul", [](float s, const Vector4& a) { return a * s; })
        .Meta("__div", [](const Vector4& a, float s) { return a / s; })
        .Meta("__unm", [](const Vector4& a) { return -a; })
        .Meta("__eq", [](const Vector4& a, const Vector4& b) { return a == b; })
        .Meta("__tostring", [](const Vector4& a) { return Format(a); });

    Class<Quaternion>(env, "Quaternion")
        .Factory([] { return Quat::Identity; })
        .Factory([](float x, float y, float z, float w) { return Quaternion(w, x, y, z); })
        .Field("x", &Quaternion::x)
        .Field("y", &Quaternion::y)
        .Field("z", &Quaternion::z)
        .Field("w", &Quaternion::w)
        .Property("eulerAngles", &Quat::EulerAngles,
                  [](Quaternion& q, const Vector3& degrees) { q = Quat::Euler(degrees); })
        .Property("normalized", [](const Quaternion& q) { return Quat::Normalize(q); })
        .StaticProperty("identity", [] { return Quat::Identity; })
        .Function("Euler", [](float x, float y, float z) { return Quat::Euler(x, y, z); })
        .Function("Euler", [](const Vector3& degrees) { return Quat::Euler(degrees); })
        .Function("AngleAxis", &Quat::AngleAxis)
        .Function("LookRotation", [](const Vector3& forward) { return Quat::LookRotation(forward); })
        .Function("LookRotation", &Quat::LookRotation)
        .Function("FromToRotation", &Quat::FromToRotation)
        .Function("Slerp", &Quat::Slerp)
        .Function("SlerpUnclamped", &Quat::SlerpUnclamped)
        .Function("Lerp", &Quat::Lerp)
        .Function("RotateTowards", &Quat::RotateTowards)
        .Function("Angle", &Quat::Angle)
        .Function("Inverse", &Quat::Inverse)
        .Function("Dot", &Quat::Dot)
        .Meta("__mul", [](const Quaternion& a, const Quaternion& b) { return a * b; })
        .Meta("__mul", [](const Quaternion& q, const Vector3& v) { return q * v; })
        .Meta("__eq", [](const Quaternion& a, const Quaternion& b) { return Quat::SameRotation(a, b); })
        .Meta("__tostring", [](const Quaternion& q) { return Format(glm::vec4(q.x, q.y, q.z, q.w)); });

    Class<Color>(env, "Color")
        .Factory([] { return Color(); })
        .Factory([](float r, float g, float b) { return Color(r, g, b); })
        .Factory([](float r, float g, float b, float a) { return Color(r, g, b, a); })
        .Field("r", &Color::r)
        .Field("g", &Color::g)
        .Field("b", &Color::b)
        .Field("a", &Color::a)
        .StaticProperty("white", &Color::White)
        .StaticProperty("black", &Color::Black)
        .StaticProperty("clear", &Color::Clear)
        .StaticProperty("red", &Color::Red)
        .StaticProperty("green", &Color::Green)
        .StaticProperty("blue", &Color::Blue)
        .StaticProperty("yellow", &Color::Yellow)
        .StaticProperty("gray", &Color::Gray)
        .Function("Lerp", &Color::Lerp)
        .Function("LerpUnclamped", &Color::LerpUnclamped)
        // ok, colour: false and nil for text that is not "#RRGGBB" or "#RRGGBBAA".
        .Function("TryParseHtml",
                  [](const std::string& text) {
                      Color c;
                      bool ok = Color::TryParseHtml(text, c);
                      return std::make_tuple(ok, ok ? std::optional<Color>(c) : std::nullopt);
                  })
        .Method("ToHtmlRGBA", &Color::ToHtmlRGBA)
        .Meta("__add", [](const Color& a, const Color& b) { return a + b; })
        .Meta("__sub", [](const Color& a, const Color& b) { return a - b; })
        .Meta("__mul", [](const Color& a, const Color& b) { return a * b; })
        .Meta("__mul", [](const Color& a, float s) { return a * s; })
        .Meta("__mul", [](float s, const Color& a) { return a * s; })
        .Meta("__div", [](const Color& a, float s) { return a / s; })
        .Meta("__eq", [](const Color& a, const Color& b) { return a == b; })
        .Meta("__tostring", [](const Color& c) { return "RGBA" + Format(glm::vec4(c.r, c.g, c.b, c.a)); });

    Class<Rect>(env, "Rect")
        .Factory([] { return Rect(); })
        .Factory([](float x, float y, float w, float h) { return Rect(x, y, w, h); })
        .Field("x", &Rect::x)
        .Field("y", &Rect::y)
        .Field("width", &Rect::width)
        .Field("height", &Rect::height)
        .Property("xMin", &Rect::xMin)
        .Property("yMin", &Rect::yMin)
        .Property("xMax", &Rect::xMax)
        .Property("yMax", &Rect::yMax)
        .Property("position", &Rect::Position)
        .Property("size", &Rect::Size)
        .Property("center", &Rect::Center)
        .Function("MinMaxRect", &Rect::MinMax)
        .Method("Contains", &Rect::Contains)
        .Method("Overlaps", &Rect::Overlaps)
        .Meta("__eq", [](const Rect& a, const Rect& b) { return a == b; })
        .Meta("__tostring", [](const Rect& r) { return Format(glm::vec4(r.x, r.y, r.width, r.height)); });

    RegisterGeometry(env);

    Namespace(env, "Mathf")
        .Constant("PI", Mathf::PI)
        .Constant("Deg2Rad", Mathf::Deg2Rad)
        .Constant("Rad2Deg", Mathf::Rad2Deg)
        .Constant("Epsilon", Mathf::Epsilon)
        .Constant("Infinity", Mathf::Infinity)
        .Function("Clamp", [](float v, float lo, float hi) { return Mathf::Clamp(v, lo, hi); })
        .Function("Clamp01", &Mathf::Clamp01)
        .Function("Lerp", &Mathf::Lerp)
        .Function("LerpUnclamped", &Mathf::LerpUnclamped)
        .Function("InverseLerp", &Mathf::InverseLerp)
        .Function("Sign", &Mathf::Sign)
        .Function("MoveTowards", &Mathf::MoveTowards)
        .Function("Approximately", &Mathf::Approximately)
        .Function("Repeat", &Mathf::Repeat)
        .Function("PingPong", &Mathf::PingPong)
        .Function("DeltaAngle", &Mathf::DeltaAngle)
        .Function("LerpAngle", &Mathf::LerpAngle)
        .Function("SmoothStep", &Mathf::SmoothStep)
        // value, velocity = Mathf.SmoothDamp(current, target, velocity, smoothTime, maxSpeed, deltaTime)
        .Function(
            "SmoothDamp",
            [](float current, float target, float velocity, float smoothTime, float maxSpeed, float dt) {
                float v = Mathf::SmoothDamp(current, target, velocity, smoothTime, maxSpeed, dt);
                return std::make_tuple(v, velocity);
            })
        .Function("RoundToInt", &Mathf::RoundToInt)
        .Function("FloorToInt", &Mathf::FloorToInt)
        .Function("CeilToInt", &Mathf::CeilToInt)
        .Function("IsPowerOfTwo", &Mathf::IsPowerOfTwo)
        .Function("NextPowerOfTwo", &Mathf::NextPowerOfTwo)
        .Function("ClosestPowerOfTwo", &Mathf::ClosestPowerOfTwo);
}

void RegisterObjects(LuaEnv& env) {
    Class<Object>(env, "Object")
        .Property("name", &Object::Name, &Object::SetName)
        .Method("GetInstanceID", &Object::GetInstanceID)
        // The bridge's null test: true for nil and for destroyed objects (a destroyed object is never
        // == nil in Lua).
        .RawFunction("IsNull",
                     [](lua_State* L) {
                         lua_pushboolean(L, IsNull(L, 1));
                         return 1;
                     })
        .Function("Destroy", [](Object* o) { Destroy(o); })
        .Function("Destroy", [](Object* o, double delaySeconds) { Destroy(o, delaySeconds); })
        .Function("DestroyImmediate", [](Object* o) { DestroyImmediate(o); })
        .Function("DontDestroyOnLoad", [](SceneObject* o) { DontDestroyOnLoad(o); })
        .Function("Instantiate", [](const SceneObject& original) { return Instantiate(original); })
        .Function("Instantiate", [](const SceneObject& original,
                                    Transform* parent) { return Instantiate(original, parent); })
        .Function("Instantiate",
                  [](const SceneObject& original, Transform* parent, bool worldPositionStays) {
                      return Instantiate(original, parent, worldPositionStays);
                  })
        .Function("Instantiate",
                  [](const SceneObject& original, const Vector3& position, const Quaternion& rotation) {
                      return Instantiate(original, position, rotation);
                  })
        .Function("Instantiate",
                  [](const SceneObject& original, const Vector3& position, const Quaternion& rotation,
                     Transform* parent) { return Instantiate(original, position, rotation, parent); })
        .Function("Instantiate", [](const Component& original) { return Instantiate<Component>(original); })
        .Function("Instantiate", [](const Component& original, Transform* parent) {
            return Instantiate<Component>(original, parent);
        });

    Class<SceneObject, Object>(env, "SceneObject")
        .Factory([] { return SceneObject::Create(); })
        .Factory([](std::string name) { return SceneObject::Create(std::move(name)); })
        .Function("Find", &SceneObject::Find)
        .Function("FindWithTag", &SceneObject::FindWithTag)
        .Function("FindAllWithTag", &SceneObject::FindAllWithTag)
        .Property("transform", &SceneObject::GetTransform)
        .Property("activeSelf", &SceneObject::ActiveSelf)
        .Property("activeInHierarchy", &SceneObject::ActiveInHierarchy)
        .Property("layer", &SceneObject::Layer, &SceneObject::SetLayer)
        .Property("tag", &SceneObject::Tag, &SceneObject::SetTag)
        .Method("SetActive", &SceneObject::SetActive)
        .Method("CompareTag", &SceneObject::CompareTag)
        .Method("AddComponent", [](SceneObject& o, std::string_view type) { return o.AddComponent(type); })
        .Method("GetComponent",
                [](const SceneObject& o, std::string_view type) { return o.GetComponent(type); })
        .Method("GetComponents", &ComponentsNamed);

    Class<Component, Object>(env, "Component")
        .Property("sceneObject", &Component::GetSceneObject)
        .Property("transform", &Component::GetTransform)
        .Method("GetComponent", [](const Component& c, std::string_view type) -> std::shared_ptr<Component> {
            SceneObject* o = c.GetSceneObject();
            return o != nullptr ? o->GetComponent(type) : nullptr;
        });

    Class<Behaviour, Component>(env, "Behaviour")
        .Property("enabled", &Behaviour::Enabled, &Behaviour::SetEnabled)
        .Property("isActiveAndEnabled", &Behaviour::IsActiveAndEnabled);

    Class<Transform, Component>(env, "Transform")
        .Property("position", &Transform::Position, &Transform::SetPosition)
        .Property("rotation", &Transform::Rotation, &Transform::SetRotation)
        .Property("eulerAngles", &Transform::EulerAngles, &Transform::SetEulerAngles)
        .Property("localPosition", &Transform::LocalPosition, &Transform::SetLocalPosition)
        .Property("localRotation", &Transform::LocalRotation, &Transform::SetLocalRotation)
        .Property("localEulerAngles", &Transform::LocalEulerAngles, &Transform::SetLocalEulerAngles)
        .Property("localScale", &Transform::LocalScale, &Transform::SetLocalScale)
        .Property("lossyScale", &Transform::LossyScale)
        .Property("forward", &Transform::Forward, &Transform::SetForward)
        .Property("right", &Transform::Right)
        .Property("up", &Transform::Up)
        .Property("parent", &Transform::Parent,
                  [](Transform& t, Transform* parent) { t.SetParent(parent, true); })
        .Property("root", &Transform::Root)
        .Property("childCount", &Transform::ChildCount)
        .Method("SetParent", [](Transform& t, Transform* parent) { t.SetParent(parent, true); })
        .Method("SetParent", &Transform::SetParent)
        .Method("GetChild", &Transform::GetChild)
        .Method("Find", &Transform::Find)
        .Method("IsChildOf", &Transform::IsChildOf)
        .Method("GetSiblingIndex", &Transform::GetSiblingIndex)
        .Method("SetSiblingIndex", &Transform::SetSiblingIndex)
        .Method("SetAsFirstSibling", &Transform::SetAsFirstSibling)
        .Method("SetAsLastSibling", &Transform::SetAsLastSibling)
        .Method("DetachChildren", &Transform::DetachChildren)
        .Method("Translate", [](Transform& t, const Vector3& v) { t.Translate(v); })
        .Method("Translate", &Transform::Translate)
        .Method("Rotate", [](Transform& t, const Vector3& euler) { t.Rotate(euler); })
        .Method("Rotate", &Transform::Rotate)
        .Method("RotateAround", &Transform::RotateAround)
        .Method("LookAt", [](Transform& t, const Vector3& target) { t.LookAt(target); })
        .Method("LookAt", [](Transform& t, const Transform& target) { t.LookAt(target.Position()); })
        .Method("LookAt", &Transform::LookAt)
        .Method("TransformPoint", &Transform::TransformPoint)
        .Method("InverseTransformPoint", &Transform::InverseTransformPoint)
        .Method("TransformDirection", &Transform::TransformDirection)
        .Method("InverseTransformDirection", &Transform::InverseTransformDirection)
        .Method("TransformVector", &Transform::TransformVector)
        .Method("InverseTransformVector", &Transform::InverseTransformVector)
        .Method("SetPositionAndRotation", &Transform::SetPositionAndRotation)
        .Method("SetLocalPositionAndRotation", &Transform::SetLocalPositionAndRotation);

    // Web requests, bundle loads and resource loads are operations; scripts poll them once per frame.
    Class<AsyncOperation>(env, "AsyncOperation")
        .Property("isDone", &AsyncOperation::IsDone)
        .Property("progress", &AsyncOperation::Progress)
        .Field("priority", &AsyncOperation::priority);
}

void RegisterServices(LuaEnv& env) {
    Namespace(env, "Time")
        .StaticProperty("deltaTime", &Time::DeltaTime)
        .StaticProperty("unscaledDeltaTime", &Time::UnscaledDeltaTime)
        .StaticProperty("time", &Time::GameTime)
        .StaticProperty("unscaledTime", &Time::UnscaledTime)
        .StaticProperty("realtimeSinceStartup", &Time::RealtimeSinceStartup)
        .StaticProperty("timeSinceLevelLoad", &Time::TimeSinceLevelLoad)
        .StaticProperty("frameCount", &Time::FrameCount)
        .StaticProperty("inFixedTimeStep", &Time::InFixedTimeStep)
        .StaticProperty("timeScale", &Time::TimeScale, &Time::SetTimeScale)
        .StaticProperty("fixedDeltaTime", &Time::FixedDeltaTime, &Time::SetFixedDeltaTime)
        .StaticProperty("maximumDeltaTime", &Time::MaximumDeltaTime, &Time::SetMaximumDeltaTime);

    auto platforms = Enum<RuntimePlatform>(env, "RuntimePlatform");
    for (auto p : {RuntimePlatform::WindowsEditor, RuntimePlatform::OSXEditor, RuntimePlatform::LinuxEditor,
                   RuntimePlatform::WindowsPlayer, RuntimePlatform::OSXPlayer, RuntimePlatform::LinuxPlayer,
                   RuntimePlatform::Android, RuntimePlatform::IPhonePlayer, RuntimePlatform::Other}) {
        platforms.Value(RuntimePlatformName(p), p);
    }
    Namespace(env, "Application")
        .StaticProperty("platform", &Application::Platform)
        .StaticProperty("isEditor", &Application::IsEditor)
        .StaticProperty("isMobilePlatform", &Application::IsMobilePlatform)
        .StaticProperty("isPlaying", &Application::IsPlaying)
        .StaticProperty("streamingAssetsPath", &Application::StreamingAssetsPath)
        .StaticProperty("persistentDataPath", &Application::PersistentDataPath)
        .StaticProperty("temporaryCachePath", &Application::TemporaryCachePath)
        .StaticProperty("version", &Application::Version)
        .StaticProperty("targetFrameRate", &Application::TargetFrameRate, &Application::SetTargetFrameRate)
        .Function("OpenURL", &Application::OpenURL)
        .Function("Quit", &Application::Quit);

    Namespace(env, "Screen")
        .StaticProperty("width", &Screen::Width)
        .StaticProperty("height", &Screen::Height)
        .StaticProperty("dpi", &Screen::Dpi)
        .StaticProperty("safeArea", &Screen::SafeArea)
        .StaticProperty("sleepTimeout", &Screen::SleepTimeout, &Screen::SetSleepTimeout)
        .Constant("NeverSleep", Screen::NeverSleep)
        .Constant("SystemSetting", Screen::SystemSetting)
        .Function("SetResolution", &Screen::SetResolution);

    // Scenes by name: those of the built-in resources and of loaded scene bundles ("Town" or
    // "Assets/Scenes/Town.kestrel").
    Namespace(env, "SceneManager")
        .Function("LoadScene", [](const std::string& name) { SceneManager::LoadScene(name); })
        .Function("LoadSceneAsync",
                  [](const std::string& name) { return SceneManager::LoadSceneAsync(name); })
        .Function("HasScene", [](const std::string& name) { return SceneManager::HasScene(name); })
        .StaticProperty("activeSceneName", [] { return SceneManager::ActiveScene().Name(); });

    Namespace(env, "PlayerPrefs")
        .Function("SetInt", &PlayerPrefs::SetInt)
        .Function("GetInt", [](const std::string& key) { return PlayerPrefs::GetInt(key); })
        .Function("GetInt", &PlayerPrefs::GetInt)
        .Function("SetFloat", &PlayerPrefs::SetFloat)
        .Function("GetFloat", [](const std::string& key) { return PlayerPrefs::GetFloat(key); })
        .Function("GetFloat", &PlayerPrefs::GetFloat)
        .Function("SetString", &PlayerPrefs::SetString)
        .Function("GetString", [](const std::string& key) { return PlayerPrefs::GetString(key); })
        .Function("GetString", &PlayerPrefs::GetString)
        .Function("HasKey", &PlayerPrefs::HasKey)
        .Function("DeleteKey", &PlayerPrefs::DeleteKey)
        .Function("DeleteAll", &PlayerPrefs::DeleteAll)
        .Function("Save", &PlayerPrefs::Save);

    Namespace(env, "Debug")
        .RawFunction("Log", &LogArguments<&Debug::Log>)
        .RawFunction("LogWarning", &LogArguments<&Debug::LogWarning>)
        .RawFunction("LogError", &LogArguments<&Debug::LogError>);

    Namespace(env, "LayerMask")
        .Function("NameToLayer", &LayerMask::NameToLayer)
        .Function("LayerToName", &LayerMask::LayerToName)
        .RawFunction("GetMask", &GetMask);
}

}  // namespace

void engine_core(LuaEnv& env) {
    RegisterMath(env);
    RegisterObjects(env);
    RegisterServices(env);
}

}  // namespace engine::script::bindings
