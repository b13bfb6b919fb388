// The routines of a player.
#include "engine/core/RoutineScheduler.h"

#include "engine/core/AsyncOperation.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Debug.h"
#include "engine/core/FrameTime.h"

namespace engine {

// Starts routines, resumes them when their waits are over and removes the finished ones. Start
// runs a routine at once up to its first wait; later passes of Resume test each recorded wait and
// continue through ResumeOne. Finish destroys the frames and marks the state done, but the entry
// stays in the list until Compact, so that stopping a routine during a pass does not shift the
// indices.
RoutineHandle RoutineScheduler::Start(Behaviour* owner, Routine routine) {
    if (!routine) {
        return {};
    }
    if (owner != nullptr && (owner->IsDestroyed() || !owner->IsActiveAndEnabled())) {
        Debug::LogError(
            "StartCoroutine: the behaviour is disabled or its object is inactive; the routine was not "
            "started");
        return {};
    }
    auto state = std::make_shared<detail::RoutineState>();
    state->owner = owner;
    auto h = routine.Release();
    h.promise().state = state.get();
    state->root = h;
    state->resumePoint = h;
    // Listed before its first step, so a StopAll called from within that step finds it.
    _routines.push_back(state);
    ResumeOne(state.get());
    return RoutineHandle(state);
}

inline void RoutineScheduler::ResumeOne(detail::RoutineState* state) {
    state->running = true;
    // Cleared so that, after resume(), this field shows only a wait recorded by this step.
    state->wait = RoutineWait::None;
    // Dropped before resuming because a frame wait records no operation or predicate and would
    // leave the old ones in place.
    if (state->operation) {
        state->operation.reset();
    }
    if (state->predicate) {
        state->predicate = nullptr;
    }
    auto point = state->resumePoint;
    point.resume();
    state->running = false;
    // A routine stopped during its own step is finished here, once it has returned control and its
    // frames can be destroyed.
    if (state->done || state->stopped) {
        Finish(*state);
    } else if (state->wait == RoutineWait::EndOfFrame) {
        ++_endOfFrameWaiters;
    }
}

void RoutineScheduler::Finish(detail::RoutineState& state) {
    std::exception_ptr error = state.error;
    state.error = nullptr;
    bool stopped = state.stopped;
    // Set before the frames go, so a Stop called from a local's destructor returns early instead
    // of finishing the routine twice.
    state.done = true;
    ++_finished;
    state.DestroyFrames();
    // An error from a routine that was stopped is dropped without a log line.
    if (error && !stopped) {
        try {
            std::rethrow_exception(error);
        } catch (...) {
            Debug::LogCurrentException("Routine: ");
        }
    }
}

void RoutineScheduler::Stop(const RoutineHandle& handle) {
    auto s = handle.State().lock();
    if (!s || s->done) {
        return;
    }
    s->stopped = true;
    // A coroutine must not be destroyed while it executes; a running one is only marked, and
    // ResumeOne finishes it.
    if (!s->running) {
        Finish(*s);
    }
}

void RoutineScheduler::StopAll(Behaviour* owner) {
    // Goes by index and copies the shared_ptr, because destructors run by Finish may start
    // routines and make the vector grow.
    for (std::size_t i = 0; i < _routines.size(); ++i) {
        auto s = _routines[i];
        if (s->owner == owner && !s->done) {
            s->stopped = true;
            if (!s->running) {
                Finish(*s);
            }
        }
    }
}

void RoutineScheduler::Clear() {
    for (auto& s : _routines) {
        s->stopped = true;
        if (!s->running) {
            s->DestroyFrames();
        }
    }
    _routines.clear();
    _endOfFrameWaiters = 0;
    _finished = 0;
}

int RoutineScheduler::RunningCount() const {
    int n = 0;
    for (const auto& s : _routines) {
        n += (!s->done && !s->stopped) ? 1 : 0;
    }
    return n;
}

void RoutineScheduler::Resume(bool endOfFrame, const FrameTime& time, double realtime) {
    if (endOfFrame) {
        // The count may include waiters stopped since; it only decides whether the scan can be
        // skipped.
        if (_endOfFrameWaiters == 0) {
            return;
        }
        // Routines that wait for the end of the frame again while this pass runs count towards the next.
        _endOfFrameWaiters = 0;
    }
    // Routines started during this pass lie beyond n and have already run their first step in
    // Start.
    const std::size_t n = _routines.size();
    const int64_t frame = time.State().frameCount;
    for (std::size_t i = 0; i < n; ++i) {
        // The vector may grow while routines run, but the states it holds stay put until Compact.
        detail::RoutineState* s = _routines[i].get();
        if (s->done || s->stopped || s->running) {
            continue;
        }
        // A routine whose behaviour was destroyed this frame is stopped at the teardown; it does not run
        // again.
        if (s->owner != nullptr && s->owner->IsDestroyed()) {
            continue;
        }
        bool ready = false;
        if (endOfFrame) {
            // No frame check here, so a wait made earlier in this same frame is met. Each entry is
            // visited once, so waiting again does not loop within the pass.
            ready = s->wait == RoutineWait::EndOfFrame;
        } else if (s->setFrame < frame) {
            switch (s->wait) {
                case RoutineWait::NextFrame:
                    ready = true;
                    break;
                case RoutineWait::Seconds:
                    ready = time.Reached(s->until);
                    break;
                case RoutineWait::SecondsRealtime:
                    ready = realtime + FrameTime::kSlack >= s->until;
                    break;
                case RoutineWait::Operation:
                    ready = !s->operation || s->operation->IsDone();
                    break;
                case RoutineWait::Predicate:
                    try {
                        ready = !s->predicate || s->predicate();
                    } catch (...) {
                        Debug::LogCurrentException("Routine condition: ");
                        // A condition that throws ends its routine; the other routines still get
                        // their turn.
                        s->stopped = true;
                        Finish(*s);
                        continue;
                    }
                    break;
                case RoutineWait::EndOfFrame:
                case RoutineWait::None:
                    break;
            }
        }
        if (ready) {
            ResumeOne(s);
        }
    }
}

// Must not run during a Resume pass, which relies on stable indices and on raw pointers to the
// states.
void RoutineScheduler::Compact() {
    if (_finished == 0) {
        return;
    }
    _finished = 0;
    std::erase_if(_routines, [](const std::shared_ptr<detail::RoutineState>& s) { return s->done; });
}

}  // namespace engine
