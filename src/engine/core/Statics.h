// Process-wide state of the engine and the system: the singleton convention and the reset registry.
//
// Every static that lives for the process (singletons, caches, switches) registers a reset function
// here; `engine::ResetStatics()` runs them all, so that each test starts from a fresh process state.
#pragma once

#include <functional>
#include <stdexcept>

namespace engine {

// The message of the exception thrown when a second instance of a singleton is constructed.
inline constexpr const char* kSingletonError = "单件实例错误";

// Throws std::logic_error(kSingletonError).
[[noreturn]] void ThrowSingletonError();

// Registers `reset`, run by every later ResetStatics() call in registration order.
void RegisterStaticReset(std::function<void()> reset);

// Runs every registered reset.
void ResetStatics();

// Registers a reset at static-initialisation time: `static engine::StaticReset r{[] { ... }};`.
struct StaticReset {
    explicit StaticReset(std::function<void()> reset) { RegisterStaticReset(std::move(reset)); }
};

}  // namespace engine
