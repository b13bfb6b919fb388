// The clocks the player reads: a real clock for the client, a manual clock for tests.
#pragma once

#include <chrono>

namespace engine {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since the clock was made.
    virtual double Now() const = 0;
    // Blocks until Now() reaches `seconds` (no-op for a manual clock).
    virtual void WaitUntil(double seconds) = 0;
};

// Steady time of the machine.
class RealClock final : public Clock {
public:
    RealClock();
    double Now() const override;
    void WaitUntil(double seconds) override;

private:
    std::chrono::steady_clock::time_point _start;
};

// Time that moves only when told; tests advance it exactly.
class ManualClock final : public Clock {
public:
    double Now() const override { return _now; }
    void WaitUntil(double seconds) override {
        if (seconds > _now) {
            _now = seconds;
        }
    }
    void Advance(double seconds) { _now += seconds; }

private:
    double _now = 0.0;
};

}  // namespace engine
