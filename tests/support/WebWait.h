// Stepping a test world until something a web request brings about has happened. Between frames it
// waits for network or file activity of the running transfers (not for a fixed time), so a test neither
// sleeps nor spins while a loopback server answers.
#pragma once

#include <functional>

#include "engine/testing/World.h"

namespace kestrel::testing {

// Steps `world` (frames of 1/30 s on its manual clock) until `done()` holds; false when it still does
// not after `maxFrames` frames.
bool StepUntil(engine::testing::World& world, const std::function<bool()>& done, int maxFrames = 600);

}  // namespace kestrel::testing
