// Runs of frame callbacks handed over in one go. A behaviour whose frame callbacks are calls of script
// functions names a runner (its script state's); when the player meets such a behaviour in a pass, it
// hands the runner the whole run of consecutive behaviours with that runner, and the runner calls them
// with one entry into the script state instead of one per behaviour.
//
// A run is called exactly as the player would call it: in order, each behaviour when it has started and
// is active and enabled at its turn, also when an earlier callback of the run enables, disables or
// destroys a later behaviour. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace engine {

class Behaviour;

class FrameCallRunner {
public:
    virtual ~FrameCallRunner() = default;

    // Calls the `pass` callback (kCallbackUpdate, kCallbackLateUpdate, ...) of run[0], run[1], ... in
    // order; null entries are skipped. Returns how many entries it went through (all of them, or fewer
    // when it had to stop); the player visits the rest itself, and an answer of 0 makes it call run[0] on
    // its own. The array may move once a callback has run (callbacks may add behaviours), so the runner
    // reads what it needs from it first. `first` is run[0]'s position in the player's list for the pass
    // (Behaviour::PassSlot); `layout` is different whenever those positions may have changed since the
    // runner last saw it (the player renumbered its list, or it is another player).
    virtual std::size_t RunPass(std::uint8_t pass, Behaviour* const* run, std::size_t count,
                                std::size_t first, std::uint64_t layout) = 0;
};

}  // namespace engine
