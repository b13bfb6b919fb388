// The frame hooks of the engine's layers: functions the player calls at fixed points of each frame, in
// the order given when they were added (then in the order added). A hook may remove itself, or others,
// while running; a hook added while its phase runs first runs the next time.
#pragma once

#include <functional>
#include <vector>

namespace engine {

enum class FramePhase { EarlyUpdate, PhysicsStep, Tweens, PostLateUpdate, Render, FrameEnd, Count };

class FrameHooks {
public:
    // Returns the id that removes the hook.
    int Add(FramePhase phase, std::function<void()> hook, int order = 0);
    void Remove(int id);
    // Runs the hooks of `phase`; an exception thrown by one is logged and does not stop the others.
    void Run(FramePhase phase);
    void Clear();

private:
    struct Hook {
        int id;
        int order;
        std::function<void()> fn;
        bool removed = false;
    };
    std::vector<Hook> _hooks[static_cast<int>(FramePhase::Count)];
    int _nextId = 1;
};

}  // namespace engine
