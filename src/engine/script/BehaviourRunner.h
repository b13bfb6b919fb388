// The frame-call runner of one script state: it calls a run of script behaviours' functions in one
// protected Lua call (see FrameCallRunner and ScriptBehaviour).
//
// For each pass it keeps a Lua table of what to call at each position of the player's list for that pass:
// the behaviour's function while the behaviour has started and is active and enabled, false otherwise.
// The behaviours keep their entries up to date as they change (started, enabled, disabled, destroyed, a
// new function), so that a run is a plain Lua loop over the table that sees a change made by an earlier
// function of the same run at once. Beside the table it keeps the layout number each position was written
// for; a position written for another layout is written afresh before a run uses it. An error in a
// function ends the protected call after it is logged, and the player goes on after that position.
//
// Ownership: the state's registry (EnvState) and every script behaviour using it hold it; once the state
// is closed nothing is called any more, by the runner or by the behaviours on their own. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/FrameCallRunner.h"
#include "engine/script/Core.h"

namespace engine::script {
class ScriptBehaviour;
}

namespace engine::script::detail {

class BehaviourRunner final : public FrameCallRunner {
public:
    // Prepares the Lua loop in `L`, a thread of the state of `core`.
    BehaviourRunner(lua_State* L, std::shared_ptr<EnvCore> core);

    std::size_t RunPass(std::uint8_t pass, Behaviour* const* run, std::size_t count, std::size_t first,
                        std::uint64_t layout) override;

    // The runner of the state `L` belongs to, made on first use.
    static std::shared_ptr<BehaviourRunner> Of(lua_State* L);

    // A script behaviour starts (+1) or stops (-1) using this runner.
    void Attach(int change);
    // Sets the entry of `behaviour` for pass `slot` (0 Update, 1 LateUpdate): its function when `live`,
    // else false.
    void Refresh(ScriptBehaviour& behaviour, int slot, bool live);

private:
    struct Pass {
        int table = LUA_NOREF;               // position + 1 → function or false
        std::vector<std::uint64_t> layouts;  // the layout each position was written for (0: never)
        std::size_t live = 0;                // behaviours whose entry holds a function
        bool dense = true;                   // the other entries hold the function that does nothing
    };

    // Writes position `position` of pass `slot` through `L`: the function with registry slot `ref`, or
    // false for LUA_NOREF.
    void Write(lua_State* L, int slot, std::size_t position, int ref);
    // The message handler of the loop: the traceback, and the position whose function raised the error.
    static int Handler(lua_State* L);

    std::shared_ptr<EnvCore> _core;
    int _denseLoop = LUA_NOREF;
    int _sparseLoop = LUA_NOREF;
    int _nothing = LUA_NOREF;  // the function that does nothing
    int _handler = LUA_NOREF;
    std::size_t _members = 0;  // script behaviours using this runner
    // A thread that never runs: entries are written through its stack, whichever thread runs scripts.
    lua_State* _service = nullptr;
    int _serviceRef = LUA_NOREF;
    Pass _passes[2];  // Update, LateUpdate
    lua_Integer _failedAt = 0;
};

}  // namespace engine::script::detail
