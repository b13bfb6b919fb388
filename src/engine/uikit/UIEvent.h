// An event of the toolkit: a list of listeners called in the order they were added, with the event's
// arguments. Widgets raise them (a button's click, a toggle's new value); scripts and system classes add
// listeners or replace the whole event.
//
// Invoking copies the listener list first, so a listener may add or remove listeners (its own included)
// while the event runs; the change applies from the next invocation. An exception thrown by a listener
// propagates to whoever raised the event.
#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace engine {

template <class... Args>
class UIEvent {
public:
    using Listener = std::function<void(Args...)>;

    // Adds a listener; the returned id removes it again. Empty functions are ignored (id 0).
    int AddListener(Listener listener) {
        if (!listener) {
            return 0;
        }
        int id = ++_nextId;
        _listeners.push_back({id, std::move(listener)});
        return id;
    }
    void RemoveListener(int id) {
        std::erase_if(_listeners, [id](const Entry& e) { return e.id == id; });
    }
    // Removes every listener for which `match(listener)` is true (the script bridge finds a script
    // function among the listeners this way).
    template <class Match>
    void RemoveListenersIf(Match match) {
        std::erase_if(_listeners, [&match](const Entry& e) { return match(e.listener); });
    }
    void RemoveAllListeners() { _listeners.clear(); }
    int ListenerCount() const { return static_cast<int>(_listeners.size()); }

    void Invoke(Args... args) const {
        std::vector<Entry> copy = _listeners;
        for (const Entry& e : copy) {
            e.listener(args...);
        }
    }

private:
    struct Entry {
        int id;
        Listener listener;
    };
    std::vector<Entry> _listeners;
    int _nextId = 0;
};

}  // namespace engine
