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

// HitResult comes first because pointer records contain two of them, and EventRecord comes before
// the two records derived from it. None of these is a component: scripts hold them as plain
// values, so writing to a field changes only the script's copy.
void RegisterRecords(LuaEnv& env) {
    // The fields can be read and written, while `isValid` is computed on each read. A hit kept by
    // a script can turn invalid later, when its object is destroyed, so it should be tested again
    // before use.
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
        .Property("isValid", &HitResult::IsValid, "A hit of a ray caster on an object that still exists.");

    // `used` has no setter; scripts go through the methods Use and Reset. No factory is given
    // here, unlike for the two derived records.
    Class<EventRecord>(env, "EventRecord")
        .Property("used", &EventRecord::Used)
        .Method("Use", &EventRecord::Use)
        .Method("Reset", &EventRecord::Reset)
        .Property("selectedObject", &EventRecord::SelectedObject,
                  "The event system's selected object (nil when the record's event system is gone).");

    // Both factories fall back to the current event system, so `PointerEventRecord()` and
    // `PointerEventRecord(nil)` give the same record. `pointerPress` is a property because writes
    // go through SetPointerPress, and `lastPress` can only be read. For the click count, presses
    // on one object at 1.0 s and 1.2 s count up, as the gap is 0.2 s; another at 1.6 s does not,
    // as its gap is 0.4 s. A record meant to fake a button click must carry the Left button, since
    // Button ignores the others.
    Class<PointerEventRecord, EventRecord>(
        env, "PointerEventRecord",
        R"md(Records are values: a handler's record reaches a script as a copy, and a script's changes to it stay in
its copy. `PointerEventRecord()` (or `PointerEventRecord(eventSystem)`) makes a fresh record of the current
event system, to hand to a handler such as `button:OnPointerClick(record)`.

`HitResult`: `sceneObject`, `distance`, `index`, `depth`, `sortingLayer`, `sortingOrder`,
`worldPosition`, `worldNormal`, `screenPosition`, `isValid` (ro). `MoveDirection`: `Left` 0, `Up` 1,
`Right` 2, `Down` 3, `None` 4.)md")
        .Factory([] { return PointerEventRecord(EventSystem::Current()); },
                 "A fresh record of the given event system (the current one when omitted).")
        .Factory(
            [](EventSystem* es) { return PointerEventRecord(es != nullptr ? es : EventSystem::Current()); })
        .Field("position", &PointerEventRecord::position, "Screen pixels.")
        .Field("delta", &PointerEventRecord::delta, "Screen pixels.")
        .Field("pressPosition", &PointerEventRecord::pressPosition, "Screen pixels.")
        .Field("clickCount", &PointerEventRecord::clickCount,
               "Presses on the same object less than 0.3 s apart count up; unscaled time of the last press.")
        .Field("clickTime", &PointerEventRecord::clickTime,
               "Presses on the same object less than 0.3 s apart count up; unscaled time of the last press.")
        .Property(
            "button", [](const PointerEventRecord& d) { return d.button; },
            [](PointerEventRecord& d, InputButton b) {
                // A property and not a plain field, so that each write passes the check. Middle is
                // the highest value, so 0 to 2 are accepted and 3 raises an error, leaving the
                // record's button as it was.
                d.button = Checked(b, InputButton::Middle, "PointerEventRecord.InputButton");
            },
            "`PointerEventRecord.InputButton.Left` 0, `Right` 1, `Middle` 2.")
        .Field("pointerId", &PointerEventRecord::pointerId, "Below 0 the mouse, 0 and above touches.")
        .Field("scrollDelta", &PointerEventRecord::scrollDelta)
        .Field("dragging", &PointerEventRecord::dragging)
        .Field("eligibleForClick", &PointerEventRecord::eligibleForClick)
        .Field("useDragThreshold", &PointerEventRecord::useDragThreshold)
        .Field("pointerEnter", &PointerEventRecord::pointerEnter, "Scene objects.")
        .Property("pointerPress", &PointerEventRecord::pointerPress, &PointerEventRecord::SetPointerPress,
                  "Scene objects.")
        .Property("lastPress", &PointerEventRecord::lastPress)
        .Field("rawPointerPress", &PointerEventRecord::rawPointerPress, "Scene objects.")
        .Field("pointerDrag", &PointerEventRecord::pointerDrag, "Scene objects.")
        .Field("currentHit", &PointerEventRecord::currentHit)
        .Field("pressHit", &PointerEventRecord::pressHit)
        .ReadOnlyField("hovered", &PointerEventRecord::hovered, "Array of scene objects.")
        .Property("enterEventCamera", &PointerEventRecord::enterEventCamera, "Nil for overlay canvases.")
        .Property("pressEventCamera", &PointerEventRecord::pressEventCamera, "Nil for overlay canvases.")
        .Method("IsPointerMoving", &PointerEventRecord::IsPointerMoving)
        .Method("IsScrolling", &PointerEventRecord::IsScrolling);
    // After its class: a nested enumeration lives in the class table.
    Enum<InputButton>(env, "PointerEventRecord.InputButton")
        .Value("Left", InputButton::Left)
        .Value("Right", InputButton::Right)
        .Value("Middle", InputButton::Middle);

    // None is an ordinary value with the number 4, after the four directions, not a nil.
    Enum<MoveDirection>(env, "MoveDirection")
        .Value("Left", MoveDirection::Left)
        .Value("Up", MoveDirection::Up)
        .Value("Right", MoveDirection::Right)
        .Value("Down", MoveDirection::Down)
        .Value("None", MoveDirection::None);

    // Offers only the factory without arguments, so a script cannot choose the event system as it
    // can for a pointer record.
    Class<AxisEventRecord, EventRecord>(
        env, "AxisEventRecord",
        "The record of a navigation move (the arrow keys or a game pad on the selected object).")
        .Factory([] { return AxisEventRecord(EventSystem::Current()); },
                 "A fresh record of the current event system.")
        .Field("moveVector", &AxisEventRecord::moveVector)
        .Property(
            "moveDir", [](const AxisEventRecord& d) { return d.moveDir; },
            [](AxisEventRecord& d, MoveDirection m) {
                // The last value is None and not Down; with Down as the limit, a script could not
                // assign `MoveDirection.None`. The setter leaves `moveVector` alone, so a script
                // that fakes a move has to set both to matching values.
                d.moveDir = Checked(m, MoveDirection::None, "MoveDirection");
            });
}

