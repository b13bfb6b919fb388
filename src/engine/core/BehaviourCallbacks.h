// Which frame callbacks a behaviour type overrides, found at compile time where the type is known
// (AddComponent<T>, registered types). The player visits a behaviour only in the passes it takes part
// in; a behaviour of unknown type takes part in all of them.
#pragma once

#include <cstdint>
#include <type_traits>

namespace engine {

class Behaviour;
class Component;

enum BehaviourCallback : uint8_t {
    kCallbackFixedUpdate = 1,
    kCallbackUpdate = 2,
    kCallbackLateUpdate = 4,
    kCallbackOnGUI = 8,
    kCallbackAll = 15,
};

namespace detail {

// A callback counts as overridden unless T plainly inherits Behaviour's own (an override that is not
// public cannot be seen from here, so it counts as overridden).
#define ENGINE_OVERRIDES_CALLBACK(Name)                                        \
    template <class T>                                                         \
    constexpr bool Overrides##Name() {                                         \
        if constexpr (requires { &T::Name; }) {                                \
            return !std::is_same_v<decltype(&T::Name), void (Behaviour::*)()>; \
        } else {                                                               \
            return true;                                                       \
        }                                                                      \
    }
ENGINE_OVERRIDES_CALLBACK(FixedUpdate)
ENGINE_OVERRIDES_CALLBACK(Update)
ENGINE_OVERRIDES_CALLBACK(LateUpdate)
ENGINE_OVERRIDES_CALLBACK(OnGUI)
#undef ENGINE_OVERRIDES_CALLBACK

template <class T>
constexpr uint8_t CallbacksOf() {
    return (OverridesFixedUpdate<T>() ? kCallbackFixedUpdate : 0) |
           (OverridesUpdate<T>() ? kCallbackUpdate : 0) |
           (OverridesLateUpdate<T>() ? kCallbackLateUpdate : 0) | (OverridesOnGUI<T>() ? kCallbackOnGUI : 0);
}

// Records the mask on a behaviour that is not attached yet (defined with Behaviour).
void SetBehaviourCallbacks(Component* behaviour, uint8_t mask);

template <class T>
void ApplyCallbackMask(T* component) {
    if constexpr (std::is_base_of_v<Behaviour, T>) {
        SetBehaviourCallbacks(component, CallbacksOf<T>());
    }
}

}  // namespace detail
}  // namespace engine
