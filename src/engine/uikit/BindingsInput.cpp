// What scripts see of the user-interface toolkit, part two: the event system (the current one and its
// selection), the pointer and ray-cast records, the ray casters and input modules, and the interactive
// elements with their events: buttons, toggles, scroll views and drop-downs.
//
// Pointer records reach scripts as copies (the input module keeps its own records); a script may change
// its copy and hand it to a handler to fake input. Events are references to the event inside the
// element (BindingHelpers.h).
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/script/Binder.h"
#include "engine/uikit/BindingHelpers.h"
#include "engine/uikit/Button.h"
#include "engine/uikit/Dropdown.h"
#include "engine/uikit/EventRecord.h"
#include "engine/uikit/EventSystem.h"
#include "engine/uikit/EventTrigger.h"
#include "engine/uikit/Graphic.h"
#include "engine/uikit/HitTester.h"
#include "engine/uikit/Image.h"
#include "engine/uikit/InputModule.h"
#include "engine/uikit/PointerInputModule.h"
#include "engine/uikit/RectTransform.h"
#include "engine/uikit/ScrollRect.h"
#include "engine/uikit/Selectable.h"
#include "engine/uikit/Text.h"
#include "engine/uikit/Toggle.h"

namespace engine::script::bindings {
namespace {

using InputButton = PointerEventRecord::InputButton;

void RegisterRecords(LuaEnv& env) {
    Class<HitResult>(env, "HitResult")
        .Field("sceneObject", &HitResult::sceneObject)
        .Field("distance", &HitResult::distance)
        .Field("index", &HitResult::index)
        .Field("depth", &HitResult::depth)
        .Field("sortingLayer", &HitResult::sortingLayer)
        .Field("sortingOrder", &HitResult::sortingOrder)
        .Field("worldPosition", &HitResult::worldPosition)
        .Field("worldNormal", &HitResult::worldNormal)
        .Field("screenPosition", &HitResult::screenPosition)
        // A hit of a ray caster on an object that still exists.
        .Property("isValid", &HitResult::IsValid);

    Class<EventRecord>(env, "EventRecord")
        .Property("used", &EventRecord::Used)
        .Method("Use", &EventRecord::Use)
        .Method("Reset", &EventRecord::Reset)
        // The event system's selected object (nil when the record's event system is gone).
        .Property("selectedObject", &EventRecord::SelectedObject);

    Class<PointerEventRecord, EventRecord>(env, "PointerEventRecord")
        // A fresh record of the given event system (the current one when omitted).
        .Factory([] { return PointerEventRecord(EventSystem::Current()); })
        .Factory(
            [](EventSystem* es) { return PointerEventRecord(es != nullptr ? es : EventSystem::Current()); })
        .Field("position", &PointerEventRecord::position)
        .Field("delta", &PointerEventRecord::delta)
        .Field("pressPosition", &PointerEventRecord::pressPosition)
        .Field("clickCount", &PointerEventRecord::clickCount)
        // Unscaled time of the last press.
        .Field("clickTime", &PointerEventRecord::clickTime)
        .Property(
            "button", [](const PointerEventRecord& d) { return d.button; },
            [](PointerEventRecord& d, InputButton b) {
                d.button = Checked(b, InputButton::Middle, "PointerEventRecord.InputButton");
            })
        .Field("pointerId", &PointerEventRecord::pointerId)
        .Field("scrollDelta", &PointerEventRecord::scrollDelta)
        .Field("dragging", &PointerEventRecord::dragging)
        .Field("eligibleForClick", &PointerEventRecord::eligibleForClick)
        .Field("useDragThreshold", &PointerEventRecord::useDragThreshold)
        .Field("pointerEnter", &PointerEventRecord::pointerEnter)
        .Property("pointerPress", &PointerEventRecord::pointerPress, &PointerEventRecord::SetPointerPress)
        .Property("lastPress", &PointerEventRecord::lastPress)
        .Field("rawPointerPress", &PointerEventRecord::rawPointerPress)
        .Field("pointerDrag", &PointerEventRecord::pointerDrag)
        .Field("currentHit", &PointerEventRecord::currentHit)
        .Field("pressHit", &PointerEventRecord::pressHit)
        .ReadOnlyField("hovered", &PointerEventRecord::hovered)
        // The cameras of the ray casters that found the entered and the pressed object (nil for overlays).
        .Property("enterEventCamera", &PointerEventRecord::enterEventCamera)
        .Property("pressEventCamera", &PointerEventRecord::pressEventCamera)
        .Method("IsPointerMoving", &PointerEventRecord::IsPointerMoving)
        .Method("IsScrolling", &PointerEventRecord::IsScrolling);
    // After its class: a nested enumeration lives in the class table.
    Enum<InputButton>(env, "PointerEventRecord.InputButton")
        .Value("Left", InputButton::Left)
        .Value("Right", InputButton::Right)
        .Value("Middle", InputButton::Middle);

    Enum<MoveDirection>(env, "MoveDirection")
        .Value("Left", MoveDirection::Left)
        .Value("Up", MoveDirection::Up)
        .Value("Right", MoveDirection::Right)
        .Value("Down", MoveDirection::Down)
        .Value("None", MoveDirection::None);

    // The record of a navigation move (the arrow keys or a game pad on the selected object).
    Class<AxisEventRecord, EventRecord>(env, "AxisEventRecord")
        // A fresh record of the current event system.
        .Factory([] { return AxisEventRecord(EventSystem::Current()); })
        .Field("moveVector", &AxisEventRecord::moveVector)
        .Property(
            "moveDir", [](const AxisEventRecord& d) { return d.moveDir; },
            [](AxisEventRecord& d, MoveDirection m) {
                d.moveDir = Checked(m, MoveDirection::None, "MoveDirection");
            });
}

void RegisterEventSystem(LuaEnv& env) {
    Class<EventSystem, Behaviour>(env, "EventSystem")
        // The most recently enabled event system, or nil.
        .StaticProperty("current", &EventSystem::Current)
        .Property("currentSelectedSceneObject", &EventSystem::CurrentSelectedSceneObject)
        .Property("alreadySelecting", &EventSystem::AlreadySelecting)
        .Field("firstSelectedSceneObject", &EventSystem::firstSelectedSceneObject)
        .Field("pixelDragThreshold", &EventSystem::pixelDragThreshold)
        .Field("sendNavigationEvents", &EventSystem::sendNavigationEvents)
        // Deselects the old object and selects the new one (nil selects nothing).
        .Method("SetSelectedSceneObject",
                [](EventSystem& es, std::shared_ptr<SceneObject> selected) {
                    es.SetSelectedSceneObject(selected);
                })
        .Method("SetSelectedSceneObject",
                [](EventSystem& es, std::shared_ptr<SceneObject> selected, PointerEventRecord& pointer) {
                    es.SetSelectedSceneObject(selected, &pointer);
                })
        .Method("IsPointerOverSceneObject",
                [](const EventSystem& es) { return es.IsPointerOverSceneObject(); })
        .Method("IsPointerOverSceneObject", &EventSystem::IsPointerOverSceneObject)
        // Everything under the record's position, nearest first.
        .Method("RaycastAll", [](const EventSystem& es, const PointerEventRecord& data) {
            std::vector<HitResult> results;
            es.RaycastAll(data, results);
            return results;
        });

    Class<HitTester, Behaviour>(env, "HitTester").Property("eventCamera", &HitTester::EventCamera);
    Class<GraphicHitTester, HitTester>(env, "GraphicHitTester")
        .Field("ignoreReversedGraphics", &GraphicHitTester::ignoreReversedGraphics);
    Class<InputModule, Behaviour>(env, "InputModule");
    Class<PointerInputModule, InputModule>(env, "PointerInputModule");
    Class<EventTrigger, Behaviour>(env, "EventTrigger");
}

void RegisterSelectables(LuaEnv& env) {
    BindUIEvent<UIEvent<>>(env, "UIEvent");
    BindUIEvent<UIEvent<bool>>(env, "UIEventBool");
    BindUIEvent<UIEvent<int>>(env, "UIEventInt");
    BindUIEvent<UIEvent<Vector2>>(env, "UIEventVector2");

    Class<Selectable, Behaviour>(env, "Selectable")
        .Property("interactable", &Selectable::Interactable, &Selectable::SetInteractable)
        .Field("targetGraphic", &Selectable::targetGraphic)
        // Interactable itself and not switched off by a canvas group above it.
        .Method("IsInteractable", &Selectable::IsInteractable)
        // Makes the element the current event system's selected object.
        .Method("Select", &Selectable::Select);

    Class<Button, Selectable>(env, "Button")
        .Property(
            "onClick", [](Button& b) { return EventRef(b, b.onClick); },
            [](Button& b, const UIEvent<>& e) { b.onClick = e; })
        // Clicks the button as a pointer would.
        .Method("OnPointerClick", &Button::OnPointerClick);

    Class<Toggle, Selectable>(env, "Toggle")
        // Setting a new value raises onValueChanged with it.
        .Property("isOn", &Toggle::IsOn, &Toggle::SetIsOn)
        .Method("SetIsOnWithoutNotify", &Toggle::SetIsOnWithoutNotify)
        .Field("graphic", &Toggle::graphic)
        .Property(
            "onValueChanged", [](Toggle& t) { return EventRef(t, t.onValueChanged); },
            [](Toggle& t, const UIEvent<bool>& e) { t.onValueChanged = e; })
        .Method("OnPointerClick", &Toggle::OnPointerClick);

    Class<ScrollRect, Behaviour>(env, "ScrollRect")
        .Field("content", &ScrollRect::content)
        .Field("viewport", &ScrollRect::viewport)
        .Field("horizontal", &ScrollRect::horizontal)
        .Field("vertical", &ScrollRect::vertical)
        .Property(
            "movementType", [](const ScrollRect& s) { return s.movementType; },
            [](ScrollRect& s, ScrollRect::MovementType m) {
                s.movementType = Checked(m, ScrollRect::MovementType::Clamped, "ScrollRect.MovementType");
            })
        .Field("elasticity", &ScrollRect::elasticity)
        .Field("inertia", &ScrollRect::inertia)
        .Field("decelerationRate", &ScrollRect::decelerationRate)
        .Field("scrollSensitivity", &ScrollRect::scrollSensitivity)
        // 0 at the left or bottom end of the content, 1 at the right or top end.
        .Property("normalizedPosition", &ScrollRect::NormalizedPosition, &ScrollRect::SetNormalizedPosition)
        .Property(
            "horizontalNormalizedPosition", [](ScrollRect& s) { return s.NormalizedPosition().x; },
            [](ScrollRect& s, float x) {
                s.SetNormalizedPosition({x, s.NormalizedPosition().y});
            })
        .Property(
            "verticalNormalizedPosition", [](ScrollRect& s) { return s.NormalizedPosition().y; },
            [](ScrollRect& s, float y) {
                s.SetNormalizedPosition({s.NormalizedPosition().x, y});
            })
        .Property("velocity", &ScrollRect::Velocity, &ScrollRect::SetVelocity)
        .Method("StopMovement", &ScrollRect::StopMovement)
        .Property(
            "onValueChanged", [](ScrollRect& s) { return EventRef(s, s.onValueChanged); },
            [](ScrollRect& s, const UIEvent<Vector2>& e) { s.onValueChanged = e; });
    Enum<ScrollRect::MovementType>(env, "ScrollRect.MovementType")
        .Value("Unrestricted", ScrollRect::MovementType::Unrestricted)
        .Value("Elastic", ScrollRect::MovementType::Elastic)
        .Value("Clamped", ScrollRect::MovementType::Clamped);

    Class<Dropdown, Selectable>(env, "Dropdown")
        // Clamped to the options; setting a new value raises onValueChanged with it.
        .Property("value", &Dropdown::Value, &Dropdown::SetValue)
        .Method("SetValueWithoutNotify", &Dropdown::SetValueWithoutNotify)
        // The options' texts as an array (a copy: change it and assign it back).
        .Property("options", &Dropdown::OptionTexts, &Dropdown::SetOptionTexts)
        .Method("AddOptions", &Dropdown::AddOptions)
        .Method("ClearOptions", &Dropdown::ClearOptions)
        .Method("RefreshShownValue", &Dropdown::RefreshShownValue)
        .Method("Show", &Dropdown::Show)
        .Method("Hide", &Dropdown::Hide)
        .Field("template", &Dropdown::templateRect)
        .Field("captionText", &Dropdown::captionText)
        .Field("captionImage", &Dropdown::captionImage)
        .Field("itemText", &Dropdown::itemText)
        .Field("itemImage", &Dropdown::itemImage)
        // Real seconds between closing the list and destroying it.
        .Field("alphaFadeSpeed", &Dropdown::alphaFadeSpeed)
        .Property(
            "onValueChanged", [](Dropdown& d) { return EventRef(d, d.onValueChanged); },
            [](Dropdown& d, const UIEvent<int>& e) { d.onValueChanged = e; });
}

}  // namespace

void RegisterUIInput(LuaEnv& env) {
    RegisterRecords(env);
    RegisterEventSystem(env);
    RegisterSelectables(env);
}

}  // namespace engine::script::bindings