// Runs after RegisterRecords because these methods take pointer records and return hit results.
// Where a C++ method has an optional argument, the same script name is registered twice, once for
// each number of arguments.
void RegisterEventSystem(LuaEnv& env) {
    // `current` belongs to the class and is read as `EventSystem.current`; it can be nil, so
    // scripts should test it. IsPointerOverSceneObject needs the extra lambda because a pointer to
    // a member function does not carry default arguments: the lambda supplies the form without a
    // pointer id, and the member pointer the form with one.
    Class<EventSystem, Behaviour>(
        env, "EventSystem",
        R"md(`GraphicHitTester` (a `HitTester`, with `ignoreReversedGraphics`; `eventCamera` ro) finds the
graphics of its canvas; `PointerInputModule` (a `InputModule`) turns pointer input into events.
`EventTrigger` is registered without members.)md")
        .StaticProperty("current", &EventSystem::Current, "The most recently enabled event system, or nil.")
        .Property("currentSelectedSceneObject", &EventSystem::CurrentSelectedSceneObject)
        .Property("alreadySelecting", &EventSystem::AlreadySelecting)
        .Method(
            "SetSelectedSceneObject",
            [](EventSystem& es, std::shared_ptr<SceneObject> selected) {
                // The form without a record. A nil from the script arrives as an empty pointer and
                // clears the selection.
                es.SetSelectedSceneObject(selected);
            },
            "(obj, record) Deselects the old object and selects the new one (nil: nothing)")
        .Method("SetSelectedSceneObject",
                [](EventSystem& es, std::shared_ptr<SceneObject> selected, PointerEventRecord& pointer) {
                    // The C++ method takes the record by address. Here the parameter is a
                    // reference, so the script must pass a real record; to select without one it
                    // uses the shorter form above.
                    es.SetSelectedSceneObject(selected, &pointer);
                })
        .Method(
            "IsPointerOverSceneObject", [](const EventSystem& es) { return es.IsPointerOverSceneObject(); },
            "(pointerId) ")
        .Method("IsPointerOverSceneObject", &EventSystem::IsPointerOverSceneObject)
        .Method(
            "RaycastAll",
            [](const EventSystem& es, const PointerEventRecord& data) {
                // RaycastAll delivers its hits through this parameter. The vector is new for each
                // call, so the script gets the hits of this cast alone, and an empty array, not
                // nil, when nothing lies under the position.
                std::vector<HitResult> results;
                es.RaycastAll(data, results);
                return results;
            },
            "(record) An array of `HitResult` under the record's position, nearest first.");

    // The base of the ray casters, registered before GraphicHitTester so that `eventCamera` is
    // inherited there. It has a getter only.
    Class<HitTester, Behaviour>(env, "HitTester").Property("eventCamera", &HitTester::EventCamera);
    Class<GraphicHitTester, HitTester>(env, "GraphicHitTester");
    Class<InputModule, Behaviour>(env, "InputModule");
    Class<PointerInputModule, InputModule>(env, "PointerInputModule");
    // Known to scripts by type alone; its trigger entries are not reachable through a member here.
    Class<EventTrigger, Behaviour>(env, "EventTrigger");
}

