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

#include "platform/core/Math.h"
#include "platform/core/SceneObject.h"
#include "platform/render/Camera.h"
#include "platform/script/Binder.h"
#include "platform/ui/BaseInputModule.h"
#include "platform/ui/BaseRaycaster.h"
#include "platform/ui/BindingHelpers.h"
#include "platform/ui/Button.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/EventData.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/EventTrigger.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Image.h"
#include "platform/ui/PointerInputModule.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"

namespace engine::script::bindings {
namespace {

using InputButton = PointerEventData::InputButton;

void RegisterRecords(LuaEnv& env) {
    Class<RaycastResult>(env, "RaycastResult")
        .Field("gameObject", &RaycastResult::gameObject)
        .Field("distance", &RaycastResult::distance)
        .Field("index", &RaycastResult::index)
        .Field("depth", &RaycastResult::depth)
        .Field("sortingLayer", &RaycastResult::sortingLayer)
        .Field("sortingOrder", &RaycastResult::sortingOrder)
        .Field("worldPosition", &RaycastResult::worldPosition)
        .Field("worldNormal", &RaycastResult::worldNormal)
        .Field("screenPosition", &RaycastResult::screenPosition)
        // A hit of a ray caster on an object that still exists.
        .Property("isValid", &RaycastResult::IsValid);

    Class<BaseEventData>(env, "BaseEventData")
        .Property("used", &BaseEventData::Used)
        .Method("Use", &BaseEventData::Use)
        .Method("Reset", &BaseEventData::Reset)
        // The event system's selected object (nil when the record's event system is gone).
        .Property("selectedObject", &BaseEventData::SelectedObject);

    Class<PointerEventData, BaseEventData>(env, "PointerEventData")
        // A fresh record of the given event system (the current one when omitted).
        .Factory([] { return PointerEventData(EventSystem::Current()); })
        .Factory(
            [](EventSystem* es) { return PointerEventData(es != nullptr ? es : EventSystem::Current()); })
        .Field("position", &PointerEventData::position)
        .Field("delta", &PointerEventData::delta)
        .Field("pressPosition", &PointerEventData::pressPosition)
        .Field("clickCount", &PointerEventData::clickCount)
        // Unscaled time of the last press.
        .Field("clickTime", &PointerEventData::clickTime)
        .Property(
            "button", [](const PointerEventData& d) { return d.button; },
            [](PointerEventData& d, InputButton b) {
                d.button = Checked(b, InputButton::Middle, "PointerEventData.InputButton");
            })
        .Field("pointerId", &PointerEventData::pointerId)
        .Field("scrollDelta", &PointerEventData::scrollDelta)
        .Field("dragging", &PointerEventData::dragging)
        .Field("eligibleForClick", &PointerEventData::eligibleForClick)
        .Field("useDragThreshold", &PointerEventData::useDragThreshold)
        .Field("pointerEnter", &PointerEventData::pointerEnter)
        .Property("pointerPress", &PointerEventData::pointerPress, &PointerEventData::SetPointerPress)
        .Property("lastPress", &PointerEventData::lastPress)
        .Field("rawPointerPress", &PointerEventData::rawPointerPress)
        .Field("pointerDrag", &PointerEventData::pointerDrag)
        .Field("pointerCurrentRaycast", &PointerEventData::pointerCurrentRaycast)
        .Field("pointerPressRaycast", &PointerEventData::pointerPressRaycast)
        .ReadOnlyField("hovered", &PointerEventData::hovered)
        // The cameras of the ray casters that found the entered and the pressed object (nil for overlays).
        .Property("enterEventCamera", &PointerEventData::enterEventCamera)
        .Property("pressEventCamera", &PointerEventData::pressEventCamera)
        .Method("IsPointerMoving", &PointerEventData::IsPointerMoving)
        .Method("IsScrolling", &PointerEventData::IsScrolling);
    // After its class: a nested enumeration lives in the class table.
    Enum<InputButton>(env, "PointerEventData.InputButton")
        .Value("Left", InputButton::Left)
        .Value("Right", InputButton::Right)
        .Value("Middle", InputButton::Middle);

    Enum<MoveDirection>(env, "MoveDirection")
        .Value("Left", MoveDirection::Left)
        .Value("Up", MoveDirection::Up)
        .Value("Right", MoveDirection::Right)
        .Value("Down", MoveDirection::Down)
        .Value("None", MoveDirection::None);
}

void RegisterEventSystem(LuaEnv& env) {
    Class<EventSystem, Behaviour>(env, "EventSystem")
        // The most recently enabled event system, or nil.
        .StaticProperty("current", &EventSystem::Current)
        .Property("currentSelectedGameObject", &EventSystem::CurrentSelectedGameObject)
        .Property("alreadySelecting", &EventSystem::AlreadySelecting)
        .Field("firstSelectedGameObject", &EventSystem::firstSelectedGameObject)
        .Field("pixelDragThreshold", &EventSystem::pixelDragThreshold)
        .Field("sendNavigationEvents", &EventSystem::sendNavigationEvents)
        // Deselects the old object and selects the new one (nil selects nothing).
        .Method("SetSelectedGameObject",
                [](EventSystem& es, std::shared_ptr<SceneObject> selected) {
                    es.SetSelectedGameObject(selected);
                })
        .Method("SetSelectedGameObject",
                [](EventSystem& es, std::shared_ptr<SceneObject> selected, PointerEventData& pointer) {
                    es.SetSelectedGameObject(selected, &pointer);
                })
        .Method("IsPointerOverGameObject", [](const EventSystem& es) { return es.IsPointerOverGameObject(); })
        .Method("IsPointerOverGameObject", &EventSystem::IsPointerOverGameObject)
        // Everything under the record's position, nearest first.
        .Method("RaycastAll", [](const EventSystem& es, const PointerEventData& data) {
            std::vector<RaycastResult> results;
            es.RaycastAll(data, results);
            return results;
        });

    Class<BaseRaycaster, Behaviour>(env, "BaseRaycaster")
        .Property("eventCamera", &BaseRaycaster::EventCamera);
    Class<GraphicRaycaster, BaseRaycaster>(env, "GraphicRaycaster")
        .Field("ignoreReversedGraphics", &GraphicRaycaster::ignoreReversedGraphics);
    Class<BaseInputModule, Behaviour>(env, "BaseInputModule");
    Class<PointerInputModule, BaseInputModule>(env, "PointerInputModule");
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
