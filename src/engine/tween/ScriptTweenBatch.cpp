// The tween batch of a script state.
#include "engine/tween/ScriptTweenBatch.h"

#include <algorithm>
#include <new>
#include <string>

#include "engine/core/Debug.h"
#include "engine/script/LuaEnv.h"
#include "engine/tween/ScriptNumberTween.h"

namespace engine::script::detail {
namespace {

// The calling functions, one per size n: function(r, s1, v1, ..., sn, vn) calls r[s1](v1), ..., r[sn](vn) in
// order, the k-th call on the line k lines below the function's first line, and answers n. `r` is the
// registry and each s a setter's slot in it: a table read in Lua costs less than the C API's read of the
// slot would.
std::string CallersSource(const std::size_t* sizes, std::size_t count) {
    std::string s;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string n = std::to_string(sizes[i]);
        s += "local function call" + n + "(r";
        for (std::size_t k = 1; k <= sizes[i]; ++k) {
            const std::string ks = std::to_string(k);
            s += ", s" + ks + ", v" + ks;
        }
        s += ")\n";
        for (std::size_t k = 1; k <= sizes[i]; ++k) {
            const std::string ks = std::to_string(k);
            s += "r[s" + ks + "](v" + ks + ")" + (k < sizes[i] ? "\n" : " return " + n + "\n");
        }
        s += "end\n";
    }
    s += "return ";
    for (std::size_t i = 0; i < count; ++i) {
        s += (i > 0 ? ", call" : "call") + std::to_string(sizes[i]);
    }
    s += "\n";
    return s;
}

// The mark Halt raises: the calling function was stopped, no error.
const char kHalted = 0;

// What every setter of a calling function that has to stop becomes: its registry gives way to a table
// whose every slot is Halt.
int Halt(lua_State* L) {
    lua_pushlightuserdata(L, const_cast<char*>(&kHalted));
    return lua_error(L);
}

bool IsHalt(lua_State* L, int idx) {
    return lua_islightuserdata(L, idx) && lua_touserdata(L, idx) == &kHalted;
}

// The registry key of the state's batch: a userdata holding a shared pointer to it.
const char kBatchKey = 0;

using Holder = std::shared_ptr<ScriptTweenBatch>;

int DropHolder(lua_State* L) {
    if (auto* h = static_cast<Holder*>(lua_touserdata(L, 1)); h != nullptr) {
        h->~Holder();
    }
    return 0;
}

}  // namespace

ScriptTweenBatch::ScriptTweenBatch(lua_State* L, std::shared_ptr<EnvCore> core) : _core(std::move(core)) {
    constexpr int kCallers = static_cast<int>(std::size(kSizes));
    const int top = lua_gettop(L);
    const std::string source = CallersSource(kSizes, std::size(kSizes));
    if (!lua_checkstack(L, kCallers + 4) ||
        luaL_loadbufferx(L, source.data(), source.size(), "=tween calls", "t") != LUA_OK ||
        lua_pcall(L, 0, kCallers, 0) != LUA_OK) {
        const char* message = lua_tostring(L, -1);
        std::string text = message != nullptr ? message : "out of memory";
        lua_settop(L, top);
        throw ScriptError("the tween calls could not be made: " + text);
    }
    for (int i = kCallers - 1; i >= 0; --i) {
        _callers[i] = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    lua_pushlightuserdata(L, this);
    lua_pushcclosure(L, &Handler, 1);
    _handler = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_createtable(L, 0, 0);
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, &Halt);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    _halting = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(L, this);
    lua_pushcclosure(L, &StepUpdates, 1);
    _stepper = luaL_ref(L, LUA_REGISTRYINDEX);
}

std::shared_ptr<ScriptTweenBatch> ScriptTweenBatch::Of(lua_State* L) {
    if (!lua_checkstack(L, 4)) {
        throw ScriptError("stack overflow");
    }
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kBatchKey) == LUA_TUSERDATA) {
        Holder batch = *static_cast<Holder*>(lua_touserdata(L, -1));
        lua_pop(L, 1);
        return batch;
    }
    lua_pop(L, 1);
    EnvState& state = StateOf(L);
    if (state.closing) {
        throw ScriptError("the script state is closing");
    }
    auto batch = std::make_shared<ScriptTweenBatch>(L, state.core);
    void* mem = lua_newuserdatauv(L, sizeof(Holder), 0);
    new (mem) Holder(batch);
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, &DropHolder);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kBatchKey);
    return batch;
}

