// What scripts see of the engine core: scene objects, components, transforms, the math value types with
// their operators (vectors, quaternions, colours, rectangles, matrices, boxes, rays), asynchronous
// operations, time, the application, the screen, persisted settings, layers and the log. Script
// names follow one rule: properties in lower camel case (`position`, `localScale`, `activeSelf`), methods
// and static functions in PascalCase as in C++ (`SetActive`, `GetComponent`). The script API reference is
// generated from these registrations.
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
    // The count is taken before the buffer exists, because a luaL_Buffer may keep a value of its
    // own on the stack while it grows. With no arguments the result is an empty string.
    const int n = lua_gettop(L);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (int i = 1; i <= n; ++i) {
        if (i > 1) {
            luaL_addchar(&b, ' ');
        }
        // luaL_tolstring honours __tostring, so the text forms registered below decide how vectors
        // and colours read in the log. It pushes the text and luaL_addvalue pops it, which keeps
        // the stack balanced as the buffer requires. Debug.Log("pos", Vector3(1, 2, 3)) builds:
        // pos (1.00, 2.00, 3.00).
        luaL_tolstring(L, i, nullptr);
        luaL_addvalue(&b);
    }
    luaL_pushresult(&b);
}

// Debug.Log and its siblings take any values, like print.
template <void (*Write)(std::string_view)>
int LogArguments(lua_State* L) {
    // The log function is a template argument, so each instantiation is a plain lua_CFunction that
    // needs no upvalue. The joined text stays on the stack, which keeps it alive while the view
    // points into it.
    PushJoinedArguments(L);
    std::size_t len = 0;
    // The length is read too, since a Lua string may contain zero bytes.
    const char* text = lua_tolstring(L, -1, &len);
    // The failure is only noted inside the catch block. luaL_error does not return, and in a Lua
    // built as C it leaves by longjmp, which must not jump out of a handler whose exception is
    // still alive. Letting the C++ exception pass through Lua's C frames is no option either.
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
    // Without arguments the mask is 0, and a layer named twice changes nothing because the bits
    // are joined with OR. Layers 0 and 5 give 1, then 1 | 32 = 33.
    uint32_t mask = 0;
    for (int i = 1; i <= lua_gettop(L); ++i) {
        // Raises a Lua error for an argument that is neither a string nor a number. No C++ object
        // with a destructor is alive here, which matters when that error leaves by longjmp.
        const char* name = luaL_checkstring(L, i);
        mask |= LayerMask::Bit(LayerMask::NameToLayer(name));
    }
    // The mask is unsigned, so with a 64-bit lua_Integer layer 31 arrives as 2147483648 and not as
    // a negative number.
    lua_pushinteger(L, static_cast<lua_Integer>(mask));
    return 1;
}

// The text form shared by the value types. The last branch takes any type with x, y, z and w;
// callers copy colours, rectangles and quaternions into a glm::vec4 first, which fixes the order
// of the components. Vector3(1, 2.5, -3) gives (1.00, 2.50, -3.00). Two decimals are for reading
// only, as different values can print alike.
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
    // The name is resolved once, before the loop. A name the registry does not know gives scripts
    // an empty array, not an error.
    const TypeInfo* wanted = TypeRegistry::Find(typeName);
    if (wanted == nullptr) {
        return out;
    }
    for (const auto& c : object.Components()) {
        // Null and destroyed components are passed over, so scripts are not handed one.
        if (IsNull(c)) {
            continue;
        }
        // The type is looked up from the component itself, because the list's pointers all say
        // Component. One without registered type information cannot match a name and is left out.
        const TypeInfo* t = TypeRegistry::Of(*c);
        if (t != nullptr && t->IsSubclassOf(*wanted)) {
            out.push_back(c);
        }
    }
    return out;
}

// Matrix indices and column/row numbers run from 0 to 3.
int CheckedIndex(int i) {
    // 0 and 3 pass, -1 and 4 throw, and the script sees the exception as an error. glm's own
    // indexing has at most a debug assertion, so a script's number has to be tested before it
    // reaches the matrix.
    if (i < 0 || i > 3) {
        throw std::out_of_range("index " + std::to_string(i) + " is not between 0 and 3");
    }
    return i;
}

