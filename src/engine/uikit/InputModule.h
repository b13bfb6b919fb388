// An input module: turns input into user-interface events for its event system (a component on the same
// object), once per frame when the event system runs it. This base holds what every module shares: the
// first hit of a ray cast and the enter/exit bookkeeping of a pointer.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/uikit/EventRecord.h"

namespace engine {

class EventSystem;
class SceneObject;

class InputModule : public Behaviour {
public:
    virtual void Process() = 0;
    virtual bool IsPointerOverSceneObject(int pointerId) const = 0;

    EventSystem* GetEventSystem() const;

    static HitResult FindFirstHit(const std::vector<HitResult>& results);
    // Sends exit events to what the pointer leaves and enter events to what it enters (up to the
    // nearest object both share), and records the new entered object.
    static void HandlePointerExitAndEnter(PointerEventRecord& data,
                                          const std::shared_ptr<SceneObject>& newEnter);
    static std::shared_ptr<SceneObject> FindCommonRoot(SceneObject* a, SceneObject* b);
};

}  // namespace engine
