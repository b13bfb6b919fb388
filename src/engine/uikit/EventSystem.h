// The event system: the selected object, the ray cast of every ray caster under a screen point, and the
// per-frame run of its input module (a component on the same object).
//
// The most recently enabled event system is the current one. Ownership: a component; `Current()` is a
// plain pointer that a disabled or destroyed event system clears.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/uikit/EventRecord.h"

namespace engine {

class InputModule;
class SceneObject;

class EventSystem final : public Behaviour {
public:
    ~EventSystem() override;

    // The current event system, or null.
    static EventSystem* Current();

    // Distance in pixels the pointer must move while pressed before a drag begins.
    int pixelDragThreshold = 10;
    bool sendNavigationEvents = true;
    std::shared_ptr<SceneObject> firstSelectedSceneObject;

    const std::shared_ptr<SceneObject>& CurrentSelectedSceneObject() const { return _selected; }
    // Deselects the old object and selects the new one (null selects nothing), sending the
    // deselect and select events; `pointer` is the record passed with them (a base record when null).
    void SetSelectedSceneObject(const std::shared_ptr<SceneObject>& selected, EventRecord* pointer = nullptr);
    bool AlreadySelecting() const { return _selecting; }

    // Everything every enabled ray caster finds under the record's position, nearest first.
    void RaycastAll(const PointerEventRecord& eventData, std::vector<HitResult>& results) const;
    // True when the pointer is over a user-interface object (any pointer when `pointerId` is omitted).
    bool IsPointerOverSceneObject(int pointerId = -1) const;
    InputModule* CurrentInputModule() const;

    void Start() override;
    void Update() override;
    void OnComponentEnable() override;
    void OnComponentDisable() override;

private:
    std::shared_ptr<SceneObject> _selected;
    bool _selecting = false;
    bool _listed = false;
};

}  // namespace engine
