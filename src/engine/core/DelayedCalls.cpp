// The delayed calls of a player.
#include "engine/core/DelayedCalls.h"

#include "engine/core/Behaviour.h"
#include "engine/core/CallbackGuard.h"
#include "engine/core/FrameTime.h"

namespace engine {

// Keeps pending calls in one list in the order they were added and makes the due ones from Run.
// Cancelling only marks an entry, so indices stay valid while calls are being made; Compact later
// drops the marked ones. Compact and Clear must not be called from inside a running call.
void DelayedCalls::Add(Behaviour* owner, std::string name, double at, double repeat,
                       std::function<void()> call) {
    _calls.push_back(Call{owner, std::move(name), at, repeat, std::move(call)});
}

void DelayedCalls::Cancel(Behaviour* owner, const std::string* name) {
    for (auto& c : _calls) {
        if (c.owner == owner && (name == nullptr || c.name == *name)) {
            c.cancelled = true;
        }
    }
}

bool DelayedCalls::IsPending(const Behaviour* owner, const std::string* name) const {
    for (const auto& c : _calls) {
        if (!c.cancelled && c.owner == owner && (name == nullptr || c.name == *name)) {
            return true;
        }
    }
    return false;
}

void DelayedCalls::Run(const FrameTime& time) {
    const double now = time.State().time;
    // The count is taken once, so calls added during the run wait for the next one.
    const std::size_t n = _calls.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (_calls[i].cancelled || !time.Reached(_calls[i].at)) {
            continue;
        }
        if (_calls[i].owner != nullptr && _calls[i].owner->IsDestroyed()) {
            continue;  // cancelled at the owner's teardown
        }
        // Copied out because the call may add others, which can move the list's storage while the
        // function is still executing.
        std::function<void()> call = _calls[i].call;
        if (_calls[i].repeat < 0.0) {
            // The entry is updated before the call, so a call that throws is not made again and
            // IsPending no longer counts it.
            _calls[i].cancelled = true;
        } else if (_calls[i].repeat == 0.0) {
            _calls[i].at = now;
        } else {
            // Steps from the due time, not from now, so lateness does not add up: due at 1.0 with
            // repeat 0.5 and run at 1.2, it is next due at 1.5. A run makes at most one call per
            // entry.
            _calls[i].at += _calls[i].repeat;
        }
        detail::RunGuarded("Invoke: ", call);
    }
}

void DelayedCalls::Compact() {
    std::erase_if(_calls, [](const Call& c) { return c.cancelled; });
}

void DelayedCalls::Clear() {
    _calls.clear();
}

}  // namespace engine
