// Behaviours: callbacks, routines and delayed calls.
#include "engine/core/Behaviour.h"

#include "engine/core/Debug.h"
#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"

namespace engine {
namespace {

// Runs a lifecycle callback and logs whatever it throws under the given prefix, so the engine
// steps after it still happen.
template <class F>
void Guarded(F&& f, const char* where) {
    try {
        f();
    } catch (...) {
        Debug::LogCurrentException(where);
    }
}

}  // namespace

namespace detail {
// The mask is taken only while the behaviour has no player slot; once it is registered the call
// changes nothing.
void SetBehaviourCallbacks(Component* behaviour, uint8_t mask) {
    auto* b = static_cast<Behaviour*>(behaviour);
    if (b->_playerSlot < 0) {
        b->_callbacks = mask;
    }
}
}  // namespace detail

Behaviour::Behaviour() = default;

Behaviour::~Behaviour() {
    if (Player* p = Player::Current(); p != nullptr && _playerSlot >= 0) {
        p->UnregisterBehaviour(this);
    }
}

void Behaviour::SetEnabled(bool enabled) {
    if (_enabled == enabled) {
        return;
    }
    // The flag changes before the refresh, so that activity is worked out from the new value.
    _enabled = enabled;
    RefreshActivity();
}

bool Behaviour::IsActiveAndEnabled() const {
    SceneObject* o = GetSceneObject();
    return _enabled && o != nullptr && o->ActiveInHierarchy() && !IsDestroyed();
}

RoutineHandle Behaviour::StartCoroutine(Routine routine) {
    // Starting a routine needs a player, hence Require; the stopping calls below simply do nothing
    // without one.
    return Player::Require().StartRoutine(this, std::move(routine));
}

void Behaviour::StopCoroutine(const RoutineHandle& handle) {
    if (Player* p = Player::Current()) {
        p->StopRoutine(handle);
    }
}

void Behaviour::StopAllCoroutines() {
    if (Player* p = Player::Current()) {
        p->StopRoutines(this);
    }
}

void Behaviour::Invoke(std::string name, double delaySeconds, std::function<void()> call) {
    // The repeat time of -1 marks a call that happens once.
    Player::Require().AddInvoke(this, std::move(name), delaySeconds, -1.0, std::move(call));
}

void Behaviour::InvokeRepeating(std::string name, double delaySeconds, double repeatSeconds,
                                std::function<void()> call) {
    // Clamped to 0 so that a negative repeat time cannot be taken for the one-shot mark: -2
    // becomes 0, which means every frame.
    Player::Require().AddInvoke(this, std::move(name), delaySeconds, std::max(0.0, repeatSeconds),
                                std::move(call));
}

void Behaviour::CancelInvoke() {
    if (Player* p = Player::Current()) {
        // A null name stands for all calls of this behaviour.
        p->CancelInvokes(this, nullptr);
    }
}

void Behaviour::CancelInvoke(const std::string& name) {
    if (Player* p = Player::Current()) {
        p->CancelInvokes(this, &name);
    }
}

bool Behaviour::IsInvoking() const {
    Player* p = Player::Current();
    return p != nullptr && p->IsInvoking(this, nullptr);
}

bool Behaviour::IsInvoking(const std::string& name) const {
    Player* p = Player::Current();
    return p != nullptr && p->IsInvoking(this, &name);
}

// The pass must be a single bit: 4 equals 1 << 2 and reads _passSlots[2], while a combination such
// as 3 matches nothing and gives -1.
int Behaviour::PassSlot(std::uint8_t pass) const {
    for (int i = 0; i < 4; ++i) {
        if (pass == (1u << i)) {
            return _passSlots[i];
        }
    }
    return -1;
}

void Behaviour::OnRenderImage(RenderTexture* /*source*/, RenderTexture* /*destination*/) {}

void Behaviour::OnComponentAwake() {
    Guarded([&] { Awake(); }, "Awake: ");
}

void Behaviour::OnComponentEnable() {
    Guarded([&] { OnEnable(); }, "OnEnable: ");
}

void Behaviour::OnComponentDisable() {
    // OnDisable runs while the routines still exist; they are stopped afterwards. Delayed calls
    // are left pending.
    Guarded([&] { OnDisable(); }, "OnDisable: ");
    if (Player* p = Player::Current()) {
        p->StopRoutines(this);
    }
}

void Behaviour::OnComponentDestroyed() {
    // OnDestroy is kept from a behaviour that never woke, but the cleanup below runs for both.
    if (IsAwake()) {
        Guarded([&] { OnDestroy(); }, "OnDestroy: ");
    }
    if (Player* p = Player::Current()) {
        p->StopRoutines(this);
        p->CancelInvokes(this, nullptr);
        p->UnregisterBehaviour(this);
    }
}

void Behaviour::Internal_Start() {
    if (!_started) {
        // Set before the call, so a Start that throws is not tried again.
        _started = true;
        Guarded([&] { Start(); }, "Start: ");
    }
}

}  // namespace engine
