// The calendar time of the machine ("now" for dates, notifications and signatures), as opposed to the
// player's frame clock.
//
// Tests set a fixed source so that moments computed from "now" are exact; the reset of process state
// puts the machine's clock back.
#pragma once

#include <chrono>
#include <functional>

namespace engine {

class WallClock {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    static TimePoint Now();
    // Replaces the source of Now(); an empty function restores the machine's clock.
    static void SetSource(std::function<TimePoint()> source);
};

}  // namespace engine
