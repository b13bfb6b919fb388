// The one generic push/check pair of the bridge: `Push(L, value)` puts a C++ value on the Lua stack and
// `Stack<T>::Check(L, idx)` reads one back, for every type that crosses between C++ and scripts.
//
//   numbers        integers exactly (64 bits), floats, enums as plain integers (unboxed)
//   strings        std::string, std::string_view, const char*: bytes with their length, zeros kept
//   byte arrays    std::vector<uint8_t> and std::span<const uint8_t> travel as Lua strings
//   containers     std::vector<T> as an array table, std::optional<T> with nil for nothing
//   callbacks      std::function<R(A...)>: a Lua function becomes a delegate holding it; a C++ callback
//                  pushed to Lua becomes a callable function; each side gets its own original back
//   handles        LuaRef and LuaFunction<Sig> hold any Lua value
//   dynamic values engine::Value: nil, booleans, numbers, strings, math values, engine objects and array
//                  tables of these
//   classes        every other class type is a class registered for scripts: engine objects (and
//                  anything passed by shared_ptr) by reference, one userdata per object, kept in a
//                  weak-valued cache; other classes (vectors, colours) by value, copied into the userdata
//
// Checks never raise Lua errors: they throw ArgError or ScriptError, which the bound function's entry turns
// into a Lua error after its C++ locals are gone. Pushing and checking allocate nothing except when a new
// userdata, string, table or delegate is made.
#pragma once

#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Value.h"
#include "engine/script/Core.h"
#include "engine/script/LuaRef.h"

#ifndef NDEBUG
#include <cassert>
// Asserts that the enclosing scope leaves the Lua stack `delta` slots higher than it found it.
#define KESTREL_STACK_CHECK(L, delta) ::engine::script::detail::StackCheck kestrelStackCheck_((L), (delta))
#else
#define KESTREL_STACK_CHECK(L, delta) ((void)0)
#endif

