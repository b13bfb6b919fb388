// The built-in modules' guard against handles that outlive their Lua state.
#include "engine/script/modules/ClosingGuard.h"

#include <atomic>
#include <new>
#include <string>

#include "engine/script/StateClosing.h"
#include "engine/script/modules/LuaSupport.h"

namespace engine::script::modules {

// A circular list with `head` as its sentinel.
struct HandleList {
    ModuleHandle head;
};

namespace {

constexpr const char* kWatcherKey = "kestrel.modules.watcher";
constexpr const char* kWatcherType = "kestrel.modules.Watcher";

std::atomic<std::size_t> g_liveHandles{0};

void Unlink(ModuleHandle& h) {
    if (h.next != nullptr) {
        h.prev->next = h.next;
        h.next->prev = h.prev;
        h.prev = nullptr;
        h.next = nullptr;
    }
}

// The watcher's __gc. While the registry still holds the watcher, the state is closing: the flag is set,
// so no handle is made from here on, and what was made inside finalizers is released. A watcher collected
// because a script took it out of the registry only lets go of its list, whose handles Lua finalizes.
int WatcherGc(lua_State* L) {
    auto* list = static_cast<HandleList*>(luaL_testudata(L, 1, kWatcherType));
    if (list == nullptr) {
        return 0;
    }
    lua_getfield(L, LUA_REGISTRYINDEX, kWatcherKey);
    const bool closing = lua_rawequal(L, -1, 1) != 0;
    lua_pop(L, 1);
    if (closing) {
        StateClosing::Mark(L);
    }
    // Newest first, as Lua finalizes: a validator goes before the schema it uses.
    while (list->head.prev != &list->head) {
        ModuleHandle* h = list->head.prev;
        if (closing) {
            h->release(h);  // which untracks it
        }
        Unlink(*h);
    }
    return 0;
}

std::string ClosingMessage(const char* type) {
    return std::string("cannot make a ") + type + " while the Lua state closes";
}

}  // namespace

void ClosingGuard::Install(lua_State* L) {
    if (lua_getfield(L, LUA_REGISTRYINDEX, kWatcherKey) == LUA_TUSERDATA) {
        lua_pop(L, 1);
        return;
    }
    lua_pop(L, 1);
    // Inside a finalizer this may be lua_close, which would never finalize a watcher made now.
    if (StateClosing::InFinalizer(L)) {
        throw ScriptError("a built-in module cannot be opened first inside a finalizer");
    }
    if (lua_getfield(L, LUA_REGISTRYINDEX, StateClosing::kRegistryKey) == LUA_TNIL) {
        StateClosing::Prepare(L);
    }
    lua_pop(L, 1);
    auto* list = new (lua_newuserdatauv(L, sizeof(HandleList), 0)) HandleList;
    list->head.prev = &list->head;
    list->head.next = &list->head;
    if (luaL_newmetatable(L, kWatcherType) != 0) {
        lua_pushcfunction(L, &WatcherGc);
        lua_setfield(L, -2, "__gc");
        lua_pushboolean(L, 0);
        lua_setfield(L, -2, "__metatable");
    }
    lua_setmetatable(L, -2);
    lua_setfield(L, LUA_REGISTRYINDEX, kWatcherKey);
}

HandleList* ClosingGuard::Admit(lua_State* L, const char* type) {
    if (StateClosing::Is(L)) {
        throw ScriptError(ClosingMessage(type));
    }
    if (!StateClosing::InFinalizer(L)) {
        return nullptr;
    }
    lua_getfield(L, LUA_REGISTRYINDEX, kWatcherKey);
    auto* list = static_cast<HandleList*>(luaL_testudata(L, -1, kWatcherType));
    lua_pop(L, 1);
    if (list == nullptr) {
        // Without its watcher nothing would release the handle if this is lua_close.
        throw ScriptError(ClosingMessage(type));
    }
    return list;
}

void ClosingGuard::Track(HandleList* list, ModuleHandle& handle, void (*release)(ModuleHandle*)) {
    handle.release = release;
    handle.live = true;
    g_liveHandles.fetch_add(1, std::memory_order_relaxed);
    if (list != nullptr) {
        handle.prev = list->head.prev;
        handle.next = &list->head;
        list->head.prev->next = &handle;
        list->head.prev = &handle;
    }
}

void ClosingGuard::Untrack(ModuleHandle& handle) {
    Unlink(handle);
    if (handle.live) {
        handle.live = false;
        g_liveHandles.fetch_sub(1, std::memory_order_relaxed);
    }
}

std::size_t ClosingGuard::LiveHandles() {
    return g_liveHandles.load(std::memory_order_relaxed);
}

}  // namespace engine::script::modules
