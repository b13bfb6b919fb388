// A Java object reached through the installed Java side: instance method calls with typed arguments and
// a typed result.
//
//   bool shown = activity.Call<bool>("OpenQuitPanel");
//   activity.Call("PhotoUI", name, width, height);
//
// Arguments map to Java types by their C++ type: bool → boolean, std::int32_t → int, std::int64_t →
// long, text → String, JavaObject → Object. The result type is checked: a side that answers another type
// throws JavaException. Ownership: the object keeps the side that made it and the side's handle.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/java/JavaSide.h"

namespace engine {

class JavaObject;

namespace detail {

template <class T>
inline constexpr bool kAlwaysFalse = false;

template <class T>
JavaValue ToJavaValue(T&& value);

template <class R>
struct JavaResult;

}  // namespace detail

class JavaObject {
public:
    JavaObject() = default;
    JavaObject(std::shared_ptr<JavaSide> side, JavaRef ref) : _side(std::move(side)), _ref(std::move(ref)) {}

    // True for Java null (and for a default-constructed object).
    bool IsNull() const { return _ref == nullptr; }
    explicit operator bool() const { return !IsNull(); }
    const JavaRef& Ref() const { return _ref; }
    const std::shared_ptr<JavaSide>& Side() const { return _side; }

    // Calls the instance method `method`; throws JavaException on a null object, a Java failure or a
    // result of another type than R.
    template <class R = void, class... Args>
    R Call(const std::string& method, Args&&... args) const {
        if (IsNull()) {
            throw JavaException("call of " + method + " on a null Java object");
        }
        std::vector<JavaValue> values{detail::ToJavaValue(std::forward<Args>(args))...};
        return detail::JavaResult<R>::From(
            _side, _side->CallMethod(_ref, method, detail::JavaResult<R>::kType, values), method);
    }

private:
    std::shared_ptr<JavaSide> _side;
    JavaRef _ref;
};

namespace detail {

// Throws JavaException: `what` answered `got` where `expected` was asked for.
[[noreturn]] void ThrowJavaTypeMismatch(const std::string& what, JavaType expected, JavaType got);

template <class T>
JavaValue ToJavaValue(T&& value) {
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, bool>) {
        return JavaValue(std::in_place_index<1>, value);
    } else if constexpr (std::is_same_v<U, std::int32_t>) {
        return JavaValue(std::in_place_index<2>, value);
    } else if constexpr (std::is_same_v<U, std::int64_t> || std::is_same_v<U, long long>) {
        return JavaValue(std::in_place_index<3>, static_cast<std::int64_t>(value));
    } else if constexpr (std::is_convertible_v<T, std::string_view>) {
        return JavaValue(std::in_place_index<4>, std::string(std::string_view(value)));
    } else if constexpr (std::is_same_v<U, JavaObject>) {
        return JavaValue(std::in_place_index<5>, value.Ref());
    } else {
        static_assert(kAlwaysFalse<U>, "no Java type for this argument type");
    }
}

template <>
struct JavaResult<void> {
    static constexpr JavaType kType = JavaType::Void;
    static void From(const std::shared_ptr<JavaSide>&, const JavaValue&, const std::string&) {}
};

template <class T, JavaType K>
struct JavaScalarResult {
    static constexpr JavaType kType = K;
    static T From(const std::shared_ptr<JavaSide>&, const JavaValue& v, const std::string& what) {
        if (JavaTypeOfValue(v) != K) {
            ThrowJavaTypeMismatch(what, K, JavaTypeOfValue(v));
        }
        return std::get<static_cast<std::size_t>(K)>(v);
    }
};

template <>
struct JavaResult<bool> : JavaScalarResult<bool, JavaType::Boolean> {};
template <>
struct JavaResult<std::int32_t> : JavaScalarResult<std::int32_t, JavaType::Int> {};
template <>
struct JavaResult<std::int64_t> : JavaScalarResult<std::int64_t, JavaType::Long> {};

// A Java String result; Java null reads as the empty text.
template <>
struct JavaResult<std::string> {
    static constexpr JavaType kType = JavaType::String;
    static std::string From(const std::shared_ptr<JavaSide>&, const JavaValue& v, const std::string& what) {
        if (JavaTypeOfValue(v) == JavaType::Void) {
            return {};
        }
        if (JavaTypeOfValue(v) != JavaType::String) {
            ThrowJavaTypeMismatch(what, JavaType::String, JavaTypeOfValue(v));
        }
        return std::get<std::string>(v);
    }
};

// An object result; Java null gives a null JavaObject.
template <>
struct JavaResult<JavaObject> {
    static constexpr JavaType kType = JavaType::Object;
    static JavaObject From(const std::shared_ptr<JavaSide>& side, const JavaValue& v,
                           const std::string& what) {
        if (JavaTypeOfValue(v) == JavaType::Void) {
            return {};
        }
        if (JavaTypeOfValue(v) != JavaType::Object) {
            ThrowJavaTypeMismatch(what, JavaType::Object, JavaTypeOfValue(v));
        }
        const auto& ref = std::get<JavaRef>(v);
        return ref ? JavaObject(side, ref) : JavaObject();
    }
};

}  // namespace detail
}  // namespace engine
