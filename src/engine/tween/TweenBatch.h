// Runs of tween steps handed over in one go. A tween whose per-frame work is a call of a script function
// names a batch (its script state's); the tween runner hands the batch every run of consecutive tweens
// naming it, and the batch steps them with one entry into the script state instead of one call each.
//
// A run is stepped exactly as the runner would step it tween by tween: in order, each tween's step as
// Tween::Advance makes it. The batch takes the plain steps (started, playing, not ending in this frame, of
// a kind the batch knows: see ScriptTweenBatch) and stops at the first other one. A change made to a tween
// while the batch's calls run (a setting, a callback, kill, complete, pause, play) is in force for the
// steps after the call that made it: the batch either stops after that call (Stop), and the runner goes on
// with the rest afresh, or checks each tween just before its step. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace engine {

class Tween;

class TweenBatch {
public:
    virtual ~TweenBatch() = default;

    // The runner hands a long run over in pieces of at most this many tweens.
    static constexpr std::size_t kLongestRun = 64;

    // Steps run[0], run[1], ... by `dt` scaled seconds, in order, as far as they name this batch and were
    // not made in frame `frame` (run[0] is such a one). Returns how many tweens it stepped: each of them
    // has had its whole step of this frame, and all but the last are still running. An answer of 0 makes
    // the runner step run[0] itself. The list may move once a call has run (calls may make tweens), so the
    // batch reads what it needs from it first.
    virtual std::size_t Run(const std::shared_ptr<Tween>* run, std::size_t count, float dt,
                            std::int64_t frame) = 0;
    // A tween was changed while the batch's calls run: a batch that does not check each tween just before
    // its step stops after the call under way.
    virtual void Stop() = 0;
    // Whether the batch's calls under way hold the step of `tween` and have come to it (false when no call
    // runs or the tween is not among them).
    virtual bool Reached(const Tween& tween) const = 0;
};

}  // namespace engine