namespace engine::script {

template <class T, class Enable = void>
struct Stack;

namespace detail {

#ifndef NDEBUG
struct StackCheck {
    StackCheck(lua_State* l, int d) : L(l), expected(lua_gettop(l) + d) {}
    ~StackCheck() {
        if (std::uncaught_exceptions() == 0) {
            assert(lua_gettop(L) == expected && "a binding left the Lua stack unbalanced");
        }
    }
    lua_State* L;
    int expected;
};
#endif

template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsFunction : std::false_type {};
template <class S>
struct IsFunction<std::function<S>> : std::true_type {};
template <class S>
struct IsFunction<LuaFunction<S>> : std::true_type {};
template <class T>
struct IsSpan : std::false_type {};
template <class T, std::size_t N>
struct IsSpan<std::span<T, N>> : std::true_type {};
template <class T>
struct IsTuple : std::false_type {};
template <class... T>
struct IsTuple<std::tuple<T...>> : std::true_type {};

// Types the bridge converts itself; every other class type is a class registered for scripts.
template <class T>
inline constexpr bool kIsBuiltin =
    std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_same_v<T, std::string> ||
    std::is_same_v<T, std::string_view> || std::is_same_v<T, const char*> || std::is_same_v<T, char*> ||
    std::is_same_v<T, std::nullptr_t> || std::is_same_v<T, LuaRef> || std::is_same_v<T, Value> ||
    IsSharedPtr<T>::value || IsVector<T>::value || IsOptional<T>::value || IsFunction<T>::value ||
    IsSpan<T>::value || IsTuple<T>::value;
template <class T>
inline constexpr bool kIsBound = std::is_class_v<T> && !kIsBuiltin<T>;

// Errors raised by checks.
[[noreturn]] void ThrowExpected(lua_State* L, int idx, std::string_view expected);
[[noreturn]] void ThrowUnregistered(const std::type_info& type);
const char* ClassNameFor(lua_State* L, int typeId, const std::type_info& type);
std::string DestroyedMessage(std::string_view className, std::string_view member);

// Object identity for the cache: the engine object, else the most derived object.
template <class T>
const void* IdentityOf(const T* p) {
    if constexpr (std::is_base_of_v<Object, T>) {
        return static_cast<const Object*>(p);
    } else if constexpr (std::is_polymorphic_v<T>) {
        return dynamic_cast<const void*>(p);
    } else {
        return p;
    }
}
template <class T>
const Object* ObjectOf(const T* p) {
    if constexpr (std::is_base_of_v<Object, T>) {
        return static_cast<const Object*>(p);
    } else {
        return nullptr;
    }
}

// Where a push of an object finds the identity table (object → box): through the registry, or at a
// pseudo-index of the running C closure. The bridge's function closures hold it as their second upvalue
// (kIdentityUpvalue), so that what they return is looked up and entered without a registry access.
inline constexpr int kIdentityInRegistry = 0;
inline constexpr int kIdentityUpvalue = 2;

// Pushes the cached box of `key` when it has one compatible with `cls` and returns true; else pushes nothing.
bool PushCached(lua_State* L, const void* key, const ClassInfo* cls, int identity = kIdentityInRegistry);
// Makes a reference box, caches it under `key` and leaves it on the stack.
inline void PushNewReference(lua_State* L, const void* key, const ClassInfo* cls, void* ptr,
                             const Object* object, std::shared_ptr<void>&& holder,
                             int identity = kIdentityInRegistry) {
    EnvState& s = StateOf(L);
    if (s.closing) [[unlikely]] {
        ThrowClosing();
    }
    void* mem = lua_newuserdatauv(L, sizeof(Box), 0);
    // Until its metatable is set the box is plain memory that nothing finalizes, so a failed Take loses
    // nothing.
    const uint32_t slot = s.holders.Take(std::move(holder));
    new (mem) Box{kReferenceBoxMagic, slot, cls, ptr, object};
    lua_rawgeti(L, LUA_REGISTRYINDEX, cls->metatable);
    lua_setmetatable(L, -2);
    if (identity != kIdentityInRegistry) {
        lua_pushvalue(L, -1);
        lua_rawsetp(L, identity, key);
        return;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, s.cache);
    lua_pushvalue(L, -2);
    lua_rawsetp(L, -2, key);
    lua_pop(L, 1);
}

// The registered class of an object whose dynamic type differs from its static one (null if none).
const ClassInfo* FindDynamic(lua_State* L, const std::type_info& type, const Object* object);

// The class to box `p` (static type T, registered as `st`, null when T is not registered) as, and the
// object as a pointer to that class's type.
template <class T>
const ClassInfo* ResolveClass(lua_State* L, T* p, const ClassInfo* st, void*& ptr) {
    ptr = const_cast<void*>(static_cast<const void*>(p));
    // A final class's objects are of that very type.
    if constexpr (std::is_polymorphic_v<T> && !std::is_final_v<T>) {
        const std::type_info& dyn = typeid(*p);
        if (dyn != typeid(T)) {
            const ClassInfo* d = FindDynamic(L, dyn, ObjectOf(p));
            if (d != nullptr && (st == nullptr || d->IsSubclassOf(st))) {
                if (d->type == std::type_index(dyn)) {
                    ptr = const_cast<void*>(dynamic_cast<const void*>(p));
                } else {
                    ptr = d->fromObject(const_cast<Object*>(ObjectOf(p)));
                }
                return d;
            }
        }
    }
    if (st == nullptr) {
        ThrowUnregistered(typeid(T));
    }
    return st;
}

template <class T>
void PushSharedObject(lua_State* L, std::shared_ptr<T>&& p, int identity = kIdentityInRegistry) {
    if (!p) {
        lua_pushnil(L);
        return;
    }
    using U = std::remove_const_t<T>;
    const void* key = IdentityOf(p.get());
    const ClassInfo* st = StateOf(L).ById(TypeId<U>());
    // A box holds its object, so an object this pointer alone owns (a new one) has no box to look up.
    if (st != nullptr && p.use_count() > 1 && PushCached(L, key, st, identity)) {
        return;
    }
    void* ptr = nullptr;
    const ClassInfo* cls = ResolveClass<U>(L, const_cast<U*>(p.get()), st, ptr);
    const Object* object = ObjectOf(p.get());
    std::shared_ptr<void> holder(std::move(p), ptr);
    PushNewReference(L, key, cls, ptr, object, std::move(holder), identity);
}

template <class T>
void PushObjectPointer(lua_State* L, T* p, int identity = kIdentityInRegistry) {
    if (p == nullptr) {
        lua_pushnil(L);
        return;
    }
    using U = std::remove_const_t<T>;
    const void* key = IdentityOf(p);
    const ClassInfo* st = StateOf(L).ById(TypeId<U>());
    if (st != nullptr && PushCached(L, key, st, identity)) {
        return;
    }
    std::shared_ptr<U> shared;
    if constexpr (requires { p->weak_from_this(); }) {
        auto owner = const_cast<U*>(p)->weak_from_this().lock();
        if (!owner) {
            throw ScriptError("an object that nothing owns cannot be passed to scripts");
        }
        shared = std::shared_ptr<U>(std::move(owner), const_cast<U*>(p));
    } else {
        static_assert(sizeof(U) == 0, "objects passed to scripts by pointer must be owned by a shared_ptr");
    }
    void* ptr = nullptr;
    const ClassInfo* cls = ResolveClass<U>(L, const_cast<U*>(p), st, ptr);
    PushNewReference(L, key, cls, ptr, ObjectOf(p), std::move(shared), identity);
}

template <class V, class U>
void PushValueObject(lua_State* L, U&& value) {
    const ClassInfo* cls = StateOf(L).ById(TypeId<V>());
    if (cls == nullptr) {
        ThrowUnregistered(typeid(V));
    }
    if constexpr (std::is_trivially_destructible_v<V>) {
        // Nothing to release: the value lives inside its box.
        constexpr std::size_t offset = (sizeof(Box) + alignof(V) - 1) / alignof(V) * alignof(V);
        static_assert(alignof(V) <= alignof(std::max_align_t),
                      "over-aligned value classes are not supported");
        void* mem = lua_newuserdatauv(L, offset + sizeof(V), 0);
        Box* b = new (mem) Box;
        b->cls = cls;
        b->ptr = new (static_cast<char*>(mem) + offset) V(std::forward<U>(value));
    } else {
        // A slot owns the value, so that it is destroyed also if Lua frees the box unfinalized.
        ThrowIfClosing(L);
        auto owned = std::make_shared<V>(std::forward<U>(value));
        Box* b = new (lua_newuserdatauv(L, sizeof(Box), 0)) Box;
        b->cls = cls;
        b->ptr = owned.get();
        b->slot = StateOf(L).holders.Take(std::move(owned));
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, cls->valueMetatable);
    lua_setmetatable(L, -2);
}

// The bound object at `idx` as a T, or null for nil when `allowNil`.
template <class T>
T* CheckObject(lua_State* L, int idx, bool allowNil) {
    Box* b = ToBox(L, idx);
    const ClassInfo* cls = StateOf(L).ById(TypeId<T>());
    if (b != nullptr && cls != nullptr) {
        if (void* p = CastBox(b, cls)) {
            return static_cast<T*>(p);
        }
    } else if (b == nullptr && allowNil && lua_isnoneornil(L, idx)) {
        return nullptr;
    }
    ThrowExpected(L, idx, ClassNameFor(L, TypeId<T>(), typeid(T)));
}

template <class T>
bool IsObject(lua_State* L, int idx) {
    Box* b = ToBox(L, idx);
    const ClassInfo* cls = StateOf(L).ById(TypeId<T>());
    return b != nullptr && cls != nullptr && CastBox(b, cls) != nullptr;
}

// C++ callbacks held by Lua closures.
template <class F>
struct CallbackHolder {
    void (*destroy)(void*);
    F fn;
};
void PushCallbackClosure(lua_State* L, lua_CFunction thunk, void* holder);
void* NewCallbackHolder(lua_State* L, std::size_t size);

// What a protected body is, for its error messages.
enum Kind : int {
    kFunction = 0,  // arguments are numbered from 1
    kMethod = 1,    // argument 1 is the object, reported as "self"; the rest are numbered from 1
    kProperty = 2,  // argument 3 is the value assigned
};

// Runs `body` (returning the number of results) as the body of a bound C function: an exception becomes a
// Lua error once `body`'s locals are gone. `name` names the function or property in messages.
void StoreCurrentException(lua_State* L, const char* name, int kind) noexcept;
int RaiseStored(lua_State* L);
// Runs `body`; an exception it throws is stored by `store` (which calls StoreCurrentException, and may
// look up only then what names the function) and raised as a Lua error once nothing of C++ is left to
// unwind.
template <class F, class S>
int ProtectWith(lua_State* L, F&& body, S&& store) {
    int results = -1;
    try {
        results = body();
    } catch (...) {
        store();
    }
    if (results < 0) {
        return RaiseStored(L);
    }
    return results;
}
template <class F>
int Protect(lua_State* L, const char* name, int kind, F&& body) {
    return ProtectWith(L, std::forward<F>(body), [&]() noexcept { StoreCurrentException(L, name, kind); });
}

}  // namespace detail

// Pushes `value` onto the stack.
template <class T>
void Push(lua_State* L, T&& value) {
    Stack<std::remove_cv_t<std::remove_reference_t<T>>>::Push(L, std::forward<T>(value));
}
inline void Push(lua_State* L, const char* s) {
    if (s != nullptr) {
        lua_pushstring(L, s);
    } else {
        lua_pushnil(L);
    }
}

// Reads the value at `idx` as T.
template <class T>
T Check(lua_State* L, int idx) {
    return Stack<T>::Check(L, idx);
}

// ---- numbers, booleans, enums ----

template <>
struct Stack<bool> {
    static void Push(lua_State* L, bool b) { lua_pushboolean(L, b); }
    // Lua truth: nil and false are false, everything else true.
    static bool Check(lua_State* L, int idx) { return lua_toboolean(L, idx) != 0; }
    static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TBOOLEAN; }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    // 64-bit unsigned values above the signed range keep their bits (they read back the same).
    static void Push(lua_State* L, T v) { lua_pushinteger(L, static_cast<lua_Integer>(v)); }
    static T Check(lua_State* L, int idx) {
        int isnum = 0;
        lua_Integer v = lua_tointegerx(L, idx, &isnum);
        if (!isnum) {
            if (lua_type(L, idx) == LUA_TNUMBER) {
                throw detail::ArgError(idx, "number has no integer representation");
            }
            detail::ThrowExpected(L, idx, "integer");
        }
        if constexpr (sizeof(T) < sizeof(lua_Integer) || (std::is_unsigned_v<T> && sizeof(T) < 8)) {
            if (v < static_cast<lua_Integer>(std::numeric_limits<T>::min()) ||
                v > static_cast<lua_Integer>(std::numeric_limits<T>::max())) {
                throw detail::ArgError(idx, "number out of range");
            }
        }
        return static_cast<T>(v);
    }
    // Overloads tell integers from floats by Lua's number subtype; a single function takes 3.0 as 3.
    static bool Is(lua_State* L, int idx) { return lua_isinteger(L, idx) != 0; }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static void Push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
    static T Check(lua_State* L, int idx) {
        int isnum = 0;
        lua_Number v = lua_tonumberx(L, idx, &isnum);
        if (!isnum) {
            detail::ThrowExpected(L, idx, "number");
        }
        return static_cast<T>(v);
    }
    static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TNUMBER; }
};

