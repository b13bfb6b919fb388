// The destruction of a player's objects: destroys delayed to a game time, and the teardowns (OnDisable,
// OnDestroy, removal from the owner) of destroyed objects, run at the end of the frame.
#pragma once

#include <memory>
#include <vector>

namespace engine {

class FrameTime;
class Object;

class DestroyQueue {
public:
    void Schedule(std::shared_ptr<Object> object, double at);
    void QueueTeardown(std::shared_ptr<Object> object);
    // Destroys the objects whose time has come.
    void RunDue(const FrameTime& time);
    // Tears down every queued object, and those that their teardown destroys, in the same pass.
    void RunTeardowns();
    // Forgets the delayed destroys.
    void ClearDelayed();

private:
    struct Delayed {
        double at;
        std::shared_ptr<Object> object;
    };
    std::vector<Delayed> _delayed;
    std::vector<std::shared_ptr<Object>> _teardowns;
};

}  // namespace engine
