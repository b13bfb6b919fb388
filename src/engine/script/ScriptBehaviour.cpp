// Script behaviours: their functions, the entries they keep in their runner, and the calls the frame loop
// makes when it calls one on its own.
#include "engine/script/ScriptBehaviour.h"

#include "engine/core/Time.h"
#include "engine/script/BehaviourRunner.h"
#include "engine/script/LuaEnv.h"

namespace engine::script {

ScriptBehaviour::ScriptBehaviour() = default;

ScriptBehaviour::~ScriptBehaviour() {
    // Still in the player's lists here (the base class leaves them): the entries must not outlive it.
    if (_runner) {
        for (int slot = 0; slot < 2; ++slot) {
            _runner->Refresh(*this, slot, false);
        }
        _runner->Attach(-1);
    }
    SetFrameCallRunner(nullptr);
}

bool ScriptBehaviour::LiveIn(int slot) const {
    return _slots[slot].fn && HasStarted() && IsActiveAndEnabled();
}

void ScriptBehaviour::Refresh() {
    if (_runner) {
        for (int slot = 0; slot < 2; ++slot) {
            _runner->Refresh(*this, slot, LiveIn(slot));
        }
    }
}

void ScriptBehaviour::Set(int slot, Function f) {
    std::shared_ptr<detail::BehaviourRunner> runner = _runner;
    if (f) {
        runner = detail::BehaviourRunner::Of(f.Ref().State());
        if (_runner && runner != _runner && _slots[1 - slot].fn) {
            throw ScriptError("a script behaviour's functions must belong to one script state");
        }
    }
    if (runner != _runner) {
        if (_runner) {
            _runner->Refresh(*this, slot, false);
            _runner->Attach(-1);
        }
        _runner = std::move(runner);
        _runner->Attach(1);
        SetFrameCallRunner(_runner.get());
    }
    _slots[slot].fn = std::move(f);
    Refresh();
}

void ScriptBehaviour::Start() {
    Refresh();
}

void ScriptBehaviour::OnEnable() {
    Refresh();
}

void ScriptBehaviour::OnDisable() {
    Refresh();
}

void ScriptBehaviour::DestroyedFlagSet() {
    Refresh();
}

void ScriptBehaviour::Update() {
    if (const Function& f = _slots[0].fn) {
        f(Time::DeltaTime());
    }
}

void ScriptBehaviour::LateUpdate() {
    if (const Function& f = _slots[1].fn) {
        f(Time::DeltaTime());
    }
}

}  // namespace engine::script
