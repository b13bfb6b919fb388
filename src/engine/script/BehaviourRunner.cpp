// The frame-call runner of a script state.
#include "engine/script/BehaviourRunner.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/BehaviourCallbacks.h"
#include "engine/core/Debug.h"
#include "engine/core/Time.h"
#include "engine/script/LuaEnv.h"
#include "engine/script/ScriptBehaviour.h"

namespace engine::script::detail {
namespace {

// Call fs[first .. last] with dt, in order. Where most positions hold a function, the others hold a
// function that does nothing and the loop is the plain loop a script would write over its own functions;
// where few do, the others hold false and the loop skips them.
constexpr char kLoops[] = R"(
local function dense(fs, first, last, dt)
    for k = first, last do
        fs[k](dt)
    end
end
local function sparse(fs, first, last, dt)
    for k = first, last do
        local f = fs[k]
        if f then
            f(dt)
        end
    end
end
return dense, sparse, function() end
)";

constexpr std::uint8_t kPasses[2] = {kCallbackUpdate, kCallbackLateUpdate};
constexpr const char* kPassNames[2] = {"Update: ", "LateUpdate: "};

}  // namespace

BehaviourRunner::BehaviourRunner(lua_State* L, std::shared_ptr<EnvCore> core) : _core(std::move(core)) {
    const int top = lua_gettop(L);
    if (!lua_checkstack(L, 6) ||
        luaL_loadbufferx(L, kLoops, sizeof kLoops - 1, "=frame calls", "t") != LUA_OK ||
        lua_pcall(L, 0, 3, 0) != LUA_OK) {
        const char* message = lua_tostring(L, -1);
        std::string text = message != nullptr ? message : "out of memory";
        lua_settop(L, top);
        throw ScriptError("the frame-call loop could not be made: " + text);
    }
    _nothing = luaL_ref(L, LUA_REGISTRYINDEX);
    _sparseLoop = luaL_ref(L, LUA_REGISTRYINDEX);
    _denseLoop = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(L, this);
    lua_pushcclosure(L, &Handler, 1);
    _handler = luaL_ref(L, LUA_REGISTRYINDEX);
    _service = lua_newthread(L);
    _serviceRef = luaL_ref(L, LUA_REGISTRYINDEX);
    for (Pass& p : _passes) {
        lua_newtable(L);
        p.table = luaL_ref(L, LUA_REGISTRYINDEX);
    }
}

std::shared_ptr<BehaviourRunner> BehaviourRunner::Of(lua_State* L) {
    EnvState& state = StateOf(L);
    if (!state.behaviourRunner) {
        state.behaviourRunner = std::make_shared<BehaviourRunner>(L, state.core);
    }
    return state.behaviourRunner;
}

void BehaviourRunner::Write(lua_State* L, int slot, std::size_t position, int ref) {
    const Pass& p = _passes[slot];
    lua_rawgeti(L, LUA_REGISTRYINDEX, p.table);
    if (ref != LUA_NOREF) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    } else if (p.dense) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, _nothing);
    } else {
        lua_pushboolean(L, 0);
    }
    lua_rawseti(L, -2, static_cast<lua_Integer>(position + 1));
    lua_pop(L, 1);
}

void BehaviourRunner::Attach(int change) {
    _members = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(_members) + change);
}

void BehaviourRunner::Refresh(ScriptBehaviour& b, int slot, bool live) {
    Pass& p = _passes[slot];
    bool& was = b._slots[slot].live;
    if (live != was) {
        p.live = live ? p.live + 1 : p.live - 1;
        was = live;
    }
    const int position = b.PassSlot(kPasses[slot]);
    if (_core->L == nullptr || position < 0) {
        return;
    }
    Write(_service, slot, static_cast<std::size_t>(position),
          live ? b._slots[slot].fn.Ref().RegistrySlot() : LUA_NOREF);
}

