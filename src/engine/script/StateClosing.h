// Whether a Lua state is closing, kept as a flag in the state's registry so that every piece of C code
// running in the state can read it: the bridge, the built-in modules (which also run in states that no
// LuaEnv made), a host's own modules.
//
// While lua_close runs the finalizers of the state's objects, Lua no longer marks new objects for
// finalization: a userdata a finalizer makes then is freed without its __gc, and whatever C++ state it
// holds is lost. Code that makes such userdata reads this flag and refuses instead.
//
// Header-only and on Lua alone, so that the built-in modules can use it without the bridge.
#pragma once

#include <lua.hpp>

namespace engine::script {

class StateClosing {
public:
    // The registry field of the flag.
    static constexpr const char* kRegistryKey = "kestrel.state.closing";

    // Sets the flag; called right before lua_close (LuaEnv) or from a finalizer that only runs then.
    // Creates the field; a state that sets it before closing (Prepare) makes this allocation-free.
    static void Mark(lua_State* L) { Set(L, true); }
    // Creates the field unset, so that a later Mark cannot fail for want of memory.
    static void Prepare(lua_State* L) { Set(L, false); }
    // True once the state has begun to close.
    static bool Is(lua_State* L) {
        const bool closing =
            lua_getfield(L, LUA_REGISTRYINDEX, kRegistryKey) == LUA_TBOOLEAN && lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
        return closing;
    }
    // True while a finalizer runs: Lua refuses every collector request then, and answers -1.
    static bool InFinalizer(lua_State* L) { return lua_gc(L, LUA_GCISRUNNING) < 0; }

private:
    static void Set(lua_State* L, bool closing) {
        lua_pushboolean(L, closing ? 1 : 0);
        lua_setfield(L, LUA_REGISTRYINDEX, kRegistryKey);
    }
};

}  // namespace engine::script
