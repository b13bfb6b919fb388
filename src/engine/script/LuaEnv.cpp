// The Lua state of the script bridge, its registry handles and the traceback of Lua errors.
#include "engine/script/LuaEnv.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/core/Debug.h"
#include "engine/script/StateClosing.h"

namespace engine::script {

namespace detail {
// Creates and closes the Lua state, loads and runs code in it, and keeps Lua values alive for C++
// through registry references. The constructor leaves the traceback handler at stack index 1 and
// only then marks the state idle, which later calls rely on to find their handler. Running a chunk
// or reading a field goes through one protected call, and a failure comes back as a LuaError with
// message and traceback apart. References dropped on other threads wait in the shared core until
// Tick frees them. On closing, the core loses its state pointer first, so that surviving handles
// can tell.
lua_CFunction CallbackCollector();
}  // namespace detail

namespace detail {

// The message handler of every protected call from C++: the message followed by Lua's traceback.
int Traceback(lua_State* L) {
    const char* msg = lua_tostring(L, 1);
    if (msg == nullptr) {
        // A __tostring that answers something other than a string is ignored, and the error is
        // described by its type instead.
        if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING) {
            msg = lua_tostring(L, -1);
        } else {
            msg = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
        }
    }
    // Level 1 leaves this handler out of the trace. PopError later splits the text at the "stack
    // traceback:" line that is added here.
    luaL_traceback(L, L, msg, 1);
    return 1;
}

}  // namespace detail

namespace {

// Lua calls this for an error raised outside any protected call. There is nothing to return to, so
// the message is logged before the process ends.
int Panic(lua_State* L) {
    const char* msg = lua_tostring(L, -1);
    Debug::LogError(std::string("Lua panic: ") + (msg != nullptr ? msg : "?"));
    std::abort();
}

// Lua's warnings (errors in finalizers among them) go to the log; "@on" and "@off" switch them.
struct WarnState {
    // Lua may deliver one warning in several pieces; they gather here until the last one arrives.
    std::string pending;
    bool on = true;
};

// Called by Lua itself, so nothing may be thrown out of it.
void Warn(void* ud, const char* msg, int tocont) noexcept {
    auto* w = static_cast<WarnState*>(ud);
    try {
        // Only a message that comes in one piece can be a switch. An unknown one starting with "@"
        // is dropped without being logged.
        if (w->pending.empty() && !tocont && msg[0] == '@') {
            if (std::strcmp(msg, "@on") == 0) {
                w->on = true;
            } else if (std::strcmp(msg, "@off") == 0) {
                w->on = false;
            }
            return;
        }
        w->pending += msg;
        if (!tocont) {
            if (w->on) {
                Debug::LogWarning("Lua warning: " + w->pending);
            }
            w->pending.clear();
        }
    } catch (...) {
        // Appending or logging can throw; the partial text is dropped so that it does not run into
        // the next warning.
        w->pending.clear();
    }
}

// A state keeps the address of the creating thread's instance, so it must close before that thread
// ends. States made on one thread share the switch and the buffer.
thread_local WarnState t_warn;

// Expects the table at index 1 and the key at index 2. The lookup may run an __index metamethod
// and raise an error, so GetField runs it as a protected call.
int GetFieldBody(lua_State* L) {
    lua_gettable(L, 1);
    return 1;
}

}  // namespace

// ---- LuaError and LuaRef ----

LuaError::LuaError(std::string message, std::string traceback)
    : std::runtime_error(traceback.empty() ? message : message + "\n" + traceback),
      _message(std::move(message)),
      _traceback(std::move(traceback)) {}

LuaRef& LuaRef::operator=(LuaRef&& other) noexcept {
    // On self-assignment, Reset would release the very reference that is to be kept.
    if (this != &other) {
        Reset();
        _core = std::move(other._core);
        _ref = other._ref;
        other._ref = LUA_NOREF;
    }
    return *this;
}

LuaRef LuaRef::FromStack(lua_State* L, int idx) {
    // luaL_ref pops what it stores, so a copy is pushed and the value at idx stays where it was.
    lua_pushvalue(L, idx);
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    return LuaRef(detail::StateOf(L).core, ref);
}