// Matrices, boxes and rays: what cameras, meshes and renderers hand to scripts.
void RegisterGeometry(LuaEnv& env) {
    // Kept in a variable because the loop after this chain adds the element properties to the same
    // class. glm stores columns, so SetColumn writes in place, while SetRow has glm::row build a
    // changed copy and assigns that back. The two __mul entries differ in their right operand: a
    // matrix gives a matrix, a Vector4 gives a Vector4.
    auto matrix = Class<Matrix4x4>(env, "Matrix4x4");
    matrix
        .Factory([] { return Matrix4x4(0.0f); })
        // Four columns.
        .Factory([](const Vector4& c0, const Vector4& c1, const Vector4& c2, const Vector4& c3) {
            // A move by (5, 0, 0) is written with c3 = (5, 0, 0, 1), after which m03 reads 5.
            // Passing the rows of a matrix written on paper would build its transpose.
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
                // glm::row picks one element from each column, so the text shows the matrix as it
                // is written on paper. The line break goes before each row but the first, so none
                // trails.
                out += (r > 0 ? "\n" : "") + Format(glm::row(m, r));
            }
            return out;
        });
    // m<row><column>, as the elements are written in the mathematical notation (m03 is the x translation).
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // glm indexes by column and then row, the reverse of the name: m03 has r = 0 and c = 3
            // and reads m[3][0]. Both are captured by value because the accessors are called after
            // the loop has ended. The loop bounds make CheckedIndex unnecessary.
            matrix.Property(
                "m" + std::to_string(r) + std::to_string(c), [r, c](const Matrix4x4& m) { return m[c][r]; },
                [r, c](Matrix4x4& m, float v) { m[c][r] = v; });
        }
    }

    // A box is its centre and half its size. Setting size writes only the extents: (4, 2, 2) gives
    // (2, 1, 1) and the centre stays. Setting min or max passes the opposite corner along
    // unchanged, so both centre and extents move: a box from 0 to 4 on one axis whose min becomes
    // 2 ends with centre 3 and extent 1 there. Equality compares the stored floats exactly.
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

    // origin is a plain field, but direction goes through a setter that normalises: (0, 0, 10) is
    // stored as (0, 0, 1). A plain field would let a script store a longer vector, and the
    // distance given to GetPoint would no longer be a length in world units.
    Class<Ray>(env, "Ray")
        .Factory([](const Vector3& origin, const Vector3& direction) { return Ray(origin, direction); })
        .Field("origin", &Ray::origin)
        .Property(
            "direction", [](const Ray& r) { return r.direction; },
            [](Ray& r, const Vector3& d) { r.direction = Vec::Normalize(d); },
            "Kept normalised, as the constructor does.")
        .Method("GetPoint", &Ray::GetPoint)
        .Meta("__tostring",
              [](const Ray& r) { return "Origin: " + Format(r.origin) + ", Dir: " + Format(r.direction); });
}

