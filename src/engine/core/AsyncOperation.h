// An asynchronous operation that routines can wait for and callers can poll: web requests, bundle loads,
// scene loads. It completes on the main thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace engine {

class AsyncOperation : public std::enable_shared_from_this<AsyncOperation> {
public:
    AsyncOperation() = default;
    virtual ~AsyncOperation() = default;
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    bool IsDone() const { return _done.load(std::memory_order_acquire); }
    float Progress() const { return _progress.load(std::memory_order_relaxed); }
    void SetProgress(float progress) { _progress.store(progress, std::memory_order_relaxed); }

    // Marks the operation done (progress 1) and runs the completion callbacks once.
    void Complete();
    // Runs `callback` when the operation completes; at once when it already has.
    void OnCompleted(std::function<void(AsyncOperation&)> callback);

    int priority = 0;

private:
    std::atomic<bool> _done{false};
    std::atomic<float> _progress{0.0f};
    std::vector<std::function<void(AsyncOperation&)>> _callbacks;
};

}  // namespace engine
