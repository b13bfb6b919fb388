// Asynchronous operations.
#include "engine/core/AsyncOperation.h"

#include "engine/core/Debug.h"

namespace engine {

// Callbacks are moved out before they run, so one that touches the operation cannot disturb the
// loop. An exception is logged and the rest still run.
void AsyncOperation::Complete() {
    if (IsDone()) {
        return;
    }
    _progress.store(1.0f);
    _done.store(true, std::memory_order_release);
    auto callbacks = std::move(_callbacks);
    _callbacks.clear();
    for (auto& cb : callbacks) {
        try {
            cb(*this);
        } catch (...) {
            Debug::LogCurrentException("AsyncOperation.Complete: ");
        }
    }
}

// On a finished operation the callback's exception reaches the caller.
void AsyncOperation::OnCompleted(std::function<void(AsyncOperation&)> callback) {
    if (IsDone()) {
        callback(*this);
        return;
    }
    _callbacks.push_back(std::move(callback));
}

}  // namespace engine
