// The record of what a state's registrations made visible to scripts, in registration order: every class,
// static class and enumeration with its members, their Lua types and their descriptions, grouped by the
// layer whose bindings registered them. The script API reference and the editor annotation stubs are
// written from it (ApiReference.h); nothing in the bridge's calls reads it.
//
// The builders of Binder.h fill it as they register. A description may start with the parameter names in
// parentheses, "(width, height) Sizes are clamped to 0..8192.": the reference and the stubs use them;
// without them parameters are named after their types.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <typeindex>
#include <vector>

#include "engine/core/Value.h"
#include "engine/script/Stack.h"

namespace engine::script {

template <class S>
class LuaFunction;

// A type as scripts see it.
struct ApiType {
    enum class Kind { Any, Nil, Boolean, Integer, Number, String, Function, Object, List, Optional };
    Kind kind = Kind::Any;
    // Object: the C++ class or enumeration, named by its registered name when it has one.
    std::type_index type{typeid(void)};
    bool enumeration = false;  // Object: `type` is an enumeration (an integer where it has no name)
    // List and Optional: the item; Function: the parameters.
    std::vector<ApiType> items;
    // Function: the results.
    std::vector<ApiType> results;

    static ApiType Of(Kind k) {
        ApiType t;
        t.kind = k;
        return t;
    }
};

// One way to call a function: its parameters (an Optional parameter may be left out), its results and
// the description given with that registration.
struct ApiSignature {
    std::vector<ApiType> params;
    std::vector<ApiType> results;
    std::vector<std::string> paramNames;  // from the description, when it names them
    std::string doc;
};

struct ApiMember {
    enum class Kind { Constructor, Method, Function, RawFunction, Property, StaticProperty, Metamethod };
    Kind kind = Kind::Method;
    std::string name;
    std::string doc;                      // properties
    std::vector<ApiSignature> overloads;  // callables: one per registration of the name
    ApiType type;                         // properties
    bool readOnly = false;
    std::string section;  // the layer whose bindings added it
};

struct ApiEnumValue {
    std::string name;
    int64_t value = 0;
    std::string doc;
};

struct ApiClass {
    enum class Kind { Class, Static, Enum };
    Kind kind = Kind::Class;
    std::string name;
    std::string parent;  // classes: the registered base class, if any
    std::type_index type{typeid(void)};
    std::string doc;
    std::string section;  // the layer whose bindings declared it
    std::vector<ApiMember> members;
    std::vector<ApiEnumValue> values;  // enumerations
};

struct ApiSection {
    std::string id;  // the layer's folder below src/ ("engine/render", "launch/paths")
    std::string title;
    std::string doc;
};

class BindingCatalog {
public:
    // The catalog of `env`'s state, created on first use.
    static BindingCatalog& Of(LuaEnv& env);
    static BindingCatalog& Of(lua_State* L);

    // Registrations from here on belong to the layer `id` (the generated InstallAllBindings calls it
    // before each layer's bindings).
    void BeginSection(std::string_view id);
    // The current layer's page title and its introduction.
    void DescribeSection(std::string_view title, std::string_view doc);

    // The class, static class or enumeration of that name, added when new.
    ApiClass& Class(std::string_view name, ApiClass::Kind kind, std::type_index type,
                    std::string_view parent);
    // Adds a member (a callable registered again under its name in the same place adds an overload).
    void AddCallable(ApiClass& cls, ApiMember::Kind kind, std::string_view name, ApiSignature signature,
                     const char* doc);
    void AddProperty(ApiClass& cls, ApiMember::Kind kind, std::string_view name, ApiType type, bool readOnly,
                     std::string_view doc);
    void AddEnumValue(ApiClass& cls, std::string_view name, int64_t value, const char* doc);

    // The registered name of a C++ class or enumeration, or empty.
    std::string NameOf(std::type_index type) const;

    const std::vector<ApiSection>& Sections() const { return _sections; }
    // Classes in the order of their first registration.
    std::vector<const ApiClass*> Classes() const;
    const ApiClass* Find(std::string_view name) const;

private:
    ApiSection& Current();