// Registers the value types and Mathf. Functions with one signature are bound by pointer; a lambda
// is used to wrap an operator, to pick one of several C++ overloads as for Quat::Euler, or to
// leave an argument to its C++ default. A name registered more than once accepts each of the
// argument lists.
void RegisterMath(LuaEnv& env) {
    // Multiplication is registered for both orders because Lua passes operands as written: 2 * v
    // arrives as a number and a Vector2. Lua calls __eq only when both sides are userdata or both
    // are tables, so comparing a vector with a number is false without reaching the lambda. Lerp
    // clamps t: from (0, 0) to (10, 0), 1.5 gives (10, 0). sqrMagnitude saves the square root: 25
    // for (3, 4), whose magnitude is 5.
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

    // Two numbers make a vector with z = 0. The multiplication operator takes a number only;
    // products of two vectors go by name, as Dot, Cross and Scale. Equality is exact per
    // component, so results of arithmetic that differ in the last bit are unequal, and Distance
    // against a small limit is the test for nearness. Min and Max choose per component: Min of (1,
    // 5, 0) and (2, 3, 0) is (1, 3, 0).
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

    // The column and row type of Matrix4x4 and the right operand of its product. w counts like the
    // other components in magnitude and Dot. The empty constructor leaves w at 0, and with w = 0 a
    // matrix's translation has no effect, so a point needs w = 1.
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

    // Scripts give x, y, z, w but the C++ constructor takes w first, hence the reordering in the
    // factory: Quaternion(0, 0, 0, 1) is the identity. Assigning eulerAngles replaces the whole
    // rotation. In a * b the right-hand rotation acts first. Equality asks for the same rotation
    // and not for equal numbers, because q and -q describe the same turn. The LookRotation lambda
    // serves calls without an up vector, as a function pointer does not carry default arguments.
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

    // Multiplication has three forms: by another colour, and by a number on either side. Color has
    // no x to w members, so its text is made by copying r, g, b and a into a vec4: Color(1, 0, 0,
    // 1) prints RGBA(1.00, 0.00, 0.00, 1.00).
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
        .Function(
            "TryParseHtml",
            [](const std::string& text) {
                Color c;
                // The C++ function answers with a bool and an out parameter, and scripts get the
                // two as separate results. The colour is handed on only after success, so a script
                // cannot mistake whatever c holds after a failed parse for a parsed colour.
                bool ok = Color::TryParseHtml(text, c);
                return std::make_tuple(ok, ok ? std::optional<Color>(c) : std::nullopt);
            },
            "ok, colour: false and nil for text that is not \"#RRGGBB\" or \"#RRGGBBAA\".")
        .Method("ToHtmlRGBA", &Color::ToHtmlRGBA)
        .Meta("__add", [](const Color& a, const Color& b) { return a + b; })
        .Meta("__sub", [](const Color& a, const Color& b) { return a - b; })
        .Meta("__mul", [](const Color& a, const Color& b) { return a * b; })
        .Meta("__mul", [](const Color& a, float s) { return a * s; })
        .Meta("__mul", [](float s, const Color& a) { return a * s; })
        .Meta("__div", [](const Color& a, float s) { return a / s; })
        .Meta("__eq", [](const Color& a, const Color& b) { return a == b; })
        .Meta("__tostring", [](const Color& c) { return "RGBA" + Format(glm::vec4(c.r, c.g, c.b, c.a)); });

    // Only x, y, width and height can be assigned; edges, position, size and centre are read-only.
    // Rect(10, 20, 30, 40) has xMax 40 and yMax 60, and MinMaxRect(10, 20, 40, 60) makes the same
    // rectangle. The text shows the four fields, not the corners.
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

    // Comes after the vectors and the quaternion, whose types its signatures use.
    RegisterGeometry(env);

    // A table of constants and functions without instances. Clamp goes through a lambda that fixes
    // it to floats, so whole numbers from a script are clamped as floats too.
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
        .Function(
            "SmoothDamp",
            [](float current, float target, float velocity, float smoothTime, float maxSpeed, float dt) {
                // velocity is the lambda's own copy, which the call updates. Lua numbers cannot be
                // changed in the caller, so the new velocity becomes a second result that the
                // script passes in again next frame. The call stands on its own line because the
                // arguments of make_tuple are evaluated in no fixed order: written inside it, the
                // tuple might hold the old velocity.
                float v = Mathf::SmoothDamp(current, target, velocity, smoothTime, maxSpeed, dt);
                return std::make_tuple(v, velocity);
            },
            "value, velocity = Mathf.SmoothDamp(current, target, velocity, smoothTime, maxSpeed, deltaTime)")
        .Function("RoundToInt", &Mathf::RoundToInt)
        .Function("FloorToInt", &Mathf::FloorToInt)
        .Function("CeilToInt", &Mathf::CeilToInt)
        .Function("IsPowerOfTwo", &Mathf::IsPowerOfTwo)
        .Function("NextPowerOfTwo", &Mathf::NextPowerOfTwo)
        .Function("ClosestPowerOfTwo", &Mathf::ClosestPowerOfTwo);
}

