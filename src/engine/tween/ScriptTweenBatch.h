// The tween batch of one script state (see TweenBatch): it makes the plain steps of a run of the state's
// number tweens (ScriptNumberTween), or of a run of tweens whose update callbacks are script functions of
// the state, in one protected Lua call.
//
// Number tweens: the call goes to one of a few Lua functions made once per state, each of which takes the
// registry and a fixed number of pairs of a setter's registry slot and its value as its parameters and calls
// registry[slot](value) for each in order, one call per line: the stack carries everything a run needs, so
// nothing is written to a table and no loop runs in Lua. After a call in which a tween was changed, Stop
// puts a table whose every slot is a function that raises a mark in the place of the registry (a local of
// the function under way), and the protected call ends at the next call. An error raised in a setter ends
// the protected call after it is logged with the tween's text; the runner goes on after that tween.
//
// Update callbacks: each tween's value is set in C++ between the callback before it and its own, so the
// protected call goes to a C function that steps the run's tweens one by one and calls each callback with
// lua_call. It checks each tween just before its step, so what an earlier callback changed is in force,
// and ends the run at the first tween whose step is not a plain one, or after a tween that its own
// callback ended. An error raised in a callback leaves that function by Lua's long jump, so it keeps
// nothing that needs destroying; the protected call ends, the error is logged as the tween's own call
// would log it ("Tween.OnUpdate: "), and the runner goes on after that tween.
//
// Ownership: the state's registry and each tween that names the batch hold it; once the state is closed
// the batch calls nothing. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/script/Core.h"
#include "engine/tween/TweenBatch.h"

namespace engine::script::detail {

class ScriptNumberTween;

class ScriptTweenBatch final : public TweenBatch {
public:
    // Prepares the calling functions in `L`, a thread of the state of `core`.
    ScriptTweenBatch(lua_State* L, std::shared_ptr<EnvCore> core);

    // The batch of the state `L` belongs to, made on first use.
    static std::shared_ptr<ScriptTweenBatch> Of(lua_State* L);

    std::size_t Run(const std::shared_ptr<Tween>* run, std::size_t count, float dt,
                    std::int64_t frame) override;
    void Stop() override;
    bool Reached(const Tween& tween) const override;

private:
    // The calls one function makes, largest first; a run takes the largest that it fills.
    static constexpr std::size_t kSizes[] = {kLongestRun, 16, 4, 1};

    // How many setters the calling function under way on `L` has called or is calling (0 when none runs),
    // and its frame in `ar`.
    int FindCaller(lua_State* L, lua_Debug& ar) const;
    // The message handler: the traceback, and the call that raised the error.
    static int Handler(lua_State* L);
    // lua_pcall with the batch's calls marked as under way and the state as running script code.
    int CallProtected(lua_State* L, int args, int results, int handler);
    // A run of tweens whose update callbacks are script functions (see the class comment).
    std::size_t RunUpdates(const std::shared_ptr<Tween>* run, std::size_t count, float dt,
                           std::int64_t frame);
    // The C function of that protected call: steps _updates from _next on.
    static int StepUpdates(lua_State* L);

    std::shared_ptr<EnvCore> _core;
    int _callers[std::size(kSizes)] = {};
    int _handler = LUA_NOREF;
    int _halting = LUA_NOREF;  // the table that Stop puts in the place of the registry
    int _stepper = LUA_NOREF;  // StepUpdates, with this batch as its upvalue
    // The tweens whose steps the call under way holds, in order.
    ScriptNumberTween* _held[kLongestRun] = {};
    bool _running = false;
    bool _stopped = false;
    int _calls = 0;      // the calls the function under way makes
    int _stoppedAt = 0;  // the call in which Stop came
    int _failedAt = 0;
    // A run of update callbacks under way: its tweens, the next one to step, whether that one's step is
    // under way, and the frame's time.
    Tween* _updates[kLongestRun] = {};
    bool _updating = false;
    bool _inStep = false;
    std::size_t _updateCount = 0;
    std::size_t _next = 0;
    float _dt = 0.0f;
    std::int64_t _frame = 0;
};

}  // namespace engine::script::detail