int LuaRef::Type() const {
    if (!IsValid()) {
        return LUA_TNIL;
    }
    lua_State* L = _core->L;
    lua_rawgeti(L, LUA_REGISTRYINDEX, _ref);
    const int t = lua_type(L, -1);
    lua_pop(L, 1);
    return t;
}

// Pushes exactly one value in either case, so callers can count stack slots without testing the
// handle first.
void LuaRef::Push(lua_State* L) const {
    if (IsValid()) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, _ref);
    } else {
        lua_pushnil(L);
    }
}

LuaRef LuaRef::Copy() const {
    if (!IsValid()) {
        return LuaRef(_core, LUA_REFNIL);
    }
    lua_State* L = State();
    Push(L);
    // The copy gets a registry reference of its own, so that releasing one handle leaves the other
    // usable.
    return LuaRef(_core, luaL_ref(L, LUA_REGISTRYINDEX));
}

void LuaRef::Reset() noexcept {
    if (_core) {
        detail::ReleaseRef(_core, _ref);
        _core.reset();
    }
    _ref = LUA_NOREF;
}

// Call it once the handle is known to be unusable: it does not test the thread, but blames it when
// the handle has a core and the state is open.
void LuaRef::ThrowUnusable() const {
    if (!_core) {
        throw ScriptError("use of an empty Lua handle");
    }
    if (_core->L == nullptr) {
        throw LuaError("the Lua state is closed", "");
    }
    throw std::logic_error("Lua used off the main thread");
}

namespace detail {

int PushNestedMessageHandler(lua_State* L) {
    // In the base frame the handler already waits at index 1 and nothing is pushed. Inside a bound
    // function index 1 is an ordinary argument, so the handler is pushed; callers must remove it
    // again in that case only.
    if (lua_tocfunction(L, 1) == &Traceback) {
        return 1;
    }
    lua_pushcfunction(L, &Traceback);
    return lua_gettop(L);
}

void ThrowCallError(lua_State* L, int handler) {
    // The error object replaced the function and its arguments; below it is the caller's stack.
    throw PopError(L, handler == 1 ? lua_gettop(L) - 1 : handler - 1);
}

// The text is copied before the stack is cut, since Lua may free the string once it is popped.
// "a.lua:3: boom", a newline and "stack traceback:..." become the message "a.lua:3: boom" and a
// traceback without the newline between them.
LuaError PopError(lua_State* L, int top) {
    std::size_t n = 0;
    const char* s = lua_tolstring(L, -1, &n);
    std::string full = s != nullptr ? std::string(s, n) : std::string("(error object is not a string)");
    lua_settop(L, top);
    const auto pos = full.find("\nstack traceback:");
    if (pos == std::string::npos) {
        return LuaError(std::move(full), "");
    }
    return LuaError(full.substr(0, pos), full.substr(pos + 1));
}

}  // namespace detail

// ---- LuaEnv ----

void* LuaEnv::Allocate(void* ud, void* ptr, std::size_t osize, std::size_t nsize) {
    if (nsize == 0) {
        std::free(ptr);
        return nullptr;
    }
    auto* env = static_cast<LuaEnv*>(ud);
    // For a new block osize holds a kind of object, not a size, so the null test has to come
    // first. Shrinking a block is not counted.
    if (ptr == nullptr || nsize > osize) {
        ++env->_allocations;
    }
    return std::realloc(ptr, nsize);
}

