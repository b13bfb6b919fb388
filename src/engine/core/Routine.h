// Routines: C++20 coroutines that run across frames, bound to a behaviour.
//
//   engine::Routine Blink(Light* l) {
//       for (;;) { l->Toggle(); co_await engine::WaitForSeconds{0.5}; }
//   }
//   behaviour->StartCoroutine(Blink(light));
//
// A routine runs at once until its first wait, then resumes in the frame phase its wait belongs to
// (docs/frame-order.md): next frame, a time (scaled or real), an asynchronous operation, a condition,
// or the end of the frame. `co_await` on another Routine runs it as a nested step and continues when
// it has finished (its exception propagates). Disabling or destroying the owning behaviour stops the
// routine, destroying its frames (locals are destructed). Main thread only.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

#include "engine/core/Time.h"

namespace engine {

class AsyncOperation;
class Behaviour;

struct NextFrame {};
struct EndOfFrame {};
// Scaled seconds (stops while the time scale is 0).
struct WaitForSeconds {
    double seconds;
};
// Real seconds, read from the player's clock.
struct WaitForSecondsRealtime {
    double seconds;
};
// Resumes in the first frame in which the predicate holds (checked once per frame).
struct WaitUntil {
    std::function<bool()> predicate;
};
struct WaitWhile {
    std::function<bool()> predicate;
};

enum class RoutineWait { None, NextFrame, Seconds, SecondsRealtime, EndOfFrame, Operation, Predicate };

namespace detail {

// One started routine: its outermost coroutine frame, the innermost frame to resume, and what it waits for.
struct RoutineState {
    Behaviour* owner = nullptr;
    std::coroutine_handle<> root;
    std::coroutine_handle<> resumePoint;
    RoutineWait wait = RoutineWait::None;
    double until = 0.0;
    int64_t setFrame = 0;
    std::shared_ptr<AsyncOperation> operation;
    std::function<bool()> predicate;
    bool done = false;
    bool stopped = false;
    bool running = false;
    std::exception_ptr error;

