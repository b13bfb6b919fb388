// Routines: the coroutine type's out-of-line parts. Scheduling lives in Player.
#include "engine/core/Routine.h"

#include <stdexcept>

#include "engine/core/AsyncOperation.h"
#include "engine/core/Player.h"
#include "engine/core/Time.h"

namespace engine {

// Supplies the parts of a routine that manage its frames and record its waits. A Routine owns its
// coroutine frame until it is released; after that the RoutineState destroys it through its root.
// Each suspension stores a resume point and a condition in that state for the scheduler to test,
// while a RoutineHandle only observes the state weakly.
Routine& Routine::operator=(Routine&& other) noexcept {
    if (this != &other) {
        if (_handle) {
            _handle.destroy();
        }
        _handle = other._handle;
        other._handle = {};
    }
    return *this;
}

Routine::~Routine() {
    if (_handle) {
        _handle.destroy();
    }
}

namespace detail {

void RoutineState::DestroyFrames() {
    if (root) {
        // Both handles are cleared before destroy(), because destructors of the routine's locals
        // run inside it and a call back to here must find nothing left to destroy.
        auto r = root;
        root = {};
        resumePoint = {};
        r.destroy();
    }
}

void ThrowNotStarted() {
    // Only reachable by resuming a routine frame by hand; routines run through StartCoroutine.
    throw std::logic_error("a routine waited without having been started");
}

void SuspendRoutine(RoutineState* state, std::coroutine_handle<> point, RoutineWait wait, double seconds,
                    std::shared_ptr<AsyncOperation> operation, std::function<bool()> predicate) {
    RoutineState& s = RecordWait(state, point, wait);
    s.operation = std::move(operation);
    s.predicate = std::move(predicate);
    switch (wait) {
        case RoutineWait::Seconds:
            // Stored as a deadline: at game time 10.0, a wait of 0.5 seconds ends at 10.5.
            s.until = Time::GameTime() + seconds;
            break;
        case RoutineWait::SecondsRealtime:
            s.until = Time::RealtimeSinceStartup() + seconds;
            break;
        default:
            s.until = 0.0;
            break;
    }
}

bool OperationDone(const AsyncOperation& operation) {
    return operation.IsDone();
}

std::shared_ptr<AsyncOperation> ShareOperation(AsyncOperation& operation) {
    // The lock yields null when no shared_ptr owns the operation; waiting needs shared ownership
    // to keep it alive across frames.
    auto shared = operation.weak_from_this().lock();
    if (!shared) {
        throw std::logic_error("a routine can only wait for an operation held by a shared_ptr");
    }
    return shared;
}

}  // namespace detail

bool RoutineHandle::IsRunning() const {
    // A state that no longer exists counts as not running.
    auto s = _state.lock();
    return s && !s->done && !s->stopped;
}

void RoutineHandle::Stop() const {
    if (Player* p = Player::Current()) {
        p->StopRoutine(*this);
    }
}

}  // namespace engine
