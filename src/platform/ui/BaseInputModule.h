// An input module: turns input into user-interface events for its event system (a component on the same
// object), once per frame when the event system runs it. This base holds what every module shares: the
// first hit of a ray cast and the enter/exit bookkeeping of a pointer.
#pragma once

#include <memory>
#include <vector>

#include "platform/core/Behaviour.h"
#include "platform/ui/EventData.h"

namespace engine {

class EventSystem;
class SceneObject;

class BaseInputModule : public Behaviour {
public:
    virtual void Process() = 0;
    virtual bool IsPointerOverGameObject(int pointerId) const = 0;

    EventSystem* GetEventSystem() const;

    static RaycastResult FindFirstRaycast(const std::vector<RaycastResult>& results);
    // Sends exit events to what the pointer leaves and enter events to what it enters (up to the
    // nearest object both share), and records the new entered object.
    static void HandlePointerExitAndEnter(PointerEventData& data,
                                          const std::shared_ptr<SceneObject>& newEnter);
    static std::shared_ptr<SceneObject> FindCommonRoot(SceneObject* a, SceneObject* b);
};

}  // namespace engine