int BehaviourRunner::Handler(lua_State* L) {
    auto* self = static_cast<BehaviourRunner*>(lua_touserdata(L, lua_upvalueindex(1)));
    // The loop's frame is further up the stack than the function that raised the error; its `k` is the
    // position being called.
    self->_failedAt = 0;
    lua_Debug ar;
    if (lua_checkstack(L, 4)) {
        for (int level = 0; lua_getstack(L, level, &ar) != 0; ++level) {
            if (lua_getinfo(L, "f", &ar) == 0) {
                continue;
            }
            lua_rawgeti(L, LUA_REGISTRYINDEX, self->_denseLoop);
            lua_rawgeti(L, LUA_REGISTRYINDEX, self->_sparseLoop);
            const bool isLoop = lua_rawequal(L, -1, -3) != 0 || lua_rawequal(L, -2, -3) != 0;
            lua_pop(L, 3);
            if (!isLoop) {
                continue;
            }
            for (int n = 1;; ++n) {
                const char* name = lua_getlocal(L, &ar, n);
                if (name == nullptr) {
                    break;
                }
                const bool found = std::strcmp(name, "k") == 0;
                if (found) {
                    self->_failedAt = lua_tointeger(L, -1);
                }
                lua_pop(L, 1);
                if (found) {
                    break;
                }
            }
            break;
        }
    }
    return Traceback(L);
}

std::size_t BehaviourRunner::RunPass(std::uint8_t pass, Behaviour* const* run, std::size_t count,
                                     std::size_t first, std::uint64_t layout) {
    EnvCore* core = _core.get();
    const int slot = pass == kCallbackUpdate ? 0 : pass == kCallbackLateUpdate ? 1 : -1;
    if (slot < 0 || core->L == nullptr || core->mainThread != CurrentThreadMarker()) {
        return 0;
    }
    Pass& p = _passes[slot];
    if (p.live == 0) {
        return count;  // no script behaviour has a function for this pass
    }
    lua_State* L = core->L;
    const int top = lua_gettop(L);
    if (!lua_checkstack(L, 8)) {
        return 0;
    }
    // Few functions among many behaviours: false and a loop that skips it beat a call of a function that
    // does nothing (and the other way round); the margins keep the choice from going to and fro.
    const bool dense = p.dense ? p.live * 10 >= _members * 6 : p.live * 10 >= _members * 8;
    if (dense != p.dense) {
        p.dense = dense;
        std::fill(p.layouts.begin(), p.layouts.end(), 0);
    }
    // Positions last written for another layout are written afresh, from what the run holds now; the rest
    // the behaviours kept up to date themselves. Everything is read from `run` before any script code runs.
    if (p.layouts.size() < first + count) {
        p.layouts.resize(first + count, 0);
    }
    for (std::size_t k = 0; k < count; ++k) {
        std::uint64_t& written = p.layouts[first + k];
        if (written != layout) {
            const auto* b = static_cast<const ScriptBehaviour*>(run[k]);
            Write(L, slot, first + k,
                  b != nullptr && b->LiveIn(slot) ? b->_slots[slot].fn.Ref().RegistrySlot() : LUA_NOREF);
            written = layout;
        }
    }

    lua_rawgeti(L, LUA_REGISTRYINDEX, _handler);
    const int handler = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, p.dense ? _denseLoop : _sparseLoop);
    lua_rawgeti(L, LUA_REGISTRYINDEX, p.table);
    lua_pushinteger(L, static_cast<lua_Integer>(first + 1));
    lua_pushinteger(L, static_cast<lua_Integer>(first + count));
    lua_pushnumber(L, static_cast<lua_Number>(Time::DeltaTime()));
    const void* was = EnterCall(*core);
    const int status = lua_pcall(L, 4, 0, handler);
    LeaveCall(*core, was);
    if (status == LUA_OK) {
        lua_settop(L, top);
        return count;
    }
    LuaError error = PopError(L, top);
    Debug::LogException(error, kPassNames[slot]);
    // The player goes on after the position whose function raised the error.
    const lua_Integer done = _failedAt - static_cast<lua_Integer>(first);
    return static_cast<std::size_t>(std::clamp<lua_Integer>(done, 0, static_cast<lua_Integer>(count)));
}

}  // namespace engine::script::detail