    std::vector<ApiSection> _sections;
    std::size_t _current = 0;
    std::deque<ApiClass> _classes;
    std::map<std::string, ApiClass*, std::less<>> _byName;
    std::map<std::type_index, std::string> _names;
};

// Splits a description that starts with "(a, b) " into the parameter names and the rest.
std::pair<std::vector<std::string>, std::string> SplitParamNames(std::string_view doc);

namespace detail {

template <class T>
struct ApiTypeOf;

template <class T>
ApiType ApiTypeFor() {
    return ApiTypeOf<std::remove_cv_t<std::remove_reference_t<T>>>::Get();
}

template <class T>
struct ApiTypeOf {
    static ApiType Get() {
        if constexpr (std::is_same_v<T, bool>) {
            return ApiType::Of(ApiType::Kind::Boolean);
        } else if constexpr (std::is_enum_v<T>) {
            ApiType t = ApiType::Of(ApiType::Kind::Object);
            t.type = typeid(T);
            t.enumeration = true;
            return t;
        } else if constexpr (std::is_integral_v<T>) {
            return ApiType::Of(ApiType::Kind::Integer);
        } else if constexpr (std::is_floating_point_v<T>) {
            return ApiType::Of(ApiType::Kind::Number);
        } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view> ||
                             std::is_same_v<T, const char*> || std::is_same_v<T, char*> ||
                             std::is_same_v<T, std::vector<uint8_t>> ||
                             std::is_same_v<T, std::span<const uint8_t>>) {
            return ApiType::Of(ApiType::Kind::String);
        } else if constexpr (std::is_same_v<T, std::nullptr_t> || std::is_void_v<T>) {
            return ApiType::Of(ApiType::Kind::Nil);
        } else if constexpr (std::is_same_v<T, LuaRef> || std::is_same_v<T, Value>) {
            return ApiType::Of(ApiType::Kind::Any);
        } else if constexpr (std::is_pointer_v<T>) {
            return ApiTypeFor<std::remove_pointer_t<T>>();
        } else if constexpr (std::is_class_v<T>) {
            ApiType t = ApiType::Of(ApiType::Kind::Object);
            t.type = typeid(T);
            return t;
        } else {
            return ApiType::Of(ApiType::Kind::Any);
        }
    }
};
template <class T>
struct ApiTypeOf<std::shared_ptr<T>> {
    static ApiType Get() { return ApiTypeFor<T>(); }
};
template <class T, class A>
struct ApiTypeOf<std::vector<T, A>> {
    static ApiType Get() {
        if constexpr (std::is_same_v<T, uint8_t>) {
            return ApiType::Of(ApiType::Kind::String);
        } else {
            ApiType t = ApiType::Of(ApiType::Kind::List);
            t.items.push_back(ApiTypeFor<T>());
            return t;
        }
    }
};
template <class T>
struct ApiTypeOf<std::optional<T>> {
    static ApiType Get() {
        ApiType t = ApiType::Of(ApiType::Kind::Optional);
        t.items.push_back(ApiTypeFor<T>());
        return t;
    }
};
template <class R, class... A>
struct ApiTypeOf<std::function<R(A...)>> {
    static ApiType Get() {
        ApiType t = ApiType::Of(ApiType::Kind::Function);
        (t.items.push_back(ApiTypeFor<A>()), ...);
        if constexpr (!std::is_void_v<R>) {
            t.results.push_back(ApiTypeFor<R>());
        }
        return t;
    }
};
template <class R, class... A>
struct ApiTypeOf<LuaFunction<R(A...)>> : ApiTypeOf<std::function<R(A...)>> {};

// A parameter: objects passed by pointer or shared pointer may be nil.
template <class P>
ApiType ApiParamFor() {
    using D = std::remove_cv_t<std::remove_reference_t<P>>;
    ApiType t = ApiTypeFor<D>();
    if constexpr (std::is_pointer_v<D> || IsSharedPtr<D>::value) {
        ApiType o = ApiType::Of(ApiType::Kind::Optional);
        o.items.push_back(std::move(t));
        return o;
    } else {
        return t;
    }
}

// A function's results: none for void, each element of a tuple, else one.
template <class R>
std::vector<ApiType> ApiResultsFor() {
    using D = std::remove_cv_t<std::remove_reference_t<R>>;
    if constexpr (std::is_void_v<D>) {
        return {};
    } else if constexpr (IsTuple<D>::value) {
        return []<std::size_t... I>(std::index_sequence<I...>) {
            return std::vector<ApiType>{ApiTypeFor<std::tuple_element_t<I, D>>()...};
        }
        (std::make_index_sequence<std::tuple_size_v<D>>{});
    } else {
        return {ApiTypeFor<D>()};
    }
}

template <class R, class... A>
ApiSignature ApiSignatureFor() {
    ApiSignature s;
    (s.params.push_back(ApiParamFor<A>()), ...);
    s.results = ApiResultsFor<R>();
    return s;
}

}  // namespace detail
}  // namespace engine::script