// Registers the object classes with each base before what derives from it: Object, then
// SceneObject and Component, then Behaviour and Transform. AsyncOperation has no base among them.
void RegisterObjects(LuaEnv& env) {
    // The Instantiate forms are told apart by their arguments: the original alone, with a parent,
    // with a parent and a flag, or with position and rotation and perhaps a parent. A component
    // may stand in for the scene object in the first two.
    Class<Object>(env, "Object")
        .Property("name", &Object::Name, &Object::SetName, "The object's name.")
        .Method("GetInstanceID", &Object::GetInstanceID, "A number unique to the object in this run.")
        .RawFunction(
            "IsNull",
            [](lua_State* L) {
                // A raw function reads the Lua stack itself, so nil or a destroyed object can be
                // tested without first being converted to a C++ object, a step on which a
                // destroyed one would raise an error elsewhere. This is the overload that takes a
                // stack position.
                lua_pushboolean(L, IsNull(L, 1));
                return 1;
            },
            "(x) True for `nil` and for destroyed objects — the null test of scripts.")
        .Function(
            "Destroy", [](Object* o) { Destroy(o); },
            "(obj, delaySeconds) Destroyed at once for `IsNull`, torn down at the end of the frame (after "
            "the delay, in scaled time)")
        .Function("Destroy", [](Object* o, double delaySeconds) { Destroy(o, delaySeconds); })
        .Function(
            "DestroyImmediate", [](Object* o) { DestroyImmediate(o); }, "(obj) Destroyed and torn down now.")
        .Function(
            "DontDestroyOnLoad", [](SceneObject* o) { DontDestroyOnLoad(o); },
            "(sceneObject) The object (its root) survives scene loads.")
        .Function(
            "Instantiate", [](const SceneObject& original) { return Instantiate(original); },
            "(sceneObject, parent, worldPositionStays) A copy of the hierarchy; a destroyed original or "
            "parent "
            "raises `attempt to use a destroyed object`.")
        .Function(
            "Instantiate",
            [](const SceneObject& original, Transform* parent) { return Instantiate(original, parent); },
            "(sceneObject, position, rotation, parent) A copy placed in the world.")
        .Function(
            "Instantiate",
            [](const SceneObject& original, Transform* parent, bool worldPositionStays) {
                return Instantiate(original, parent, worldPositionStays);
            },
            "(component, parent) Copies the component's scene object, returns the copy's matching component.")
        .Function("Instantiate",
                  [](const SceneObject& original, const Vector3& position, const Quaternion& rotation) {
                      return Instantiate(original, position, rotation);
                  })
        .Function("Instantiate",
                  [](const SceneObject& original, const Vector3& position, const Quaternion& rotation,
                     Transform* parent) { return Instantiate(original, position, rotation, parent); })
        .Function("Instantiate", [](const Component& original) { return Instantiate<Component>(original); })
        .Function("Instantiate", [](const Component& original, Transform* parent) {
            // The template argument is spelled out because only the base type is known here.
            return Instantiate<Component>(original, parent);
        });

    // activeSelf has no setter; scripts use SetActive, and activeInHierarchy can stay false after
    // SetActive(true) while a parent is off. Component lookups also match derived types, so asking
    // for Behaviour finds an AudioSource. When nothing fits, GetComponent answers nil and
    // GetComponents an empty array.
    Class<SceneObject, Object>(env, "SceneObject")
        .Factory([] { return SceneObject::Create(); },
                 "(name) A root object of the active scene (\"New Object\" when unnamed)")
        .Factory([](std::string name) { return SceneObject::Create(std::move(name)); },
                 "(name) A root object of the active scene (\"New Object\" when unnamed)")
        .Function("Find", &SceneObject::Find,
                  "(name) The first active object named so; `\"a/b\"` is a path of names, `\"/a/b\"` starts "
                  "at a root.")
        .Function("FindWithTag", &SceneObject::FindWithTag, "(tag) One object, or an array.")
        .Function("FindAllWithTag", &SceneObject::FindAllWithTag, "(tag) One object, or an array.")
        .Property("transform", &SceneObject::GetTransform, "Its `Transform`")
        .Property("activeSelf", &SceneObject::ActiveSelf,
                  "Its own switch; whether it and all its parents are active.")
        .Property("activeInHierarchy", &SceneObject::ActiveInHierarchy,
                  "Its own switch; whether it and all its parents are active.")
        .Property("layer", &SceneObject::Layer, &SceneObject::SetLayer, "0 to 31 (others raise an error)")
        .Property("tag", &SceneObject::Tag, &SceneObject::SetTag, "\"Untagged\" by default.")
        .Method("SetActive", &SceneObject::SetActive, "(bool) ")
        .Method("CompareTag", &SceneObject::CompareTag, "(tag) ")
        .Method(
            "AddComponent", [](SceneObject& o, std::string_view type) { return o.AddComponent(type); },
            "(typeName) A new component of a registered type, or `nil` for an unknown name.")
        .Method(
            "GetComponent", [](const SceneObject& o, std::string_view type) { return o.GetComponent(type); },
            "(typeName) The first component of that type or a derived one, or `nil`")
        .Method("GetComponents", &ComponentsNamed, "(typeName) All of them, as an array.");

    Class<Component, Object>(env, "Component")
        .Property("sceneObject", &Component::GetSceneObject, "The scene object it is attached to.")
        .Property("transform", &Component::GetTransform, "That object's transform.")
        .Method(
            "GetComponent",
            [](const Component& c, std::string_view type) -> std::shared_ptr<Component> {
                // A component may have no scene object. Scripts then get nil, the same answer as
                // when the object has no component of that type.
                SceneObject* o = c.GetSceneObject();
                return o != nullptr ? o->GetComponent(type) : nullptr;
            },
            "(typeName) A component of the same scene object.");

    // Worked out on each read, so it can change when a parent is switched off although nobody
    // touched the behaviour.
    Class<Behaviour, Component>(env, "Behaviour")
        .Property("isActiveAndEnabled", &Behaviour::IsActiveAndEnabled, "Enabled and on an active object.");

    // Assigning parent and calling SetParent(p) both keep the world placement: a transform at
    // world (5, 0, 0) put under an unrotated, unscaled parent at (2, 0, 0) gets the local position
    // (3, 0, 0). SetParent(p, false) keeps the local numbers instead, so the object may jump. The
    // short lambdas for SetParent, Translate, Rotate and LookAt exist because a member pointer
    // does not carry default arguments. LookAt with a transform uses its position at the time of
    // the call and does not follow it.
    Class<Transform, Component>(env, "Transform")
        .Property("position", &Transform::Position, &Transform::SetPosition,
                  "World placement (`Vector3`, `Quaternion`, degrees)")
        .Property("rotation", &Transform::Rotation, &Transform::SetRotation,
                  "World placement (`Vector3`, `Quaternion`, degrees)")
        .Property("eulerAngles", &Transform::EulerAngles, &Transform::SetEulerAngles,
                  "World placement (`Vector3`, `Quaternion`, degrees)")
        .Property("localEulerAngles", &Transform::LocalEulerAngles, &Transform::SetLocalEulerAngles,
                  "Relative to the parent.")
        .Property("lossyScale", &Transform::LossyScale, "World scale.")
        .Property("forward", &Transform::Forward, &Transform::SetForward,
                  "The world direction of local +z; setting it turns the transform.")
        .Property("right", &Transform::Right, "World directions of local +x and +y.")
        .Property("up", &Transform::Up, "World directions of local +x and +y.")
        .Property(
            "parent", &Transform::Parent, [](Transform& t, Transform* parent) { t.SetParent(parent, true); },
            "Setting it keeps the world placement; `nil` makes the object a root.")
        .Property("root", &Transform::Root, "The topmost transform.")
        .Property("childCount", &Transform::ChildCount)
        .Method(
            "SetParent", [](Transform& t, Transform* parent) { t.SetParent(parent, true); },
            "(parent, worldPositionStays) `worldPositionStays` defaults to true; a destroyed parent raises "
            "`attempt to use a destroyed object`.")
        .Method("SetParent", &Transform::SetParent)
        .Method("GetChild", &Transform::GetChild, "(index) ")
        .Method("Find", &Transform::Find,
                "(path) A child by name or a path of names (\"Arm/Hand\"), or `nil`")
        .Method("IsChildOf", &Transform::IsChildOf, "(transform) ")
        .Method("GetSiblingIndex", &Transform::GetSiblingIndex)
        .Method("SetSiblingIndex", &Transform::SetSiblingIndex, "(i) ")
        .Method("SetAsFirstSibling", &Transform::SetAsFirstSibling)
        .Method("SetAsLastSibling", &Transform::SetAsLastSibling)
        .Method("DetachChildren", &Transform::DetachChildren)
        .Method(
            "Translate", [](Transform& t, const Vector3& v) { t.Translate(v); },
            "(v, local) World space, or local axes when `local` is true.")
        .Method("Translate", &Transform::Translate)
        .Method(
            "Rotate", [](Transform& t, const Vector3& euler) { t.Rotate(euler); },
            "(eulerDegrees, local) Local axes by default.")
        .Method("Rotate", &Transform::Rotate)
        .Method("RotateAround", &Transform::RotateAround, "(point, axis, degrees) ")
        .Method("LookAt", [](Transform& t, const Vector3& target) { t.LookAt(target); })
        .Method("LookAt", [](Transform& t, const Transform& target) { t.LookAt(target.Position()); })
        .Method("LookAt", &Transform::LookAt)
        .Method("TransformPoint", &Transform::TransformPoint)
        .Method("InverseTransformPoint", &Transform::InverseTransformPoint)
        .Method("TransformDirection", &Transform::TransformDirection)
        .Method("InverseTransformDirection", &Transform::InverseTransformDirection)
        .Method("TransformVector", &Transform::TransformVector)
        .Method("InverseTransformVector", &Transform::InverseTransformVector)
        .Method("SetPositionAndRotation", &Transform::SetPositionAndRotation, "(p, q) ")
        .Method("SetLocalPositionAndRotation", &Transform::SetLocalPositionAndRotation, "(p, q) ");

    // Web requests, bundle loads and resource loads are operations; scripts poll them once per frame.
    Class<AsyncOperation>(env, "AsyncOperation",
                          R"md(```lua
local open = AssetBundle.LoadFromFileAsync(path)
-- later frames:
if open.isDone and open.assetBundle then
    local load = open.assetBundle:LoadAssetAsync("Login", "SceneObject")
end
```

Something that finishes in a later frame: web requests (`WebRequest`, net-web.md), bundle and asset loads
(`AssetBundleCreateRequest`, `AssetBundleRequest`, `ResourceRequest`, engine-assets.md), and what
`PostWebRequest:Get` answers. Scripts poll it once per frame.

What `PostWebRequest:Get` and `OnAsyncGet` answer, the base of `WebRequest` and of the asset requests:
`isDone`, `progress` (ro), `priority` (rw). See engine-core.md.)md")
        .Property(
            "isDone", &AsyncOperation::IsDone,
            "True once it has finished (successfully or not: each kind says where its result and error are)")
        .Property("progress", &AsyncOperation::Progress, "0 to 1.")
        .Field("priority", &AsyncOperation::priority, "An ordering hint for loads.");
}

// Registers the engine's static services, one table each. A StaticProperty given one function is
// read-only for scripts and one given two can be assigned, so adding a setter here widens what
// scripts may change.
void RegisterServices(LuaEnv& env) {
    // Scaled values follow timeScale and unscaled ones do not: at a timeScale of 0.5 an ordinary
    // frame of 0.02 seconds has a deltaTime of 0.01 and an unscaledDeltaTime of 0.02. Scripts that
    // must go on while timeScale is 0, such as menus, need the unscaled ones.
    Namespace(
        env, "Time",
        R"md(`deltaTime`, `unscaledDeltaTime`, `time`, `unscaledTime`, `realtimeSinceStartup`, `timeSinceLevelLoad`,
`frameCount`, `inFixedTimeStep` (all ro); `timeScale`, `fixedDeltaTime`, `maximumDeltaTime` (rw).)md")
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
    // Written out because C++ cannot list an enum's values. A new platform has to be added to the
    // enum, to the switch in RuntimePlatformName and here: left out here it has no name in
    // scripts, and left out of the switch it would be registered as "?".
    for (auto p : {RuntimePlatform::WindowsEditor, RuntimePlatform::OSXEditor, RuntimePlatform::LinuxEditor,
                   RuntimePlatform::WindowsPlayer, RuntimePlatform::OSXPlayer, RuntimePlatform::LinuxPlayer,
                   RuntimePlatform::Android, RuntimePlatform::IPhonePlayer, RuntimePlatform::Other}) {
        platforms.Value(RuntimePlatformName(p), p);
    }
    // targetFrameRate is the one property scripts may assign, and 0 or less turns pacing off.
    // Platform, directories and version have C++ setters that are not bound, so scripts can only
    // read them. Quit is a request: the current frame still finishes, and so does the script code
    // after the call.
    Namespace(env, "Application",
              R"md(`platform` (a `RuntimePlatform` value), `isEditor`, `isMobilePlatform`, `isPlaying`,
`streamingAssetsPath`, `persistentDataPath`, `temporaryCachePath`, `version` (all ro);
`targetFrameRate` (rw); `OpenURL(url)`, `Quit()`.

`RuntimePlatform`: `WindowsEditor OSXEditor LinuxEditor WindowsPlayer OSXPlayer LinuxPlayer Android
IPhonePlayer Other`.)md")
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

    // The two constants are meant for sleepTimeout, so scripts need not write raw numbers. Width
    // and height cannot be assigned one by one; SetResolution takes both together. As safeArea
    // counts from the bottom-left, its y grows upwards.
    Namespace(
        env, "Screen",
        R"md(`width`, `height`, `dpi`, `safeArea` (a `Rect`, pixels from the bottom-left) (ro); `sleepTimeout` (rw,
with the constants `Screen.NeverSleep` and `Screen.SystemSetting`); `SetResolution(width, height)`.)md")
        .StaticProperty("width", &Screen::Width)
        .StaticProperty("height", &Screen::Height)
        .StaticProperty("dpi", &Screen::Dpi)
        .StaticProperty("safeArea", &Screen::SafeArea)
        .StaticProperty("sleepTimeout", &Screen::SleepTimeout, &Screen::SetSleepTimeout)
        .Constant("NeverSleep", Screen::NeverSleep)
        .Constant("SystemSetting", Screen::SystemSetting)
        .Function("SetResolution", &Screen::SetResolution);

    // A load asked for inside a frame happens at its end, so the lines after LoadScene still see
    // the old scene, and objects they create there are replaced with it unless marked with
    // DontDestroyOnLoad. With LoadSceneAsync a script polls isDone before it looks for the new
    // objects. HasScene lets it test a name that would make LoadScene raise an error.
    Namespace(
        env, "SceneManager",
        R"md(Scenes by name: those of the built-in resources and of loaded scene bundles, by their short name
("Town") or full name ("Assets/Scenes/Town.kestrel").)md")
        .Function(
            "LoadScene", [](const std::string& name) { SceneManager::LoadScene(name); },
            "(name) Replaces every scene object not marked to survive scene loads with the scene's "
            "objects (inside a frame at its end); an unknown name raises an error.")
        .Function(
            "LoadSceneAsync", [](const std::string& name) { return SceneManager::LoadSceneAsync(name); },
            "(name) The same, answering an `AsyncOperation` that is done when the scene is loaded.")
        .Function(
            "HasScene", [](const std::string& name) { return SceneManager::HasScene(name); },
            "(name) Whether a scene of that name is known.")
        .StaticProperty(
            "activeSceneName", [] { return SceneManager::ActiveScene().Name(); },
            "The name of the scene new objects go into.");

    // Each getter is registered twice: a lambda for the key alone, which leaves the fallback to
    // the C++ default, and the function itself for a key with the script's own default. The
    // pointer alone would demand both arguments. Save is for a script that cannot wait for the end
    // of the frame or wants to know whether writing worked.
    Namespace(env, "PlayerPrefs",
              R"md(Persisted settings, saved at the end of any frame that changed them: `SetInt(key, v)`,
`GetInt(key[, default])`, `SetFloat`, `GetFloat(key[, default])`, `SetString`,
`GetString(key[, default])`, `HasKey`, `DeleteKey`, `DeleteAll`, `Save()` (true when written).)md")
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

    // One instantiation of LogArguments per level, raw because the number and types of the
    // arguments are open. Without arguments an empty message is written. The three C++ functions
    // must keep the signature void(std::string_view) to fit the template parameter.
    Namespace(
        env, "Debug",
        R"md(`Debug.Log(...)`, `Debug.LogWarning(...)`, `Debug.LogError(...)`: any values, joined by spaces like
`print`, written to the engine's log.)md")
        .RawFunction("Log", &LogArguments<&Debug::Log>)
        .RawFunction("LogWarning", &LogArguments<&Debug::LogWarning>)
        .RawFunction("LogError", &LogArguments<&Debug::LogError>);

    // NameToLayer answers an index and GetMask a set of bits: for layer 5 they give 5 and 32, so
    // one cannot stand in for the other. GetMask is raw because it takes any number of names.
    Namespace(
        env, "LayerMask",
        R"md(`NameToLayer(name)` (-1 when unknown), `LayerToName(layer)`, `GetMask(name, ...)` (the bits of the named
layers).)md")
        .Function("NameToLayer", &LayerMask::NameToLayer)
        .Function("LayerToName", &LayerMask::LayerToName)
        .RawFunction("GetMask", &GetMask);
}

}  // namespace

// Enters the whole core into the given environment: the page text, then value types, objects and
// services. The value types come before the signatures that use them, such as Transform with
// Vector3 and Screen with Rect.
void engine_core(LuaEnv& env) {
    // The tables in this text are written by hand, while the classes are registered in code, so a
    // change to a value type or to Mathf has to be made in both places or the reference will
    // describe members that scripts do not find.
    Page(
        env, "Engine core for scripts",
        R"md(What scripts see of the engine core (`src/engine/core/Bindings.cpp`). Properties are lower camel case;
methods and static functions are PascalCase. "ro" marks read-only properties. Indices are 0-based as in
C++. See `engine-script.md` for how values, objects, null and errors behave.

## Math value types

All are values: reading gives a copy (see `engine-script.md`). The world is left-handed (x right, y up, z
forward); Euler angles are degrees, applied about z, then x, then y.

| type | construct | fields | properties | statics | operators |
|---|---|---|---|---|---|
| `Vector2` | `()`, `(x, y)` | `x y` | `magnitude sqrMagnitude normalized` (ro) | `zero one up right`; `Dot Distance Lerp` | `+ - * / unary- == tostring` |
| `Vector3` | `()`, `(x, y)`, `(x, y, z)` | `x y z` | `magnitude sqrMagnitude normalized` (ro) | `zero one up down left right forward back`; `Dot Cross Distance Lerp LerpUnclamped MoveTowards Angle SignedAngle Project ProjectOnPlane Reflect Scale ClampMagnitude Normalize Min Max` | `+ - * / unary- == tostring` (`*` and `/` by a number) |
| `Vector4` | `()`, `(x, y, z, w)` | `x y z w` | `magnitude` (ro) | `Dot` | `+ - * / unary- == tostring` |
| `Quaternion` | `()` (identity), `(x, y, z, w)` | `x y z w` | `eulerAngles` (rw), `normalized` (ro) | `identity`; `Euler(x, y, z)`, `Euler(v)`, `AngleAxis LookRotation FromToRotation Slerp SlerpUnclamped Lerp RotateTowards Angle Inverse Dot` | `q * q`, `q * v` (rotates a `Vector3`), `==` (same rotation), `tostring` |
| `Color` | `()`, `(r, g, b)`, `(r, g, b, a)` | `r g b a` | | `white black clear red green blue yellow gray`; `Lerp LerpUnclamped`; `ok, c = TryParseHtml("#RRGGBB[AA]")` | `+ -`, `*` (by a colour or a number), `/`, `==`, `tostring`; method `ToHtmlRGBA()` |
| `Rect` | `()`, `(x, y, width, height)` | `x y width height` | `xMin yMin xMax yMax position size center` (ro) | `MinMaxRect(xmin, ymin, xmax, ymax)` | `==`, `tostring`; methods `Contains(v2) Overlaps(rect)` |
| `Matrix4x4` | `()` (zero), `(c0, c1, c2, c3)` (four `Vector4` columns) | `m00` … `m33` (row, column: `m03` is the x translation) | `inverse transpose determinant` (ro) | `identity zero`; `TRS(position, rotation, scale) Perspective(fov, aspect, near, far) Ortho(left, right, bottom, top, near, far)` | `m * m`, `m * Vector4`, `==`, `tostring` (four rows); methods `GetColumn(i) SetColumn(i, v4) GetRow(i) SetRow(i, v4)` (i 0 to 3, others raise an error), `MultiplyPoint(v3)` (with the perspective divide), `MultiplyPoint3x4(v3)`, `MultiplyVector(v3)` |
| `Bounds` | `()`, `(center, size)` | `center extents` | `size min max` (rw) | | `==`, `tostring`; methods `SetMinMax(min, max) Encapsulate(point or bounds) Expand(amount) Contains(p) Intersects(b) ClosestPoint(p) SqrDistance(p)` |
| `Ray` | `(origin, direction)` | `origin` | `direction` (rw, kept normalised) | | `tostring`; method `GetPoint(distance)` |

`Mathf`: constants `PI Deg2Rad Rad2Deg Epsilon Infinity`; `Clamp Clamp01 Lerp LerpUnclamped InverseLerp
Sign MoveTowards Approximately Repeat PingPong DeltaAngle LerpAngle SmoothStep RoundToInt FloorToInt
CeilToInt IsPowerOfTwo NextPowerOfTwo ClosestPowerOfTwo`, and
`value, velocity = Mathf.SmoothDamp(current, target, velocity, smoothTime, maxSpeed, deltaTime)`.)md");
    RegisterMath(env);
    RegisterObjects(env);
    RegisterServices(env);
}

}  // namespace engine::script::bindings
