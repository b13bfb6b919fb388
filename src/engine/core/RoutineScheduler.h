// The routines of a player: started on a behaviour (or none), resumed when what they wait for has come
// (the next frame, a game or real time, an operation, a condition, the end of the frame), stopped one by
// one, per behaviour or all at once. A routine that throws is logged and ends.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/Routine.h"

namespace engine {

class Behaviour;
class FrameTime;

class RoutineScheduler {
public:
    // Runs the routine up to its first wait. Refused (an empty handle, and an error in the log) for a
    // destroyed or inactive owner.
    RoutineHandle Start(Behaviour* owner, Routine routine);
    void Stop(const RoutineHandle& handle);
    void StopAll(Behaviour* owner);
    // Stops every routine and frees their frames (the player's shutdown).
    void Clear();
    int RunningCount() const;

    // Resumes every routine whose wait is over: with `endOfFrame` those waiting for the end of the
    // frame, else the others (not in the frame that set their wait). `realtime` is the player's real
    // time since start.
    void Resume(bool endOfFrame, const FrameTime& time, double realtime);
    // Forgets finished routines.
    void Compact();

private:
    void ResumeOne(detail::RoutineState* state);
    void Finish(detail::RoutineState& state);

    std::vector<std::shared_ptr<detail::RoutineState>> _routines;
    // At least as many as the routines now waiting for the end of the frame: the end-of-frame pass is
    // skipped in the (usual) frames where none does. Counted as routines suspend in ResumeOne.
    std::size_t _endOfFrameWaiters = 0;
    // Routines finished since the last Compact (at least): Compact has nothing to do when none did.
    std::size_t _finished = 0;
};

}  // namespace engine