// Enumerations travel as their plain integer value.
template <class T>
struct Stack<T, std::enable_if_t<std::is_enum_v<T>>> {
    using U = std::underlying_type_t<T>;
    static void Push(lua_State* L, T v) { lua_pushinteger(L, static_cast<lua_Integer>(static_cast<U>(v))); }
    static T Check(lua_State* L, int idx) { return static_cast<T>(Stack<U>::Check(L, idx)); }
    static bool Is(lua_State* L, int idx) { return lua_isinteger(L, idx) != 0; }
};

// ---- strings and bytes ----

template <>
struct Stack<std::string_view> {
    static void Push(lua_State* L, std::string_view s) { lua_pushlstring(L, s.data(), s.size()); }
    // A view of the Lua string, valid while the value stays on the stack. Numbers are converted.
    static std::string_view Check(lua_State* L, int idx) {
        std::size_t n = 0;
        const char* s = lua_type(L, idx) == LUA_TSTRING || lua_type(L, idx) == LUA_TNUMBER
                            ? lua_tolstring(L, idx, &n)
                            : nullptr;
        if (s == nullptr) {
            detail::ThrowExpected(L, idx, "string");
        }
        return {s, n};
    }
    static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING; }
};

template <>
struct Stack<std::string> {
    static void Push(lua_State* L, const std::string& s) { lua_pushlstring(L, s.data(), s.size()); }
    static std::string Check(lua_State* L, int idx) {
        return std::string(Stack<std::string_view>::Check(L, idx));
    }
    static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING; }
};

