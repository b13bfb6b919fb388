// Helpers the built-in modules share for crossing between Lua and C++ safely.
//
// Lua raises errors with longjmp, which must never jump over a live C++ object with a destructor, and
// a C++ exception must never travel through Lua's C frames. Every module function therefore runs its
// body through `Protected`: the body throws `ScriptError` (or lets any std::exception escape), the
// exception is turned into a message on the Lua stack once the body's locals are gone, and only then
// is the Lua error raised. Argument checks that raise Lua errors themselves (luaL_check*) are done
// before the body creates any C++ object.
#pragma once

#include <lua.hpp>

#include <exception>
#include <stdexcept>
#include <string>

namespace engine::script::modules {

// A failure reported to the calling script as a Lua error with this message.
class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Thrown when the error value to raise is already on top of the Lua stack (an error caught from a
// script callback with lua_pcall), so it reaches the caller unchanged.
struct PendingLuaError {};

// Runs `body`, which returns the number of results it pushed, and raises any exception it throws as a
// Lua error after the body has unwound.
template <class Body>
int Protected(lua_State* L, Body&& body) {
    bool failed = false;
    int results = 0;
    try {
        results = body();
    } catch (const PendingLuaError&) {
        failed = true;
    } catch (const std::exception& e) {
        lua_pushstring(L, e.what());
        failed = true;
    }
    if (failed) {
        return lua_error(L);
    }
    return results;
}

}  // namespace engine::script::modules
