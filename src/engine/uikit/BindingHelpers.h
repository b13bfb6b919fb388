// Helpers of the toolkit's and the system widgets' script bindings: events (UIEvent and the events
// derived from it) and checked enumeration values. Only Bindings*.cpp files include this header: it
// brings in the Lua bridge.
//
// Scripts see an event as a reference to the event inside its component, so that
//   toggle.onValueChanged:AddListener(function(on) ... end)
// adds to the toggle's own event. `AddListener(f)` returns an id; `RemoveListener` takes that id or the
// function itself; `RemoveAllListeners()`; `Invoke(...)` raises the event with the given arguments.
// A component's event property hands out a reference that keeps the component in memory while a
// script holds it (the component may still be destroyed meanwhile; raising its event then does no harm).
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "engine/script/Binder.h"
#include "engine/uikit/UIEvent.h"

namespace engine::script::bindings {
namespace uievent {

// The UIEvent<Args...> that an event class is or derives from.
template <class... A>
UIEvent<A...>* BaseOf(UIEvent<A...>*);
template <class E>
using EventBase = std::remove_pointer_t<decltype(BaseOf(static_cast<E*>(nullptr)))>;

template <class E, class Base = EventBase<E>>
struct Binder;

template <class E, class... A>
struct Binder<E, UIEvent<A...>> {
    using Listener = std::function<void(A...)>;
    using Delegate = script::detail::LuaDelegate<void, A...>;

    // True when `listener` is the script function `f`.
    static bool IsFunction(const Listener& listener, const LuaRef& f) {
        const Delegate* d = listener.template target<Delegate>();
        if (d == nullptr || !f.IsFunction()) {
            return false;
        }
        lua_State* L = f.State();
        d->fn->Push(L);
        f.Push(L);
        const bool same = lua_rawequal(L, -1, -2) != 0;
        lua_pop(L, 2);
        return same;
    }

    static void Register(LuaEnv& env, const std::string& name) {
        Class<E>(env, name)
            .Factory([] { return std::make_shared<E>(); })
            // Adds a listener (a function); returns the id that removes it again (0 for nil).
            .Method("AddListener", [](E& e, Listener f) { return e.AddListener(std::move(f)); })
            // Removes the listener of an id, or every listener that is the given function.
            .Method("RemoveListener", [](E& e, int id) { e.RemoveListener(id); })
            .Method("RemoveListener",
                    [](E& e, const LuaRef& f) {
                        e.RemoveListenersIf([&f](const Listener& l) { return IsFunction(l, f); });
                    })
            .Method("RemoveAllListeners", [](E& e) { e.RemoveAllListeners(); })
            .Method("Invoke", [](const E& e, std::decay_t<A>... args) { e.Invoke(args...); })
            .Property("listenerCount", [](const E& e) { return e.ListenerCount(); });
    }
};

}  // namespace uievent

// `value` when it lies between the first value of E (0) and `last`; otherwise an error naming the
// enumeration (the toolkit switches over these values when it lays out and draws).
template <class E>
E Checked(E value, E last, const char* enumName) {
    const auto v = static_cast<long long>(value);
    if (v < 0 || v > static_cast<long long>(last)) {
        throw std::invalid_argument(std::to_string(v) + " is not a value of " + enumName);
    }
    return value;
}

// Registers the event class E (a UIEvent or a class derived from one) under `name`.
template <class E>
void BindUIEvent(LuaEnv& env, const std::string& name) {
    uievent::Binder<E>::Register(env, name);
}

// The event `member` of `owner` as scripts hold it: a reference that shares the owner's lifetime.
template <class C, class E>
std::shared_ptr<E> EventRef(C& owner, E& member) {
    std::shared_ptr<Object> holder = owner.template SharedAs<Object>();
    if (!holder) {
        throw ScriptError("an event of an object that nothing owns cannot be passed to scripts");
    }
    return std::shared_ptr<E>(std::move(holder), &member);
}

}  // namespace engine::script::bindings