template <>
struct Stack<const char*> {
    static void Push(lua_State* L, const char* s) { script::Push(L, s); }
    static const char* Check(lua_State* L, int idx) { return Stack<std::string_view>::Check(L, idx).data(); }
    static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING; }
};
template <>
struct Stack<char*> : Stack<const char*> {};

template <>
struct Stack<std::vector<uint8_t>> {
    static void Push(lua_State* L, const std::vector<uint8_t>& b) {
        lua_pushlstring(L, reinterpret_cast<const char*>(b.data()), b.size());
    }
    static std::vector<uint8_t> Check(lua_State* L, int idx) {
        std::string_view s = Stack<std::string_view>::Check(L, idx);
        return {reinterpret_cast<const uint8_t*>(s.data()),
                reinterpret_cast<const uint8_t*>(s.data()) + s.size()};
    }
    static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING; }
};

template <>
struct Stack<std::span<const uint8_t>> {
    static void Push(lua_State* L, std::span<const uint8_t> b) {
        lua_pushlstring(L, reinterpret_cast<const char*>(b.data()), b.size());
    }
    // A view of the Lua string, valid while the value stays on the stack.
    static std::span<const uint8_t> Check(lua_State* L, int idx) {
        std::string_view s = Stack<std::string_view>::Check(L, idx);
        return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
    }
    static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING; }
};

