// The destruction of a player's objects.
#include "engine/core/DestroyQueue.h"

#include "engine/core/CallbackGuard.h"
#include "engine/core/FrameTime.h"
#include "engine/core/Object.h"

namespace engine {

// Holds objects awaiting destruction in two lists: one until a game time is reached, the other
// until teardowns run. Both own their objects, so an object cannot vanish while it waits.
void DestroyQueue::Schedule(std::shared_ptr<Object> object, double at) {
    _delayed.push_back({at, std::move(object)});
}

void DestroyQueue::QueueTeardown(std::shared_ptr<Object> object) {
    _teardowns.push_back(std::move(object));
}

void DestroyQueue::RunDue(const FrameTime& time) {
    if (_delayed.empty()) {
        return;
    }
    std::vector<std::shared_ptr<Object>> due;
    // Due objects are moved out first, since destroying one may schedule more and change the list
    // being walked.
    std::erase_if(_delayed, [&](Delayed& d) {
        if (time.Reached(d.at)) {
            due.push_back(std::move(d.object));
            return true;
        }
        return false;
    });
    for (auto& o : due) {
        Destroy(o.get());
    }
}

void DestroyQueue::RunTeardowns() {
    while (!_teardowns.empty()) {
        std::vector<std::shared_ptr<Object>> batch;
        // Swapping leaves an empty list for objects queued during this batch, which the outer loop
        // then takes. The batch also keeps each object alive while its teardown removes it from
        // its owner.
        batch.swap(_teardowns);
        for (auto& o : batch) {
            if (o->BeginTeardown()) {
                detail::RunGuarded("Destroy: ", [&] { o->Teardown(); });
            }
        }
    }
}

void DestroyQueue::ClearDelayed() {
    _delayed.clear();
}

}  // namespace engine
