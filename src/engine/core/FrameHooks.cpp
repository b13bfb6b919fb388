// The frame hooks.
#include "engine/core/FrameHooks.h"

#include <algorithm>
#include <utility>

#include "engine/core/CallbackGuard.h"

namespace engine {

// Keeps the phase's list sorted by order. The search returns the place after the last hook with an
// equal order, so ties stay in the order added: with orders 0, 0, 5 a new 0 goes in at index 2.
int FrameHooks::Add(FramePhase phase, std::function<void()> hook, int order) {
    auto& list = _hooks[static_cast<int>(phase)];
    Hook h{_nextId++, order, std::move(hook)};
    auto pos =
        std::upper_bound(list.begin(), list.end(), order, [](int o, const Hook& x) { return o < x.order; });
    list.insert(pos, std::move(h));
    return _nextId - 1;
}

void FrameHooks::Remove(int id) {
    for (auto& list : _hooks) {
        for (auto& h : list) {
            if (h.id == id) {
                // Only marked here, since the hook may be removed from within a running Run; the
                // next Run of its phase that gets past its loop erases it.
                h.removed = true;
            }
        }
    }
}

void FrameHooks::Run(FramePhase phase) {
    auto& list = _hooks[static_cast<int>(phase)];
    if (list.empty()) {
        return;
    }
    // Hooks added while running start next time; ids identify the ones that are still present.
    std::vector<std::pair<int, std::function<void()>>> snapshot;
    snapshot.reserve(list.size());
    for (const auto& h : list) {
        if (!h.removed) {
            // The function is copied as well, because a hook that adds another can reallocate the
            // list.
            snapshot.emplace_back(h.id, h.fn);
        }
    }
    for (auto& [id, fn] : snapshot) {
        auto& current = _hooks[static_cast<int>(phase)];
        auto it =
            std::find_if(current.begin(), current.end(), [id = id](const Hook& h) { return h.id == id; });
        // Looked up afresh before each call, so a hook that an earlier one in this pass removed or
        // cleared is skipped.
        if (it == current.end() || it->removed) {
            continue;
        }
        detail::RunGuarded("engine hook: ", fn);
    }
    std::erase_if(_hooks[static_cast<int>(phase)], [](const Hook& h) { return h.removed; });
}

void FrameHooks::Clear() {
    for (auto& list : _hooks) {
        list.clear();
    }
}

}  // namespace engine
