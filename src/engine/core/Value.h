// A dynamically typed value: the form in which authored fields of components travel between prefab and
// scene files, Instantiate and tools.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace engine {

// Defines a variant-based value and the compile-time conversions between it and C++ types. Value
// holds one alternative and derives its kind from the variant's index, so the enumerators here
// must stay in the same order as the alternatives of Value::Storage. ValueTraits<T> gives each
// supported type its kind, a To that wraps and a From that unwraps. The vector traits call the
// traits of their item type, so nested lists convert by recursion.
enum class ValueKind {
    Nil,
    Bool,
    Int,
    Float,
    String,
    Vector2,
    Vector3,
    Vector4,
    Quaternion,
    Color,
    Rect,
    Object,
    List,
};

const char* ValueKindName(ValueKind kind);

struct Value;
using ValueList = std::vector<Value>;
using ObjectRef = std::shared_ptr<Object>;

// A new alternative needs an enumerator at the same position in ValueKind, since Kind() casts one
// to the other. The constructors are implicit, so plain C++ values can be passed where a Value is
// expected.
struct Value {
    using Storage = std::variant<std::monostate, bool, int64_t, double, std::string, Vector2, Vector3,
                                 Vector4, Quaternion, Color, Rect, ObjectRef, ValueList>;
    Storage v;

    Value() = default;
    Value(bool b) : v(b) {}
    // Without this overload an int would convert equally well to bool, int64_t, double or float,
    // and the call would be ambiguous.
    Value(int i) : v(static_cast<int64_t>(i)) {}
    Value(int64_t i) : v(i) {}
    Value(double d) : v(d) {}
    Value(float f) : v(static_cast<double>(f)) {}
    Value(std::string s) : v(std::move(s)) {}
    // Without this overload a string literal would pick the bool constructor, because pointer to
    // bool is a built-in conversion and std::string is not.
    Value(const char* s) : v(std::string(s)) {}
    Value(const Vector2& x) : v(x) {}
    Value(const Vector3& x) : v(x) {}
    Value(const Vector4& x) : v(x) {}
    Value(const Quaternion& x) : v(x) {}
    Value(const Color& x) : v(x) {}
    Value(const Rect& x) : v(x) {}
    // A null reference still makes a value of kind Object, so IsNil() is false for it.
    Value(ObjectRef o) : v(std::move(o)) {}
    Value(ValueList l) : v(std::move(l)) {}

    // The index is the kind: an ObjectRef is alternative 11 and ValueKind::Object is 11.
    ValueKind Kind() const { return static_cast<ValueKind>(v.index()); }
    bool IsNil() const { return v.index() == 0; }

    // T must be one of the Storage alternatives exactly: Is<int64_t>() compiles, Is<int>() does
    // not.
    template <class T>
    bool Is() const {
        return std::holds_alternative<T>(v);
    }
    // Throws std::bad_variant_access when another alternative is held. The reference points into
    // this value and lasts only until the value is changed or destroyed.
    template <class T>
    const T& As() const {
        return std::get<T>(v);
    }
    // Numbers convert between integer and float; anything else must match exactly (std::bad_variant_access).
    double AsNumber() const;
    // Also reads a bool, as 1 or 0.
    int64_t AsInteger() const;
};

// Conversion between C++ field types and Values. Supported: bool, integral types, enums, float, double,
// std::string, the math types, Color, Rect, std::shared_ptr<T> of an engine object type, and std::vector
// of any supported type.
template <class T, class = void>
struct ValueTraits;

template <>
struct ValueTraits<bool> {
    static constexpr ValueKind kind = ValueKind::Bool;
    static Value To(bool b) { return Value(b); }
    // Needs an actual bool; an integer 1 throws instead of reading as true.
    static bool From(const Value& v) { return v.As<bool>(); }
};

template <class T>
struct ValueTraits<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static constexpr ValueKind kind = ValueKind::Int;
    static Value To(T x) { return Value(static_cast<int64_t>(x)); }
    static T From(const Value& v) { return static_cast<T>(v.AsInteger()); }
};

template <class T>
struct ValueTraits<T, std::enable_if_t<std::is_enum_v<T>>> {
    static constexpr ValueKind kind = ValueKind::Int;
    static Value To(T x) { return Value(static_cast<int64_t>(x)); }
    // Enumerations travel as their number, not their name, so renumbering the enumerators changes
    // what stored values mean.
    static T From(const Value& v) { return static_cast<T>(v.AsInteger()); }
};

template <class T>
struct ValueTraits<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static constexpr ValueKind kind = ValueKind::Float;
    static Value To(T x) { return Value(static_cast<double>(x)); }
    // Goes through AsNumber, so a value written as the integer 3 reads as 3.0.
    static T From(const Value& v) { return static_cast<T>(v.AsNumber()); }
};

// For types that are themselves Storage alternatives: From copies the alternative out and throws
// on any other kind, nil included.
#define ENGINE_SIMPLE_VALUE_TRAITS(Type, Kind)                    \
    template <>                                                   \
    struct ValueTraits<Type> {                                    \
        static constexpr ValueKind kind = ValueKind::Kind;        \
        static Value To(const Type& x) { return Value(x); }       \
        static Type From(const Value& v) { return v.As<Type>(); } \
    };
ENGINE_SIMPLE_VALUE_TRAITS(std::string, String)
ENGINE_SIMPLE_VALUE_TRAITS(Vector2, Vector2)
ENGINE_SIMPLE_VALUE_TRAITS(Vector3, Vector3)
ENGINE_SIMPLE_VALUE_TRAITS(Vector4, Vector4)
ENGINE_SIMPLE_VALUE_TRAITS(Quaternion, Quaternion)
ENGINE_SIMPLE_VALUE_TRAITS(Color, Color)
ENGINE_SIMPLE_VALUE_TRAITS(Rect, Rect)
#undef ENGINE_SIMPLE_VALUE_TRAITS

template <class T>
struct ValueTraits<std::shared_ptr<T>, std::enable_if_t<std::is_base_of_v<Object, T>>> {
    static constexpr ValueKind kind = ValueKind::Object;
    // The upcast to Object loses the static type; From recovers it with a dynamic cast.
    static Value To(const std::shared_ptr<T>& x) { return Value(std::static_pointer_cast<Object>(x)); }
    // A reference of the wrong type reads as null, as an unassigned reference would.
    static std::shared_ptr<T> From(const Value& v) {
        // Nil has no ObjectRef to read, so it is handled before As, which would throw. Other
        // kinds, such as a string, do throw.
        if (v.IsNil()) {
            return nullptr;
        }
        return std::dynamic_pointer_cast<T>(v.As<ObjectRef>());
    }
};

template <class T>
struct ValueTraits<std::vector<T>> {
    static constexpr ValueKind kind = ValueKind::List;
    static Value To(const std::vector<T>& xs) {
        ValueList list;
        list.reserve(xs.size());
        for (const auto& x : xs) {
            list.push_back(ValueTraits<T>::To(x));
        }
        return Value(std::move(list));
    }
    static std::vector<T> From(const Value& v) {
        std::vector<T> out;
        // Nil reads as an empty list.
        if (v.IsNil()) {
            return out;
        }
        for (const auto& item : v.As<ValueList>()) {
            // An item its traits refuse throws out of the whole conversion, so no partial list is
            // returned.
            out.push_back(ValueTraits<T>::From(item));
        }
        return out;
    }
};

}  // namespace engine
