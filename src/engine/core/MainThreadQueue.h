// Work handed to the main thread from any thread; the player runs it at the start of the next frame,
// outside the lock.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace engine {

class MainThreadQueue {
public:
    // Safe from any thread.
    void Post(std::function<void()> work);
    // Runs what was posted before this call, in order; an exception thrown by one piece of work is
    // logged and does not stop the others. Main thread.
    void Drain();

private:
    std::mutex _mutex;
    std::vector<std::function<void()>> _work;
};

}  // namespace engine
