// The calendar clock.
#include "engine/core/WallClock.h"

#include <mutex>

#include "engine/core/Statics.h"

namespace engine {
namespace {

// Supplies the current time from a replaceable source kept behind a mutex, falling back to the
// system clock when the source is empty.
struct State {
    std::mutex mutex;
    std::function<WallClock::TimePoint()> source;
};

// Built on first use, so it is ready even for calls made during static initialisation.
State& GetState() {
    static State state;
    return state;
}

StaticReset g_reset{[] { WallClock::SetSource(nullptr); }};

}  // namespace

WallClock::TimePoint WallClock::Now() {
    auto& s = GetState();
    std::function<TimePoint()> source;
    {
        // Only the copy is made under the lock; a source that itself calls WallClock would
        // otherwise deadlock.
        std::lock_guard lock(s.mutex);
        source = s.source;
    }
    return source ? source() : std::chrono::system_clock::now();
}

void WallClock::SetSource(std::function<TimePoint()> source) {
    auto& s = GetState();
    std::lock_guard lock(s.mutex);
    s.source = std::move(source);
}

}  // namespace engine
