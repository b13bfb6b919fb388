// How the built-in modules make sure that closing a Lua state leaves none of their handles' C++ state
// behind, in a LuaEnv's state and in a bare one alike.
//
// Lua marks a userdata for finalization when it gets a metatable with __gc, except while lua_close runs
// the finalizers: what a finalizer makes then is freed without its __gc. So:
//   - a handle is refused once the state's closing flag (StateClosing) is set. A LuaEnv sets it before it
//     closes the state; in any state, the watcher sets it when lua_close finalizes it;
//   - a handle made inside a finalizer before that (lua_close runs the finalizers newest first, and the
//     watcher is made when a module opens, so it is not the first) is linked into the watcher, which
//     releases it when it is finalized at close, should Lua never finalize the handle itself.
// Handles made outside finalizers are only counted: Lua finalizes them.
//
// The watcher is one userdata per state in the registry, shared by both modules; a module opener installs
// it. It is finalized only when the state closes, since the registry holds it.
#pragma once

#include <lua.hpp>

#include <cstddef>

namespace engine::script::modules {

// The part of every module handle's payload the guard uses; handles derive from it. `Release` of the
// handle (its __gc, an explicit delete) calls ClosingGuard::Untrack first.
struct ModuleHandle {
    ModuleHandle* prev = nullptr;  // linked into the watcher while both are set
    ModuleHandle* next = nullptr;
    void (*release)(ModuleHandle*) = nullptr;  // empties the payload
    bool live = false;                         // counted in LiveHandles
};

// The watcher's list of handles made inside finalizers.
struct HandleList;

class ClosingGuard {
public:
    // Makes the state's watcher unless it has one. Throws ScriptError inside a finalizer of a state that
    // has none, since the watcher could then be one that Lua never finalizes.
    static void Install(lua_State* L);
    // Called before a handle of kind `type` is made: throws ScriptError ("cannot make a rapidjson.Document
    // while the Lua state closes") while the state closes. Returns the list the handle joins when it is
    // made inside a finalizer, else null.
    static HandleList* Admit(lua_State* L, const char* type);
    // Called once the handle exists: counts it, and links it into `list` when there is one.
    static void Track(HandleList* list, ModuleHandle& handle, void (*release)(ModuleHandle*));
    // Unlinks and uncounts `handle`; again on a released handle does nothing.
    static void Untrack(ModuleHandle& handle);

    // Handles of both modules made and not yet released, in every state of the process (leak checks).
    static std::size_t LiveHandles();
};

}  // namespace engine::script::modules