template <>
struct Stack<std::nullptr_t> {
    static void Push(lua_State* L, std::nullptr_t) { lua_pushnil(L); }
    static std::nullptr_t Check(lua_State*, int) { return nullptr; }
    static bool Is(lua_State* L, int idx) { return lua_isnoneornil(L, idx); }
};

// ---- containers ----

template <class T, class A>
struct Stack<std::vector<T, A>, std::enable_if_t<!std::is_same_v<T, uint8_t>>> {
    static void Push(lua_State* L, const std::vector<T, A>& v) {
        lua_createtable(L, static_cast<int>(v.size()), 0);
        for (std::size_t i = 0; i < v.size(); ++i) {
            script::Push(L, v[i]);
            lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
        }
    }
    static std::vector<T, A> Check(lua_State* L, int idx) {
        if (lua_type(L, idx) != LUA_TTABLE) {
            detail::ThrowExpected(L, idx, "table");
        }
        idx = lua_absindex(L, idx);
        std::vector<T, A> out;
        lua_Unsigned n = lua_rawlen(L, idx);
        out.reserve(n);
        for (lua_Unsigned i = 1; i <= n; ++i) {
            lua_rawgeti(L, idx, static_cast<lua_Integer>(i));
            try {
                out.push_back(Stack<T>::Check(L, -1));
            } catch (const detail::ArgError& e) {
                lua_pop(L, 1);
                throw detail::ArgError(idx, "element " + std::to_string(i) + ": " + e.what());
            }
            lua_pop(L, 1);
        }
        return out;
    }
    static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TTABLE; }
};

template <class T>
struct Stack<std::optional<T>> {
    static void Push(lua_State* L, const std::optional<T>& v) {
        if (v) {
            script::Push(L, *v);
        } else {
            lua_pushnil(L);
        }
    }
    static std::optional<T> Check(lua_State* L, int idx) {
        if (lua_isnoneornil(L, idx)) {
            return std::nullopt;
        }
        return Stack<T>::Check(L, idx);
    }
    static bool Is(lua_State* L, int idx) { return lua_isnoneornil(L, idx) || Stack<T>::Is(L, idx); }
};

// ---- handles ----

template <>
struct Stack<LuaRef> {
    static void Push(lua_State* L, const LuaRef& r) { r.Push(L); }
    static LuaRef Check(lua_State* L, int idx) { return LuaRef::FromStack(L, idx); }
    static bool Is(lua_State*, int) { return true; }
};