    // Destroys the coroutine frames (outermost first; nested frames are owned by their parents).
    void DestroyFrames();
};

// A routine frame resumed by hand rather than through StartCoroutine waited.
[[noreturn, gnu::cold]] void ThrowNotStarted();
// The part of every suspension: where `state` resumes, what it waits for, and since which frame.
inline RoutineState& RecordWait(RoutineState* state, std::coroutine_handle<> point, RoutineWait wait) {
    if (state == nullptr) [[unlikely]] {
        ThrowNotStarted();
    }
    state->resumePoint = point;
    state->wait = wait;
    state->setFrame = Time::FrameCount();
    return *state;
}
// Records a suspension of `state` at `point`, waiting for `wait`.
void SuspendRoutine(RoutineState* state, std::coroutine_handle<> point, RoutineWait wait, double seconds,
                    std::shared_ptr<AsyncOperation> operation, std::function<bool()> predicate);
bool OperationDone(const AsyncOperation& operation);
std::shared_ptr<AsyncOperation> ShareOperation(AsyncOperation& operation);

}  // namespace detail

class Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct promise_type {
        detail::RoutineState* state = nullptr;
        std::coroutine_handle<> parent;
        std::exception_ptr exception;

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }

        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(Handle h) noexcept {
                promise_type& p = h.promise();
                if (p.parent) {
                    return p.parent;
                }
                if (p.state != nullptr) {
                    p.state->done = true;
                    p.state->error = p.exception;
                }
                return std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { exception = std::current_exception(); }

        // A wait of one of the kinds above.
        struct WaitAwaiter {
            promise_type* promise;
            RoutineWait wait;
            double seconds = 0.0;
            std::shared_ptr<AsyncOperation> operation;
            std::function<bool()> predicate;
            bool ready = false;

            bool await_ready() const noexcept { return ready; }
            void await_suspend(Handle h) {
                detail::SuspendRoutine(promise->state, h, wait, seconds, std::move(operation),
                                       std::move(predicate));
            }
            void await_resume() const noexcept {}
        };

        // The next frame or the end of this one, the waits most routines make every frame: nothing to
        // hold, so nothing to make or destroy per wait. What an earlier wait held is already gone: the
        // scheduler drops it before it resumes the routine.
        struct FrameAwaiter {
            promise_type* promise;
            RoutineWait wait;

            bool await_ready() const noexcept { return false; }
            void await_suspend(Handle h) const { detail::RecordWait(promise->state, h, wait).until = 0.0; }
            void await_resume() const noexcept {}
        };

        FrameAwaiter await_transform(NextFrame) { return {this, RoutineWait::NextFrame}; }
        FrameAwaiter await_transform(EndOfFrame) { return {this, RoutineWait::EndOfFrame}; }
        WaitAwaiter await_transform(WaitForSeconds w) { return {this, RoutineWait::Seconds, w.seconds}; }
        WaitAwaiter await_transform(WaitForSecondsRealtime w) {
            return {this, RoutineWait::SecondsRealtime, w.seconds};
        }
        WaitAwaiter await_transform(WaitUntil w) {
            bool now = w.predicate();
            return {this, RoutineWait::Predicate, 0.0, nullptr, std::move(w.predicate), now};
        }
        WaitAwaiter await_transform(WaitWhile w) {
            auto pred = [p = std::move(w.predicate)] { return !p(); };
            bool now = pred();
            return {this, RoutineWait::Predicate, 0.0, nullptr, std::move(pred), now};
        }
        // An asynchronous operation: continues at once when it is already done.
        template <class Op, class = std::enable_if_t<std::is_base_of_v<AsyncOperation, Op>>>
        WaitAwaiter await_transform(const std::shared_ptr<Op>& op) {
            bool done = !op || detail::OperationDone(*op);
            return {this, RoutineWait::Operation,
                    0.0,  done ? nullptr : std::shared_ptr<AsyncOperation>(op),
                    {},   done};
        }
        template <class Op, class = std::enable_if_t<std::is_base_of_v<AsyncOperation, Op>>>
        WaitAwaiter await_transform(Op& op) {
            bool done = detail::OperationDone(op);
            return {this, RoutineWait::Operation, 0.0, done ? nullptr : detail::ShareOperation(op), {}, done};
        }

        // A nested routine; the awaiter owns the child's frame until the parent's frame goes.
        struct ChildAwaiter {
            Handle child;
            promise_type* promise;

            ChildAwaiter(Handle c, promise_type* p) : child(c), promise(p) {}
            ChildAwaiter(ChildAwaiter&& o) noexcept : child(o.child), promise(o.promise) { o.child = {}; }
            ChildAwaiter(const ChildAwaiter&) = delete;
            ChildAwaiter& operator=(const ChildAwaiter&) = delete;
            ~ChildAwaiter() {
                if (child) {
                    child.destroy();
                }
            }

            bool await_ready() const noexcept { return !child || child.done(); }
            std::coroutine_handle<> await_suspend(Handle parentHandle) {
                promise_type& cp = child.promise();
                cp.state = promise->state;
                cp.parent = parentHandle;
                return child;
            }
            void await_resume() {
                if (child && child.promise().exception) {
                    std::rethrow_exception(child.promise().exception);
                }
            }
        };
        ChildAwaiter await_transform(Routine&& child);
    };

    Routine() = default;
    Routine(Routine&& other) noexcept : _handle(other._handle) { other._handle = {}; }
    Routine& operator=(Routine&& other) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    explicit operator bool() const { return static_cast<bool>(_handle); }
    // Gives up ownership of the coroutine frame.
    Handle Release() {
        Handle h = _handle;
        _handle = {};
        return h;
    }

private:
    explicit Routine(Handle h) : _handle(h) {}
    Handle _handle;
};

inline Routine::promise_type::ChildAwaiter Routine::promise_type::await_transform(Routine&& child) {
    return ChildAwaiter(child.Release(), this);
}

// A started routine, as seen by whoever started it.
class RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::weak_ptr<detail::RoutineState> state) : _state(std::move(state)) {}

    // Started, not finished and not stopped.
    bool IsRunning() const;
    bool IsDone() const { return !IsRunning(); }
    void Stop() const;
    explicit operator bool() const { return !_state.expired(); }
    const std::weak_ptr<detail::RoutineState>& State() const { return _state; }

private:
    std::weak_ptr<detail::RoutineState> _state;
};

}  // namespace engine
