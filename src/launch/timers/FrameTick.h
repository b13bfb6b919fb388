// One frame timer: runs a callback after a number of passes of the frame-timer manager.
//
// A FrameTick is a handle: copies refer to the same timer, and the manager keeps a handle of every live
// timer, so a timer runs to its end also when its creator drops its own handle. A timer created with 0
// frames or fewer runs its callback inside the constructor and is never registered. Main thread only.
#pragma once

#include <memory>

#include "launch/shared/EventUtils.h"

class FrameTick {
public:
    // Creates and starts a timer that fires at the `frame`-th pass after its creation; with `frame` 0 or
    // less `tickFun` runs at once (an exception it throws reaches the caller) and nothing is registered.
    FrameTick(int frame, EventUtils::Event tickFun);

    // One pass: counts down and, at 0, runs the callback and finishes the timer. A callback that throws
    // is logged as an error and its timer is finished all the same, so a failing callback runs once.
    void Update() const;
    // Cancels the timer (it leaves the manager's list); a second call, or a call after it fired, does
    // nothing.
    void Destroy() const;

    // The timer has fired or was cancelled.
    bool IsDestroyed() const;
    // Passes left before the callback runs.
    int FramesLeft() const;

    friend bool operator==(const FrameTick& a, const FrameTick& b) { return a._state == b._state; }

private:
    friend class FrameManager;
    // Finishes the timer without running it or touching the manager's list.
    void Drop() const;

    struct State {
        int _frame = 0;
        EventUtils::Event _tickFun;
        bool _isDestroy = false;
    };
    std::shared_ptr<State> _state;
};
