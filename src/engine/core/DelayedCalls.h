// The delayed calls of a player (Invoke, InvokeRepeating): each due at a game time, once or repeating,
// kept per owning behaviour and cancelled by owner and name.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace engine {

class Behaviour;
class FrameTime;

class DelayedCalls {
public:
    // `repeat` < 0: once; 0: every frame; else every `repeat` seconds after the first call at `at`.
    void Add(Behaviour* owner, std::string name, double at, double repeat, std::function<void()> call);
    // Cancels the owner's calls of that name (every call of the owner when `name` is null).
    void Cancel(Behaviour* owner, const std::string* name);
    bool IsPending(const Behaviour* owner, const std::string* name) const;
    // Makes the calls that are due (added before this run; a destroyed owner's calls do not run).
    void Run(const FrameTime& time);
    void Compact();
    void Clear();

private:
    struct Call {
        Behaviour* owner;
        std::string name;
        double at;
        double repeat;
        std::function<void()> call;
        bool cancelled = false;
    };
    std::vector<Call> _calls;
};

}  // namespace engine