LuaEnv::LuaEnv() : _state(std::make_unique<detail::EnvState>()) {
    _state->env = this;
    _state->core = std::make_shared<detail::EnvCore>();
    _L = lua_newstate(&LuaEnv::Allocate, this);
    if (_L == nullptr) {
        throw std::bad_alloc();
    }
    _state->core->L = _L;
    // The thread that runs the constructor becomes the main thread. The extra space is filled
    // right after, before any code can call StateOf; coroutines made later start with a copy of
    // it.
    _state->core->mainThread = detail::CurrentThreadMarker();
    *static_cast<detail::EnvState**>(lua_getextraspace(_L)) = _state.get();
    lua_atpanic(_L, &Panic);
    lua_setwarnf(_L, &Warn, &t_warn);
    StateClosing::Prepare(_L);
    luaL_openlibs(_L);

    // The object cache: identity → box, weak in its values so that it never keeps a box alive.
    lua_newtable(_L);
    lua_newtable(_L);
    lua_pushliteral(_L, "v");
    lua_setfield(_L, -2, "__mode");
    lua_setmetatable(_L, -2);
    _state->cache = luaL_ref(_L, LUA_REGISTRYINDEX);

    lua_newtable(_L);
    lua_pushcfunction(_L, detail::CallbackCollector());
    lua_setfield(_L, -2, "__gc");
    lua_pushboolean(_L, 0);
    // With __metatable set to false, getmetatable in a script answers false instead of this table.
    lua_setfield(_L, -2, "__metatable");
    _state->delegateMeta = luaL_ref(_L, LUA_REGISTRYINDEX);

    // The message handler stays at the bottom of the stack, so calls from the frame loop need not push it.
    lua_pushcfunction(_L, &detail::Traceback);
    // Set last: whoever finds its marker here takes index 1 for the handler. That holds because
    // both tables above were popped by luaL_ref, leaving the stack empty for the handler.
    _state->core->idle.store(_state->core->mainThread, std::memory_order_relaxed);
}

LuaEnv::~LuaEnv() {
    // Set before lua_close, whose finalizers would otherwise make boxes that are never finalized.
    // The EnvState itself must outlive lua_close, because those finalizers still reach it through
    // StateOf.
    _state->closing = true;
    StateClosing::Mark(_L);
    {
        std::lock_guard<std::mutex> lock(_state->core->mutex);
        _state->core->L = nullptr;
        _state->core->idle.store(nullptr, std::memory_order_relaxed);
        _state->core->pending.clear();
    }
    lua_close(_L);
    // Boxes Lua freed without finalizing them (their metatable had lost its __gc) left their slots.
    _state->holders.ReleaseAll();
}

// Also true once the destructor has cleared the marker.
bool LuaEnv::IsRunning() const {
    return _state->core->idle.load(std::memory_order_relaxed) == nullptr;
}

int LuaEnv::ProtectedCall(int nargs, int nresults, int handler) {
    const void* was = detail::EnterCall(*_state->core);
    // lua_pcall reports a Lua error by its status, so the marker is restored after a failed call
    // as well.
    const int status = lua_pcall(_L, nargs, nresults, handler);
    detail::LeaveCall(*_state->core, was);
    return status;
}

void LuaEnv::LoadChunk(std::string_view code, std::string_view chunkName, const LuaRef& environment) {
    // The "@" makes Lua treat the name as a file name, so that messages begin like
    // "ui/menu.lua:3:".
    const std::string name = "@" + std::string(chunkName);
    const int status =
        luaL_loadbufferx(_L, code.data(), code.size(), name.c_str(), _state->binaryChunks ? "bt" : "t");
    if (status != LUA_OK) {
        const char* msg = lua_tostring(_L, -1);
        std::string text = msg != nullptr ? msg : "cannot load chunk";
        lua_pop(_L, 1);
        throw LuaError(std::move(text), "");
    }
    if (environment.IsValid()) {
        environment.Push(_L);
        // The first upvalue of a loaded chunk is its _ENV. When the function has no upvalue, the
        // environment is not popped by the call and must be removed here.
        if (lua_setupvalue(_L, -2, 1) == nullptr) {
            lua_pop(_L, 1);
        }
    }
}

std::vector<LuaRef> LuaEnv::DoString(std::string_view code, std::string_view chunkName,
                                     const LuaRef& environment) {
    const int top = lua_gettop(_L);
    const int handler = detail::PushMessageHandler(_L, *_state->core);
    try {
        LoadChunk(code, chunkName, environment);
    } catch (...) {
        lua_settop(_L, top);
        throw;
    }
    if (ProtectedCall(0, LUA_MULTRET, handler) != LUA_OK) {
        throw detail::PopError(_L, top);
    }
    // In the base frame with top 1, the handler is the one at index 1 and results start at 2. With
    // top 3 and a handler pushed at 4, they start at 5.
    const int first = handler == top + 1 ? top + 2 : top + 1;
    std::vector<LuaRef> results;
    for (int i = first; i <= lua_gettop(_L); ++i) {
        results.push_back(LuaRef::FromStack(_L, i));
    }
    lua_settop(_L, top);
    return results;
}

