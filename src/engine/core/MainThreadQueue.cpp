// The main-thread queue.
#include "engine/core/MainThreadQueue.h"

#include "engine/core/CallbackGuard.h"

namespace engine {

void MainThreadQueue::Post(std::function<void()> work) {
    std::lock_guard lock(_mutex);
    _work.push_back(std::move(work));
}

void MainThreadQueue::Drain() {
    std::vector<std::function<void()>> work;
    {
        std::lock_guard lock(_mutex);
        // Swapping leaves _work empty and lets the lock go before anything runs, so work may call
        // Post itself; what it posts waits for the next Drain.
        work.swap(_work);
    }
    for (auto& w : work) {
        detail::RunGuarded("main-thread work: ", w);
    }
}

}  // namespace engine