template <class S>
struct Stack<LuaFunction<S>> {
    static void Push(lua_State* L, const LuaFunction<S>& f) { f.Ref().Push(L); }
    static LuaFunction<S> Check(lua_State* L, int idx) {
        int t = lua_type(L, idx);
        if (t != LUA_TFUNCTION && t != LUA_TNIL && t != LUA_TNONE) {
            detail::ThrowExpected(L, idx, "function");
        }
        return LuaFunction<S>(LuaRef::FromStack(L, idx));
    }
    static bool Is(lua_State* L, int idx) {
        return lua_type(L, idx) == LUA_TFUNCTION || lua_isnoneornil(L, idx);
    }
};

// ---- dynamic values ----

// engine::Value, the one-value-of-any-kind of callbacks such as EventWithParam. Lua nil, booleans, integers,
// floats and strings map to the matching kinds; the math value classes (Vector2, Vector3, Vector4,
// Quaternion, Color, Rect) to theirs; engine objects to Object; an array table (keys 1..n and no others)
// to a List of its elements. Anything else (functions, tables with other keys, objects that are not
// engine objects, tables nested deeper than kMaxValueDepth) is refused with an argument error.
template <>
struct Stack<Value> {
    static constexpr int kMaxValueDepth = 32;
    static void Push(lua_State* L, const Value& v);
    static Value Check(lua_State* L, int idx);
    static bool Is(lua_State* L, int idx);
};

// ---- bound classes ----

// A registered class by value: engine objects are pushed by reference, everything else is copied.
template <class T, class Enable>
struct Stack {
    static_assert(detail::kIsBound<T>, "no conversion between this type and Lua");
    template <class U>
    static void Push(lua_State* L, U&& v) {
        if constexpr (std::is_base_of_v<Object, T>) {
            detail::PushObjectPointer(L, &v);
        } else {
            detail::PushValueObject<T>(L, std::forward<U>(v));
        }
    }
    static T Check(lua_State* L, int idx) { return *detail::CheckObject<T>(L, idx, false); }
    static bool Is(lua_State* L, int idx) { return detail::IsObject<T>(L, idx); }
};

template <class T>
struct Stack<T*, std::enable_if_t<detail::kIsBound<std::remove_const_t<T>>>> {
    using U = std::remove_const_t<T>;
    static void Push(lua_State* L, T* p) { detail::PushObjectPointer(L, p); }
    static T* Check(lua_State* L, int idx) { return detail::CheckObject<U>(L, idx, true); }
    static bool Is(lua_State* L, int idx) { return lua_isnoneornil(L, idx) || detail::IsObject<U>(L, idx); }
};

template <class T>
struct Stack<std::shared_ptr<T>, std::enable_if_t<detail::kIsBound<std::remove_const_t<T>>>> {
    using U = std::remove_const_t<T>;
    static void Push(lua_State* L, std::shared_ptr<T> p) { detail::PushSharedObject(L, std::move(p)); }
    static std::shared_ptr<T> Check(lua_State* L, int idx) {
        U* p = detail::CheckObject<U>(L, idx, true);
        if (p == nullptr) {
            return nullptr;
        }
        detail::Box* b = detail::ToBox(L, idx);
        if (!b->IsReference()) {
            throw detail::ArgError(idx, "a value cannot be shared");
        }
        return std::shared_ptr<T>(detail::StateOf(L).holders.At(b->slot), p);
    }
    static bool Is(lua_State* L, int idx) { return lua_isnoneornil(L, idx) || detail::IsObject<U>(L, idx); }
};

// ---- callbacks ----

namespace detail {

// A Lua function called as a C++ callback. Copies share the one registry reference.
template <class R, class... A>
struct LuaDelegate {
    std::shared_ptr<const LuaRef> fn;
    R operator()(A... args) const { return fn->template Call<R>(std::forward<A>(args)...); }
};

template <class P>
struct Arg;

template <class R, class... A>
struct CallbackThunk {
    using F = std::function<R(A...)>;
    template <std::size_t... I>
    static int Call(lua_State* L, const F& f, std::index_sequence<I...>) {
        (void)L;
        if constexpr (std::is_void_v<R>) {
            f(Arg<A>::Get(L, static_cast<int>(I) + 1)...);
            return 0;
        } else {
            script::Push(L, f(Arg<A>::Get(L, static_cast<int>(I) + 1)...));
            return 1;
        }
    }
    static int Entry(lua_State* L) {
        auto* h = static_cast<CallbackHolder<F>*>(lua_touserdata(L, lua_upvalueindex(1)));
        return Protect(L, "callback", kFunction,
                       [&] { return Call(L, h->fn, std::index_sequence_for<A...>{}); });
    }
};

}  // namespace detail