LuaRef LuaEnv::Load(std::string_view code, std::string_view chunkName, const LuaRef& environment) {
    KESTREL_STACK_CHECK(_L, 0);
    LoadChunk(code, chunkName, environment);
    LuaRef chunk = LuaRef::FromStack(_L, -1);
    lua_pop(_L, 1);
    return chunk;
}

LuaRef LuaEnv::Globals() const {
    lua_pushglobaltable(_L);
    LuaRef g = LuaRef::FromStack(_L, -1);
    lua_pop(_L, 1);
    return g;
}

LuaRef LuaEnv::NewTable() {
    lua_newtable(_L);
    LuaRef t = LuaRef::FromStack(_L, -1);
    lua_pop(_L, 1);
    return t;
}

void LuaEnv::SetMetatable(const LuaRef& table, const LuaRef& metatable) {
    KESTREL_STACK_CHECK(_L, 0);
    table.Push(_L);
    // The stack is put back before the throw, as a C++ exception does not unwind it.
    if (!lua_istable(_L, -1)) {
        lua_pop(_L, 1);
        throw ScriptError("SetMetatable: not a table");
    }
    // An invalid handle takes the metatable away. A valid one must hold a table, the only thing
    // besides nil that lua_setmetatable accepts.
    if (metatable.IsValid()) {
        metatable.Push(_L);
    } else {
        lua_pushnil(_L);
    }
    lua_setmetatable(_L, -2);
    lua_pop(_L, 1);
}

LuaRef LuaEnv::GetMetatable(const LuaRef& value) const {
    KESTREL_STACK_CHECK(_L, 0);
    value.Push(_L);
    // Nothing is pushed when there is no metatable, hence one pop here and two below. A
    // __metatable field does not hide the table from this call.
    if (!lua_getmetatable(_L, -1)) {
        lua_pop(_L, 1);
        return {};
    }
    LuaRef mt = LuaRef::FromStack(_L, -1);
    lua_pop(_L, 2);
    return mt;
}

void LuaEnv::SetModuleLoader(ModuleLoader loader) {
    if (!loader) {
        SetModuleSearcher(nullptr);
        return;
    }
    // The module path doubles as the chunk name, so error messages show the path given to the
    // loader.
    SetModuleSearcher([loader = std::move(loader)](std::string_view path) -> std::optional<Module> {
        std::optional<std::string> source = loader(path);
        if (!source) {
            return std::nullopt;
        }
        return Module{std::move(*source), std::string(path)};
    });
}

void LuaEnv::SetModuleSearcher(ModuleSearcher searcher) {
    // RunLoader reads this field on each require, so later calls just replace it and the entry in
    // package.searchers stays.
    _loader = std::move(searcher);
    if (_searcherInstalled) {
        return;
    }
    KESTREL_STACK_CHECK(_L, 0);
    lua_getglobal(_L, "package");
    if (lua_istable(_L, -1) && lua_getfield(_L, -1, "searchers") == LUA_TTABLE) {
        // Second in the list, after the preload searcher: the built-in modules keep their names, and the
        // loader is consulted before the searchers of Lua and C files.
        const auto n = static_cast<lua_Integer>(lua_rawlen(_L, -1));
        // Entries move up from the end, so none is overwritten before it is copied. With four
        // searchers, 4 goes to 5, 3 to 4 and 2 to 3, which frees place 2.
        const lua_Integer at = n >= 1 ? 2 : 1;
        for (lua_Integer i = n; i >= at; --i) {
            lua_rawgeti(_L, -1, i);
            lua_rawseti(_L, -2, i + 1);
        }
        lua_pushcfunction(_L, &LuaEnv::Searcher);
        lua_rawseti(_L, -2, at);
        _searcherInstalled = true;
        lua_pop(_L, 2);
        return;
    }
    // With a package table there are two values to drop, the table and the field that was no
    // table; otherwise there is just one.
    lua_settop(_L, lua_gettop(_L) - (lua_istable(_L, -1) ? 2 : 1));
    throw ScriptError("SetModuleLoader: package.searchers is missing");
}