// The event classes come first because the elements below return references to them and accept
// them in assignments. Selectable then precedes Button, Toggle and Dropdown, which derive from it.
void RegisterSelectables(LuaEnv& env) {
    // Each argument list is a C++ type of its own and so needs its own script class: no argument
    // for Button, bool for Toggle, int for Dropdown and Vector2 for ScrollRect. An assignment to
    // an element's event needs the matching class.
    BindUIEvent<UIEvent<>>(env, "UIEvent");
    BindUIEvent<UIEvent<bool>>(env, "UIEventBool");
    BindUIEvent<UIEvent<int>>(env, "UIEventInt");
    BindUIEvent<UIEvent<Vector2>>(env, "UIEventVector2");

    // IsInteractable is a method because its answer also depends on the canvas groups above; the
    // element's own switch may be on while this returns false.
    Class<Selectable, Behaviour>(env, "Selectable")
        .Method("IsInteractable", &Selectable::IsInteractable,
                "Interactable and not switched off by a canvas group above.")
        .Method("Select", &Selectable::Select, "Makes it the current event system's selection.");

    // Reading `onClick` gives a reference tied to the button, so `button.onClick:AddListener(f)`
    // changes the button's own event and not a copy. Assigning copies the listeners of the given
    // event into it. OnPointerClick runs the real handler, so a disabled or non-interactable
    // button, or a record whose button is not Left, raises nothing.
    Class<Button, Selectable>(env, "Button")
        .Property(
            "onClick", [](Button& b) { return EventRef(b, b.onClick); },
            [](Button& b, const UIEvent<>& e) { b.onClick = e; }, "Raised on a click or a submit.")
        .Method("OnPointerClick", &Button::OnPointerClick, "(record) Clicks as the pointer would.");

    // `onValueChanged` works like the button's event, but carries a bool: a replacement has to be
    // a `UIEventBool`.
    Class<Toggle, Selectable>(env, "Toggle")
        .Method("SetIsOnWithoutNotify", &Toggle::SetIsOnWithoutNotify)
        .Property(
            "onValueChanged", [](Toggle& t) { return EventRef(t, t.onValueChanged); },
            [](Toggle& t, const UIEvent<bool>& e) { t.onValueChanged = e; })
        .Method("OnPointerClick", &Toggle::OnPointerClick);

    // Derives from Behaviour and not Selectable, so it has neither Select nor IsInteractable. The
    // two one-axis properties are views of `normalizedPosition` and store nothing themselves.
    Class<ScrollRect, Behaviour>(env, "ScrollRect")
        .Property("normalizedPosition", &ScrollRect::NormalizedPosition, &ScrollRect::SetNormalizedPosition,
                  "0 at the left/bottom end of the content, 1 at the right/top end.")
        .Property(
            "horizontalNormalizedPosition", [](ScrollRect& s) { return s.NormalizedPosition().x; },
            [](ScrollRect& s, float x) {
                // The setter takes both components, so the other one is read and written back: at
                // (0.2, 1) assigning 0.5 sends (0.5, 1). To move both axes, assign
                // `normalizedPosition` once instead of setting the position twice.
                s.SetNormalizedPosition({x, s.NormalizedPosition().y});
            },
            "One component of it.")
        .Property(
            "verticalNormalizedPosition", [](ScrollRect& s) { return s.NormalizedPosition().y; },
            [](ScrollRect& s, float y) {
                // The same for the other axis: at (0.5, 1) assigning 0 sends (0.5, 0), the bottom
                // end of the content.
                s.SetNormalizedPosition({s.NormalizedPosition().x, y});
            },
            "One component of it.")
        .Property("velocity", &ScrollRect::Velocity, &ScrollRect::SetVelocity)
        .Method("StopMovement", &ScrollRect::StopMovement)
        .Property(
            "onValueChanged", [](ScrollRect& s) { return EventRef(s, s.onValueChanged); },
            [](ScrollRect& s, const UIEvent<Vector2>& e) { s.onValueChanged = e; },
            "The normalised position after it changed.");
    Enum<ScrollRect::MovementType>(env, "ScrollRect.MovementType")
        .Value("Unrestricted", ScrollRect::MovementType::Unrestricted)
        .Value("Elastic", ScrollRect::MovementType::Elastic)
        .Value("Clamped", ScrollRect::MovementType::Clamped);

    // Values count from 0 while Lua arrays usually start at 1, so a listener that receives 0 finds
    // its text at `texts[1]` of the table given to AddOptions.
    Class<Dropdown, Selectable>(env, "Dropdown",
                                R"md(Option pictures are set by C++ only; scripts see the texts.)md")
        .Method("SetValueWithoutNotify", &Dropdown::SetValueWithoutNotify, "(v) ")
        .Method("AddOptions", &Dropdown::AddOptions, "(texts) ")
        .Method("ClearOptions", &Dropdown::ClearOptions)
        .Method("RefreshShownValue", &Dropdown::RefreshShownValue)
        .Method("Show", &Dropdown::Show, "Opens and closes the list.")
        .Method("Hide", &Dropdown::Hide, "Opens and closes the list.")
        .Property(
            "onValueChanged", [](Dropdown& d) { return EventRef(d, d.onValueChanged); },
            [](Dropdown& d, const UIEvent<int>& e) { d.onValueChanged = e; }, "The new value (0-based)");
}

}  // namespace

// The one function of this file that others can call; engine_uikit calls it last. The order
// matters: the event system and the elements use the record classes in their methods.
void RegisterUIInput(LuaEnv& env) {
    RegisterRecords(env);
    RegisterEventSystem(env);
    RegisterSelectables(env);
}

}  // namespace engine::script::bindings