template <class R, class... A>
struct Stack<std::function<R(A...)>> {
    using F = std::function<R(A...)>;
    using Delegate = detail::LuaDelegate<R, A...>;
    using Thunk = detail::CallbackThunk<R, A...>;

    static void Push(lua_State* L, const F& f) {
        if (!f) {
            lua_pushnil(L);
            return;
        }
        // A Lua function that went through C++ comes back as itself.
        if (const Delegate* d = f.template target<Delegate>()) {
            d->fn->Push(L);
            return;
        }
        using H = detail::CallbackHolder<F>;
        void* mem = detail::NewCallbackHolder(L, sizeof(H));
        new (mem) H{[](void* p) { static_cast<H*>(p)->~H(); }, f};
        detail::PushCallbackClosure(L, &Thunk::Entry, mem);
    }
    static F Check(lua_State* L, int idx) {
        int t = lua_type(L, idx);
        if (t == LUA_TNIL || t == LUA_TNONE) {
            return {};
        }
        if (t != LUA_TFUNCTION) {
            detail::ThrowExpected(L, idx, "function");
        }
        // A C++ callback that went through Lua comes back as itself.
        if (lua_tocfunction(L, idx) == &Thunk::Entry) {
            lua_getupvalue(L, idx, 1);
            auto* h = static_cast<detail::CallbackHolder<F>*>(lua_touserdata(L, -1));
            F f = h->fn;
            lua_pop(L, 1);
            return f;
        }
        return Delegate{std::make_shared<const LuaRef>(LuaRef::FromStack(L, idx))};
    }
    static bool Is(lua_State* L, int idx) {
        return lua_type(L, idx) == LUA_TFUNCTION || lua_isnoneornil(L, idx);
    }
};

namespace detail {

// How a parameter of type P is read from the stack. References and pointers to registered classes refer to
// the object inside the userdata (no copy); everything else is converted by value.
template <class P>
struct Arg {
    using D = std::remove_cv_t<std::remove_reference_t<P>>;
    static constexpr bool kRef = std::is_reference_v<P> && kIsBound<D>;
    static decltype(auto) Get(lua_State* L, int idx) {
        if constexpr (kRef) {
            return static_cast<D&>(*CheckObject<D>(L, idx, false));
        } else {
            return Stack<D>::Check(L, idx);
        }
    }
    static bool Is(lua_State* L, int idx) { return Stack<D>::Is(L, idx); }
    static constexpr bool kOptional = IsOptional<D>::value;
};

// Pushes one result; objects find the identity table at `identity` (kIdentityInRegistry or a pseudo-index).
template <class V>
void PushResultValue(lua_State* L, V&& v, int identity) {
    using D = std::remove_cv_t<std::remove_reference_t<V>>;
    if constexpr (IsSharedPtr<D>::value) {
        if constexpr (kIsBound<std::remove_const_t<typename D::element_type>>) {
            D p(std::forward<V>(v));
            PushSharedObject(L, std::move(p), identity);
        } else {
            script::Push(L, std::forward<V>(v));
        }
    } else if constexpr (std::is_pointer_v<D>) {
        if constexpr (kIsBound<std::remove_const_t<std::remove_pointer_t<D>>>) {
            PushObjectPointer(L, v, identity);
        } else {
            script::Push(L, std::forward<V>(v));
        }
    } else if constexpr (kIsBound<D> && std::is_base_of_v<Object, D>) {
        PushObjectPointer(L, &v, identity);
    } else {
        script::Push(L, std::forward<V>(v));
    }
}

// Pushes a function's result: nothing for void, each element of a tuple, else one value. The bound
// functions' entries pass kIdentityUpvalue: their closures hold the identity table.
template <class R>
int PushResult(lua_State* L, R&& r, int identity = kIdentityInRegistry) {
    using D = std::remove_cv_t<std::remove_reference_t<R>>;
    if constexpr (IsTuple<D>::value) {
        std::apply(
            [L, identity](auto&&... v) { (PushResultValue(L, std::forward<decltype(v)>(v), identity), ...); },
            std::forward<R>(r));
        return static_cast<int>(std::tuple_size_v<D>);
    } else {
        PushResultValue(L, std::forward<R>(r), identity);
        return 1;
    }
}

}  // namespace detail

