// The frame timers: the live timers in registration order, advanced once per frame by the script host's
// frame loop (the first step of every frame). The batch bundle loader pauses with one-frame timers.
//
// Ownership: a plain singleton that lives for the process (the reset of process state drops it); it holds
// a handle of every live timer. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/Statics.h"
#include "launch/timers/FrameTick.h"

class FrameManager {
public:
    // The manager, created on first use.
    static FrameManager& GetInstance();

    // Throws std::logic_error("单件实例错误") while another manager lives.
    FrameManager();
    ~FrameManager();
    FrameManager(const FrameManager&) = delete;
    FrameManager& operator=(const FrameManager&) = delete;

    // One pass over a copy of the list, in list order: timers created during the pass first count in the
    // next one, and a timer cancelled earlier in the pass (by another timer's callback) is skipped.
    void Update();
    // Appends a timer.
    void AddTimer(const FrameTick& tick);
    // Removes the first occurrence of a timer.
    void RemoveTimer(const FrameTick& tick);
    // Drops every timer without running it; the dropped timers count as finished.
    void Dispose();

    // The live timers, in registration order.
    const std::vector<FrameTick>& Timers() const { return _frames; }

private:
    static std::unique_ptr<FrameManager> _instance;
    static FrameManager* _live;
    static engine::StaticReset _reset;

    std::vector<FrameTick> _frames;
};