void ScriptTweenBatch::Stop() {
    // A run of update callbacks checks each tween just before its step.
    if (!_running || _updating || _stopped || _core->L == nullptr) {
        return;
    }
    // The function under way makes no call after this one: its registry (local 1) becomes the table whose
    // every setter is Halt.
    _stopped = true;
    lua_State* L = _core->L;
    lua_Debug ar;
    _stoppedAt = FindCaller(L, ar);
    if (_stoppedAt > 0 && _stoppedAt < _calls && lua_checkstack(L, 1)) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, _halting);
        if (lua_setlocal(L, &ar, 1) == nullptr) {
            lua_pop(L, 1);
        }
    }
}

int ScriptTweenBatch::FindCaller(lua_State* L, lua_Debug& ar) const {
    if (!lua_checkstack(L, 4)) {
        return 0;
    }
    for (int level = 0; lua_getstack(L, level, &ar) != 0; ++level) {
        if (lua_getinfo(L, "fSl", &ar) == 0) {
            continue;
        }
        bool isCaller = false;
        for (int ref : _callers) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
            isCaller = lua_rawequal(L, -1, -2) != 0;
            lua_pop(L, 1);
            if (isCaller) {
                break;
            }
        }
        lua_pop(L, 1);
        if (isCaller) {
            return ar.currentline - ar.linedefined;
        }
    }
    return 0;
}

bool ScriptTweenBatch::Reached(const Tween& tween) const {
    // A run of update callbacks moves each tween's elapsed time on as it steps it.
    if (!_running || _updating || _core->L == nullptr) {
        return false;
    }
    const auto* held = std::find(_held, _held + _calls, &tween);
    if (held == _held + _calls) {
        return false;
    }
    lua_Debug ar;
    return held - _held < FindCaller(_core->L, ar);
}

int ScriptTweenBatch::Handler(lua_State* L) {
    if (IsHalt(L, 1)) {
        return 1;
    }
    auto* self = static_cast<ScriptTweenBatch*>(lua_touserdata(L, lua_upvalueindex(1)));
    if (!self->_updating) {
        lua_Debug ar;
        self->_failedAt = self->FindCaller(L, ar);
    }
    return Traceback(L);
}

std::size_t ScriptTweenBatch::Run(const std::shared_ptr<Tween>* run, std::size_t count, float dt,
                                  std::int64_t frame) {
    EnvCore* core = _core.get();
    if (_running || core->L == nullptr ||
        core->idle.load(std::memory_order_relaxed) != CurrentThreadMarker()) {
        return 0;  // Lua code runs (or the state is gone): the runner steps the tweens one by one
    }
    lua_State* L = core->L;
    if (!lua_checkstack(L, static_cast<int>(2 * kLongestRun) + 5)) {
        return 0;
    }
    if (run[0]->HasScriptUpdate()) {
        return RunUpdates(run, count, dt, frame);
    }
    // The handler, a place for the calling function, the registry, then each setter's slot and its value as
    // the steps are taken; nothing here runs script code, so everything is read from `run` before any does.
    const int top = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, _handler);
    const int handler = top + 1;
    lua_pushnil(L);
    lua_pushvalue(L, LUA_REGISTRYINDEX);
    const std::size_t most = std::min(count, kLongestRun);
    std::size_t held = 0;
    for (; held < most; ++held) {
        Tween* tween = run[held].get();
        float progress = 0.0f;
        if (tween->Batch() != this || tween->MadeInFrame(frame) || !tween->BeginBatchedStep(dt, progress)) {
            break;
        }
        auto* t = static_cast<ScriptNumberTween*>(tween);
        _held[held] = t;
        // The setters belong to this state, which is open: the calling function reads their slots.
        lua_pushinteger(L, t->_setter.Ref().RegistrySlot());
        lua_pushnumber(L, static_cast<lua_Number>(t->ValueAt(progress)));
    }
    // The largest calling function the run fills; the tweens beyond it are handed back unstepped.
    std::size_t caller = 0;
    while (kSizes[caller] > held) {
        if (++caller == std::size(kSizes)) {
            lua_settop(L, top);
            return 0;  // the first tween's step is not a plain one
        }
    }
    const std::size_t calls = kSizes[caller];
    for (std::size_t k = calls; k < held; ++k) {
        _held[k]->EndBatchedStep(false, false);
    }
    lua_settop(L, handler + 2 + static_cast<int>(2 * calls));
    lua_rawgeti(L, LUA_REGISTRYINDEX, _callers[caller]);
    lua_replace(L, handler + 1);
    _stopped = false;
    _stoppedAt = 0;
    _failedAt = 0;
    _calls = static_cast<int>(calls);
    const int status = CallProtected(L, 1 + static_cast<int>(2 * calls), 1, handler);
    _stopped = false;
    std::size_t reached = calls;
    if (status == LUA_OK) {
        lua_settop(L, top);
    } else if (IsHalt(L, -1)) {
        reached = static_cast<std::size_t>(std::clamp(_stoppedAt, 1, static_cast<int>(calls)));
        lua_settop(L, top);
    } else {
        LuaError error = PopError(L, top);
        reached = static_cast<std::size_t>(std::clamp(_failedAt, 1, static_cast<int>(calls)));
        Debug::LogException(error, _held[reached - 1]->What());
    }
    // The steps end in order; the last setter called goes on with the rest of its step.
    for (std::size_t i = 0; i < calls; ++i) {
        _held[i]->EndBatchedStep(i < reached, i + 1 == reached);
    }
    return reached;
}

