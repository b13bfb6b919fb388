// The real clock.
#include "engine/core/Clock.h"

#include <thread>

namespace engine {

// Counts seconds from its construction on the steady clock, which system date changes do not move;
// a wait for a moment already past returns at once.
RealClock::RealClock() : _start(std::chrono::steady_clock::now()) {}

double RealClock::Now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - _start).count();
}

void RealClock::WaitUntil(double seconds) {
    auto target = _start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                               std::chrono::duration<double>(seconds));
    std::this_thread::sleep_until(target);
}

}  // namespace engine