// ---- LuaRef's typed members ----

template <class T>
T LuaRef::As() const {
    lua_State* L = State();
    KESTREL_STACK_CHECK(L, 0);
    Push(L);
    try {
        T v = Stack<T>::Check(L, -1);
        lua_pop(L, 1);
        return v;
    } catch (...) {
        lua_pop(L, 1);
        throw;
    }
}

template <class T, class K>
T LuaRef::Get(const K& key) const {
    lua_State* L = State();
    KESTREL_STACK_CHECK(L, 0);
    Push(L);
    if (lua_type(L, -1) != LUA_TTABLE) {
        lua_pop(L, 1);
        throw ScriptError("indexing a value that is not a table");
    }
    script::Push(L, key);
    lua_rawget(L, -2);
    try {
        T v = Stack<T>::Check(L, -1);
        lua_pop(L, 2);
        return v;
    } catch (...) {
        lua_pop(L, 2);
        throw;
    }
}

template <class K, class V>
void LuaRef::Set(const K& key, V&& value) const {
    lua_State* L = State();
    KESTREL_STACK_CHECK(L, 0);
    Push(L);
    if (lua_type(L, -1) != LUA_TTABLE) {
        lua_pop(L, 1);
        throw ScriptError("indexing a value that is not a table");
    }
    const int table = lua_gettop(L);
    try {
        script::Push(L, key);
        script::Push(L, std::forward<V>(value));
    } catch (...) {
        lua_settop(L, table - 1);
        throw;
    }
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

template <class R, class... A>
inline R LuaRef::Call(A&&... args) const {
    // The per-frame entry calls go through here: when no Lua code runs (the frame loop's calls) one test
    // lets the call in, and nothing but lua_rawgeti and lua_pcall is called when no arguments are passed
    // and nothing is returned.
    detail::EnvCore* core = _core.get();
    const void* me = detail::CurrentThreadMarker();
    const bool outer = core != nullptr && core->idle.load(std::memory_order_relaxed) == me;
    int handler = 1;
    if (!outer) [[unlikely]] {
        // A call made while Lua code runs, or a handle that cannot be used here.
        if (core == nullptr || core->L == nullptr || core->mainThread != me) {
            ThrowUnusable();
        }
        handler = detail::PushNestedMessageHandler(core->L);
    }
    lua_State* L = core->L;
    lua_rawgeti(L, LUA_REGISTRYINDEX, _ref);
    // Numbers, booleans and enumerations are pushed without a check that could throw; anything else may
    // throw, and the stack is then put back.
    constexpr bool kPlainArgs =
        ((std::is_arithmetic_v<std::remove_cvref_t<A>> || std::is_enum_v<std::remove_cvref_t<A>>)&&...);
    if constexpr (kPlainArgs) {
        (script::Push(L, std::forward<A>(args)), ...);
    } else {
        const int function = lua_gettop(L);
        try {
            (script::Push(L, std::forward<A>(args)), ...);
        } catch (...) {
            lua_settop(L, handler == 1 ? function - 1 : handler - 1);
            throw;
        }
    }
    constexpr int nresults = std::is_void_v<R> ? 0 : 1;
    if (outer) {
        core->idle.store(nullptr, std::memory_order_relaxed);
    }
    const int status = lua_pcall(L, static_cast<int>(sizeof...(A)), nresults, handler);
    if (outer) {
        core->idle.store(me, std::memory_order_relaxed);
    }
    if (status != LUA_OK) {
        detail::ThrowCallError(L, handler);
    }
    if constexpr (std::is_void_v<R>) {
        if (handler != 1) {
            lua_settop(L, handler - 1);
        }
    } else {
        const int top = handler == 1 ? lua_gettop(L) - 1 : handler - 1;
        try {
            R r = Stack<R>::Check(L, -1);
            lua_settop(L, top);
            return r;
        } catch (const std::exception& e) {
            lua_settop(L, top);
            throw ScriptError(std::string("bad result of a Lua function: ") + e.what());
        }
    }
}

}  // namespace engine::script
