// Lua values kept by C++: a registry reference owned by a small move-only handle, and the error that a
// failed Lua call raises in C++.
//
// A LuaRef keeps its value alive until the handle is destroyed. Destroyed on the main thread it releases
// the reference at once; destroyed on any other thread (a network callback dropping a script callback)
// it queues the reference, and the state's next Tick releases it. A handle may outlive its state; it then
// holds nothing and calling through it throws. The typed members (As, Get, Set, Call) are defined in
// Stack.h; include LuaEnv.h to use them.
#pragma once

#include <cassert>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/script/Core.h"

namespace engine::script {

// A Lua error seen from C++: the Lua message and the traceback (chunk names and line numbers) of where
// it was raised. what() is the message, a new line and the traceback.
class LuaError : public std::runtime_error {
public:
    LuaError(std::string message, std::string traceback);
    const std::string& Message() const { return _message; }
    const std::string& Traceback() const { return _traceback; }

private:
    std::string _message;
    std::string _traceback;
};

class LuaRef {
public:
    LuaRef() = default;
    LuaRef(LuaRef&& other) noexcept : _ref(other._ref), _core(std::move(other._core)) {
        other._ref = LUA_NOREF;
    }
    LuaRef& operator=(LuaRef&& other) noexcept;
    LuaRef(const LuaRef&) = delete;
    LuaRef& operator=(const LuaRef&) = delete;
    ~LuaRef() { Reset(); }

    // A handle to the value at `idx` of `L`'s stack (nil makes an empty handle).
    static LuaRef FromStack(lua_State* L, int idx);

    // True when the handle holds a value other than nil.
    bool IsValid() const { return _ref >= 0 && _core && _core->L != nullptr; }
    explicit operator bool() const { return IsValid(); }
    // The Lua type (LUA_TNIL for an empty handle).
    int Type() const;
    bool IsFunction() const { return Type() == LUA_TFUNCTION; }
    bool IsTable() const { return Type() == LUA_TTABLE; }

    // Pushes the value (nil for an empty handle) onto `L`, which must belong to the same state.
    void Push(lua_State* L) const;
    // Another handle to the same value. Main thread only.
    LuaRef Copy() const;
    // Drops the value (see the class comment for when the reference is released).
    void Reset() noexcept;

    // The state's main lua_State; throws LuaError when the state is closed and std::logic_error off the
    // main thread (script code runs on the main thread only).
    lua_State* State() const {
        if (_core && _core->L != nullptr && _core->mainThread == detail::CurrentThreadMarker()) {
            return _core->L;
        }
        ThrowUnusable();
    }

    // The value converted to T (throws ScriptError when it is not one).
    template <class T>
    T As() const;
    // Table access without metamethods: self[key].
    template <class T = LuaRef, class K>
    T Get(const K& key) const;
    template <class K, class V>
    void Set(const K& key, V&& value) const;
    // Calls the value with `args`; R is void, a single result type or LuaRef. A Lua error becomes a
    // LuaError carrying the traceback.
    template <class R = void, class... A>
    [[gnu::always_inline]] inline R Call(A&&... args) const;

    // The same value, by registry slot (tests of the release path).
    int RegistrySlot() const { return _ref; }

private:
    [[noreturn]] void ThrowUnusable() const;
    LuaRef(std::shared_ptr<detail::EnvCore> core, int ref) : _ref(ref), _core(std::move(core)) {}

    // The slot comes first: holders that lay out their hot fields for the cache read only it per call.
    int _ref = LUA_NOREF;
    std::shared_ptr<detail::EnvCore> _core;
};

// A handle to a Lua function with a C++ signature: LuaFunction<void()>, LuaFunction<int(std::string)>.
template <class Sig>
class LuaFunction;

template <class R, class... A>
class LuaFunction<R(A...)> {
public:
    LuaFunction() = default;
    explicit LuaFunction(LuaRef ref) : _ref(std::move(ref)) {}
    explicit operator bool() const { return _ref.IsFunction(); }
    R operator()(A... args) const { return _ref.Call<R>(std::forward<A>(args)...); }
    const LuaRef& Ref() const { return _ref; }

private:
    LuaRef _ref;
};

namespace detail {

// The message handler of protected calls from C++: the message and Lua's traceback.
int Traceback(lua_State* L);
// Pushes the traceback message handler unless it already sits at index 1 of the current frame; returns its
// index. The state keeps the handler at index 1 of its base frame (code using the raw C API on the state
// must leave it there), so calls made while no Lua code runs (the frame loop's) need not look. Index 1 is
// always an acceptable index, so no stack size check is needed.
int PushNestedMessageHandler(lua_State* L);
inline int PushMessageHandler(lua_State* L, const EnvCore& core) {
    if (core.idle.load(std::memory_order_relaxed) == CurrentThreadMarker()) {
        assert(lua_tocfunction(L, 1) == &Traceback && "the message handler at index 1 was removed");
        return 1;
    }
    return PushNestedMessageHandler(L);
}
// Throws the LuaError of a failed call whose handler is at `handler`.
[[noreturn, gnu::cold]] void ThrowCallError(lua_State* L, int handler);
// Builds the LuaError of a failed protected call whose error object is on top, then restores `top`.
LuaError PopError(lua_State* L, int top);

}  // namespace detail

}  // namespace engine::script