int ScriptTweenBatch::CallProtected(lua_State* L, int args, int results, int handler) {
    _running = true;
    const void* was = EnterCall(*_core);
    const int status = lua_pcall(L, args, results, handler);
    LeaveCall(*_core, was);
    _running = false;
    return status;
}

std::size_t ScriptTweenBatch::RunUpdates(const std::shared_ptr<Tween>* run, std::size_t count, float dt,
                                         std::int64_t frame) {
    lua_State* L = _core->L;
    // The callbacks may make tweens, which moves the runner's list: the run is read from it first. The
    // runner's entries keep the tweens alive until the run is over.
    std::size_t n = 0;
    for (const std::size_t most = std::min(count, kLongestRun); n < most && run[n]->Batch() == this; ++n) {
        _updates[n] = run[n].get();
    }
    const int top = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, _handler);
    lua_rawgeti(L, LUA_REGISTRYINDEX, _stepper);
    _updateCount = n;
    _next = 0;
    _inStep = false;
    _dt = dt;
    _frame = frame;
    _updating = true;
    const int status = CallProtected(L, 0, 0, top + 1);
    _updating = false;
    std::size_t stepped = _next;
    if (status == LUA_OK) {
        lua_settop(L, top);
    } else {
        LuaError error = PopError(L, top);
        if (_inStep) {
            // The callback under way raised it: that tween's step ends here, and the tween carries on.
            _inStep = false;
            _updates[_next]->EndBatchedUpdate();
            ++stepped;
        }
        Debug::LogException(error, "Tween.OnUpdate: ");
    }
    return stepped;
}

int ScriptTweenBatch::StepUpdates(lua_State* L) {
    auto* self = static_cast<ScriptTweenBatch*>(lua_touserdata(L, lua_upvalueindex(1)));
    // An error raised in a callback leaves by a long jump: nothing here needs destroying.
    while (self->_next < self->_updateCount) {
        Tween* tween = self->_updates[self->_next];
        if (tween->Batch() != self || tween->MadeInFrame(self->_frame)) {
            break;
        }
        const Tween::UpdateStep step = tween->BeginBatchedUpdate(self->_dt);
        if (step == Tween::UpdateStep::NotPlain) {
            break;
        }
        if (step == Tween::UpdateStep::Set) {
            self->_inStep = true;
            if (tween->HasScriptUpdate()) {
                lua_rawgeti(L, LUA_REGISTRYINDEX, tween->ScriptUpdateSlot());
                lua_call(L, 0, 0);
            } else {
                tween->CallUpdate();
            }
            self->_inStep = false;
            tween->EndBatchedUpdate();
        }
        ++self->_next;
        // A tween that has ended is the last one stepped: the runner lets go of it.
        if (step == Tween::UpdateStep::Failed || !tween->IsActive()) {
            break;
        }
    }
    return 0;
}

}  // namespace engine::script::detail
