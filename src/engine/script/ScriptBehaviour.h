// A behaviour whose per-frame callbacks are script functions: `update(dt)` in the frame's Update pass and
// `lateUpdate(dt)` in its LateUpdate pass, with the frame's scaled delta time, at the behaviour's place
// in creation order like any behaviour's callbacks, while it has started and is active and enabled.
//
// The frame loop hands every run of consecutive script behaviours of one state to that state's runner,
// which calls all their functions in one protected Lua call (a Lua loop), so a frame with thousands of
// script behaviours costs about what a plain Lua loop calling the same functions costs. The calls are the
// ones the frame loop would make one by one: a function that enables, disables, destroys or adds
// behaviours makes the runner stop after it, and the frame loop looks at the rest afresh. A function that
// raises an error is logged ("Update: " or "LateUpdate: " and the error with its traceback) and the
// others still run.
//
// Ownership: the behaviour holds its functions; both belong to one script state, which the behaviour's
// runner is part of. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/Behaviour.h"
#include "engine/script/LuaRef.h"

namespace engine::script {

namespace detail {
class BehaviourRunner;
}

class ScriptBehaviour final : public Behaviour {
public:
    using Function = LuaFunction<void(float)>;

    ScriptBehaviour();
    ~ScriptBehaviour() override;

    const Function& UpdateFunction() const { return _slots[0].fn; }
    const Function& LateUpdateFunction() const { return _slots[1].fn; }
    // An empty function removes the callback. Throws ScriptError for a function of another script state
    // than the one this behaviour's other function belongs to.
    void SetUpdateFunction(Function f) { Set(0, std::move(f)); }
    void SetLateUpdateFunction(Function f) { Set(1, std::move(f)); }

    // Called by the frame loop when it calls this behaviour on its own.
    void Update() override;
    void LateUpdate() override;

protected:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void DestroyedFlagSet() override;

private:
    friend class detail::BehaviourRunner;

    struct Slot {
        Function fn;
        // The runner's entry holds the function (the behaviour has started and is active and enabled).
        bool live = false;
    };

    void Set(int slot, Function f);
    // Whether the frame loop is to call the function of `slot` now.
    bool LiveIn(int slot) const;
    // Brings the runner's entries up to date.
    void Refresh();

    Slot _slots[2];
    std::shared_ptr<detail::BehaviourRunner> _runner;
};

}  // namespace engine::script
