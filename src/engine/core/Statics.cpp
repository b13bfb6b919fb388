// The reset registry of process-wide state.
#include "engine/core/Statics.h"

#include <mutex>
#include <vector>

namespace engine {
namespace {

struct Registry {
    std::mutex mutex;
    std::vector<std::function<void()>> resets;
};

Registry& GetRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

void ThrowSingletonError() {
    throw std::logic_error(kSingletonError);
}

void RegisterStaticReset(std::function<void()> reset) {
    auto& r = GetRegistry();
    std::lock_guard lock(r.mutex);
    r.resets.push_back(std::move(reset));
}

void ResetStatics() {
    std::vector<std::function<void()>> resets;
    {
        auto& r = GetRegistry();
        std::lock_guard lock(r.mutex);
        resets = r.resets;
    }
    // Resets run without the lock: a reset may construct objects that register further resets.
    for (auto& reset : resets) {
        reset();
    }
}

}  // namespace engine
