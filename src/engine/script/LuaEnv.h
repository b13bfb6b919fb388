// The Lua state of the script bridge: chunks run under a chunk name with an environment table, tables and
// metatables, a custom module loader searched after the built-in C modules and before the file searchers,
// function handles fetched by name, and the per-frame maintenance tick.
//
// Ownership: a LuaEnv owns its lua_State and the binding registry of that state (the classes registered
// for scripts through Binder.h). Values that C++ keeps are LuaRef handles (see LuaRef.h). Main thread
// only, except that LuaRef handles may be destroyed anywhere. Failures of Lua code reach C++ as LuaError
// with the Lua message and a traceback.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/script/Core.h"
#include "engine/script/LuaRef.h"
#include "engine/script/Stack.h"

namespace engine::script {

class LuaEnv {
public:
    // A function from a module path (the name given to `require`) to the module's source, or nothing when
    // the loader does not have it.
    using ModuleLoader = std::function<std::optional<std::string>(std::string_view path)>;
    // A module found by a searcher: its source and the chunk name it runs under (messages and tracebacks
    // show "chunkName:line:", so a searcher names the chunk after the script's own file).
    struct Module {
        std::string source;
        std::string chunkName;
    };
    // A function from a module path to the module, or nothing when the searcher does not have it. An
    // exception it throws becomes the error of the `require` that asked.
    using ModuleSearcher = std::function<std::optional<Module>(std::string_view path)>;

    // A new state with Lua's standard libraries and an empty binding registry.
    LuaEnv();
    ~LuaEnv();
    LuaEnv(const LuaEnv&) = delete;
    LuaEnv& operator=(const LuaEnv&) = delete;

    lua_State* State() const { return _L; }

    // Loads `code` as a chunk named `chunkName` (messages and tracebacks show "chunkName:line:") and runs it
    // with `environment` as its global table when given; returns the chunk's results. A syntax error or
    // a Lua error throws LuaError.
    std::vector<LuaRef> DoString(std::string_view code, std::string_view chunkName,
                                 const LuaRef& environment = {});
    // Loads `code` without running it; the chunk is returned as a function.
    LuaRef Load(std::string_view code, std::string_view chunkName, const LuaRef& environment = {});

    LuaRef Globals() const;
    LuaRef NewTable();
    // Sets the metatable of `table` (an empty `metatable` removes it).
    void SetMetatable(const LuaRef& table, const LuaRef& metatable);
    LuaRef GetMetatable(const LuaRef& value) const;

    // The custom module loader, consulted by `require` after the built-in modules (AddBuiltinModule) and
    // before the searchers of Lua and C files; its chunks are named after the module path. Setting it
    // again replaces it; an empty function removes it.
    void SetModuleLoader(ModuleLoader loader);
    // The same with a searcher that names each module's chunk itself. It replaces the module loader.
    void SetModuleSearcher(ModuleSearcher searcher);
    // Registers a built-in C module: `require(name)` runs `opener` once and returns what it returns.
    void AddBuiltinModule(std::string_view name, lua_CFunction opener);

    // The function `name` of `table`, looked up with metamethods (so an environment that falls back to
    // the globals finds the globals' functions); an empty handle when there is no function by that name.
    template <class Sig>
    LuaFunction<Sig> GetFunction(const LuaRef& table, std::string_view name) {
        return LuaFunction<Sig>(GetField(table, name, LUA_TFUNCTION));
    }
    // Any value by name, looked up with metamethods; an empty handle for nil.
    LuaRef GetField(const LuaRef& table, std::string_view name, int requiredType = LUA_TNONE);

    // The per-frame maintenance: releases the references dropped off the main thread since the last tick
    // and runs one incremental garbage-collection step.
    void Tick();
    // Kilobytes of work per collection step in Tick (0: Lua's basic step).
    void SetCollectionStep(int kilobytes) { _gcStepKb = kilobytes; }
    // Runs a full garbage collection (tests, memory warnings).
    void FullCollect();
    // References dropped off the main thread and not yet released.
    std::size_t PendingReleases() const;
    // Allocations the state has made since it was created (benchmarks check the hot paths make none).
    std::size_t AllocationCount() const { return _allocations; }
    // True while a call into the state has not returned (Lua code runs, or C++ called from it).
    bool IsRunning() const;
    // Whether chunks may be precompiled Lua bytecode (off: only source text loads; bytecode can crash the
    // virtual machine when it is malformed).
    void AllowBinaryChunks(bool allow);

    // The binding registry of this state (Binder.h registers classes through it).
    detail::EnvState& Registry() { return *_state; }

private:
    static void* Allocate(void* ud, void* ptr, std::size_t osize, std::size_t nsize);
    static int Searcher(lua_State* L);
    int RunLoader(lua_State* L, std::string_view name);
    int ProtectedCall(int nargs, int nresults, int handler);
    void LoadChunk(std::string_view code, std::string_view chunkName, const LuaRef& environment);

    lua_State* _L = nullptr;
    std::unique_ptr<detail::EnvState> _state;
    ModuleSearcher _loader;
    bool _searcherInstalled = false;
    int _gcStepKb = 0;
    std::size_t _allocations = 0;
};

}  // namespace engine::script
