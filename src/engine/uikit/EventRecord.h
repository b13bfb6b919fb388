// The records that travel with user-interface events: the base record (which event system, whether a
// handler used it), the pointer record (where the pointer is and was, what it pressed, how often it
// clicked, what it drags) and the navigation record (a move direction). Ray-cast results are here too.
//
// Object references are shared pointers that may point at destroyed objects; readers test them with
// engine::IsNull.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

class HitTester;
class Camera;
class EventSystem;
class Object;
class SceneObject;

struct HitResult {
    std::shared_ptr<SceneObject> sceneObject;
    HitTester* module = nullptr;
    float distance = 0.0f;
    int index = 0;
    int depth = 0;
    int sortingLayer = 0;
    int sortingOrder = 0;
    Vector3 worldPosition{0.0f};
    Vector3 worldNormal{0.0f};
    Vector2 screenPosition{0.0f};

    bool IsValid() const;
    void Clear() { *this = HitResult(); }
};

class EventRecord {
public:
    explicit EventRecord(EventSystem* eventSystem);
    virtual ~EventRecord() = default;

    // The event system the record was made for; null once that event system has been destroyed (a
    // record may outlive it: scripts keep copies of records and hand them back to handlers).
    EventSystem* GetEventSystem() const;
    std::shared_ptr<SceneObject> SelectedObject() const;
    bool Used() const { return _used; }
    void Use() { _used = true; }
    void Reset() { _used = false; }

private:
    EventSystem* _eventSystem;
    std::weak_ptr<const Object> _eventSystemAlive;
    bool _used = false;
};

class PointerEventRecord : public EventRecord {
public:
    enum class InputButton { Left, Right, Middle };

    explicit PointerEventRecord(EventSystem* eventSystem) : EventRecord(eventSystem) {}

    std::shared_ptr<SceneObject> pointerEnter;
    // The object that received the press (or would receive the click), the object actually under the
    // pointer at the press, and the one the last press went to.
    const std::shared_ptr<SceneObject>& pointerPress() const { return _pointerPress; }
    void SetPointerPress(std::shared_ptr<SceneObject> press);
    const std::shared_ptr<SceneObject>& lastPress() const { return _lastPress; }
    std::shared_ptr<SceneObject> rawPointerPress;
    std::shared_ptr<SceneObject> pointerDrag;
    HitResult currentHit;
    HitResult pressHit;
    std::vector<std::shared_ptr<SceneObject>> hovered;

    bool eligibleForClick = false;
    int pointerId = -1;
    Vector2 position{0.0f};
    Vector2 delta{0.0f};
    Vector2 pressPosition{0.0f};
    // Unscaled time of the last press.
    double clickTime = 0.0;
    int clickCount = 0;
    Vector2 scrollDelta{0.0f};
    bool useDragThreshold = true;
    bool dragging = false;
    InputButton button = InputButton::Left;

    // The cameras of the ray casters that found the entered and the pressed objects (null for overlays).
    Camera* enterEventCamera() const;
    Camera* pressEventCamera() const;
    bool IsPointerMoving() const { return glm::dot(delta, delta) > 0.0f; }
    bool IsScrolling() const { return glm::dot(scrollDelta, scrollDelta) > 0.0f; }

private:
    std::shared_ptr<SceneObject> _pointerPress;
    std::shared_ptr<SceneObject> _lastPress;
};

enum class MoveDirection { Left, Up, Right, Down, None };

class AxisEventRecord : public EventRecord {
public:
    explicit AxisEventRecord(EventSystem* eventSystem) : EventRecord(eventSystem) {}

    Vector2 moveVector{0.0f};
    MoveDirection moveDir = MoveDirection::None;
};

}  // namespace engine