int LuaEnv::Searcher(lua_State* L) {
    LuaEnv* env = detail::StateOf(L).env;
    std::size_t n = 0;
    const char* name = lua_tolstring(L, 1, &n);
    if (name == nullptr) {
        return 0;
    }
    // RunLoader can throw, and Lua is the caller here, so it runs under Protect instead of being
    // called directly.
    return detail::Protect(L, "require", detail::kFunction,
                           [&] { return env->RunLoader(L, std::string_view(name, n)); });
}

int LuaEnv::RunLoader(lua_State* L, std::string_view name) {
    std::optional<Module> module;
    if (_loader) {
        module = _loader(name);
    }
    // A string as the single result tells require to add it to its "not found" message and go on
    // to the next searcher.
    if (!module) {
        lua_pushliteral(L, "no module '");
        lua_pushlstring(L, name.data(), name.size());
        lua_pushliteral(L, "' in the module loader");
        lua_concat(L, 3);
        return 1;
    }
    const std::string chunkName = "@" + module->chunkName;
    // Loads on L rather than on the main stack, because require may be running in a coroutine.
    if (luaL_loadbufferx(L, module->source.data(), module->source.size(), chunkName.c_str(),
                         _state->binaryChunks ? "bt" : "t") != LUA_OK) {
        const char* msg = lua_tostring(L, -1);
        std::string text = msg != nullptr ? msg : "?";
        lua_pop(L, 1);
        // A module that was found but does not compile ends the require with this error; no
        // further searcher is tried.
        throw ScriptError("error loading module '" + std::string(name) + "': " + text);
    }
    // The second result is handed to the chunk as its second argument, after the module name, so
    // the chunk receives the name twice.
    lua_pushlstring(L, name.data(), name.size());
    return 2;
}

void LuaEnv::AddBuiltinModule(std::string_view name, lua_CFunction opener) {
    KESTREL_STACK_CHECK(_L, 0);
    // The opener is only stored here and runs at the first require of the name. The preload
    // searcher comes first, so it wins over a module of the same name in the loader.
    luaL_getsubtable(_L, LUA_REGISTRYINDEX, LUA_PRELOAD_TABLE);
    lua_pushcfunction(_L, opener);
    lua_setfield(_L, -2, std::string(name).c_str());
    lua_pop(_L, 1);
}

LuaRef LuaEnv::GetField(const LuaRef& table, std::string_view name, int requiredType) {
    const int top = lua_gettop(_L);
    const int handler = detail::PushMessageHandler(_L, *_state->core);
    lua_pushcfunction(_L, &GetFieldBody);
    table.Push(_L);
    lua_pushlstring(_L, name.data(), name.size());
    if (ProtectedCall(2, 1, handler) != LUA_OK) {
        throw detail::PopError(_L, top);
    }
    // Nil and a value of the wrong type give the same empty handle: asked for LUA_TFUNCTION, a
    // field holding a string counts as absent. LUA_TNONE accepts any type.
    if (lua_isnil(_L, -1) || (requiredType != LUA_TNONE && lua_type(_L, -1) != requiredType)) {
        lua_settop(_L, top);
        return {};
    }
    LuaRef r = LuaRef::FromStack(_L, -1);
    lua_settop(_L, top);
    return r;
}

void LuaEnv::Tick() {
    std::vector<int> refs;
    {
        std::lock_guard<std::mutex> lock(_state->core->mutex);
        // The list is swapped out so that the lock is not held while references are freed. They go
        // before the collector step, which may then already reclaim what they held.
        refs.swap(_state->core->pending);
    }
    for (int ref : refs) {
        luaL_unref(_L, LUA_REGISTRYINDEX, ref);
    }
    lua_gc(_L, LUA_GCSTEP, _gcStepKb);
}

void LuaEnv::FullCollect() {
    lua_gc(_L, LUA_GCCOLLECT);
}

std::size_t LuaEnv::PendingReleases() const {
    std::lock_guard<std::mutex> lock(_state->core->mutex);
    return _state->core->pending.size();
}

void LuaEnv::AllowBinaryChunks(bool allow) {
    // Read at each load, by LoadChunk and RunLoader alike, so chunks already loaded are not
    // affected.
    _state->binaryChunks = allow;
}

}  // namespace engine::script
