// The user-interface subsystem's registration: its component types and their members.
#include "ui/UIComponentTypes.h"

#include "engine/core/SceneObject.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/Renderer.h"
#include "engine/uikit/Canvas.h"
#include "engine/uikit/EventTrigger.h"
#include "engine/uikit/RectTransform.h"
#include "engine/uikit/ScrollRect.h"
#include "sdk/SDKManager.h"
#include "ui/BrindleButton.h"
#include "ui/BrindleDropDown.h"
#include "ui/BrindleEmptyImage.h"
#include "ui/FPS.h"
#include "ui/GradientMask.h"
#include "ui/LinkImageText.h"
#include "ui/NestedScrollRect.h"
#include "ui/OrderInLayer.h"
#include "ui/PulseScale.h"
#include "ui/SpinWithMouse.h"
#include "ui/TextAnimation.h"
#include "ui/UIButtonScale.h"
#include "ui/UIEffectOrderInLayer.h"
#include "ui/UIEventListener.h"

// Enters the interface components in the type registry and then connects the SDK's log lines to
// the overlay. Each statement builds a temporary TypeBuilder from the component type, its base
// type and a registered name, and the chained calls add the fields. The compiler checks the member
// pointers but not the name strings, so renaming a C++ member leaves its registered name as it
// was.
void RegisterUIComponentTypes() {
    using engine::TypeBuilder;
    using namespace Brindle::UI;
    // Only the settings are listed, since Awake works out the children and heights and OnEnable
    // resets the play state. At the default doLocalMoveY of 0 the start and end heights are equal,
    // so a ticker needs this field set before its lines visibly move.
    TypeBuilder<TextAnimation, engine::Behaviour>("TextAnimation")
        .Field("duration", &TextAnimation::duration)
        .Field("doLocalMoveY", &TextAnimation::doLocalMoveY);
    // mIndex is a setting and a result at once: with Above or Below and a panel, Start replaces
    // the authored value by the panel's order plus or minus one.
    TypeBuilder<OrderInLayer, engine::Behaviour>("OrderInLayer")
        .Field("mIndex", &OrderInLayer::mIndex)
        .Field("mPanel", &OrderInLayer::mPanel)
        .Field("mLayoutType", &OrderInLayer::mLayoutType);
    // Registered with name and base type alone, like the four types after it; the base differs
    // from type to type.
    TypeBuilder<UIEffectOrderInLayer, engine::Behaviour>("UIEffectOrderInLayer");
    TypeBuilder<GradientMask, engine::MeshEffect>("GradientMask");
    TypeBuilder<FPS, engine::Behaviour>("FPS");
    TypeBuilder<BrindleDropDown, engine::Dropdown>("Brindle.UI.BrindleDropDown");
    TypeBuilder<BrindleEmptyImage, engine::ClippableGraphic>("Brindle.UI.BrindleEmptyImage");
    // NotForScripts applies to the field named just before it, so each effect setting carries its
    // own call and a new one needs it too. isActive and soundId have none and come with a
    // description instead.
    TypeBuilder<BrindleButton, engine::Behaviour>("Brindle.UI.BrindleButton")
        .Field("isActive", &BrindleButton::isActive, "false: the button ignores presses and clicks.")
        .Field("soundId", &BrindleButton::soundId,
               "Played through the script host's \"SoundPlay\" on each accepted click when greater than 0.")
        // The press and diverge effect's settings are the prefab's alone.
        .Field("_tweenTarget", &BrindleButton::_tweenTarget)
        .NotForScripts()
        .Field("_showPressed", &BrindleButton::_showPressed)
        .NotForScripts()
        .Field("_pressed", &BrindleButton::_pressed)
        .NotForScripts()
        .Field("_pressedDuration", &BrindleButton::_pressedDuration)
        .NotForScripts()
        .Field("_showDiverge", &BrindleButton::_showDiverge)
        .NotForScripts()
        .Field("_diverge", &BrindleButton::_diverge)
        .NotForScripts()
        .Field("_divergeDuration", &BrindleButton::_divergeDuration)
        .NotForScripts()
        .Field("_clickDelay", &BrindleButton::_clickDelay)
        .NotForScripts();
    // Here the effect settings carry no NotForScripts, unlike those of the button above. Both show
    // flags default to false, so the component has no visible effect until one of them is set.
    TypeBuilder<UIButtonScale, engine::Behaviour>("Brindle.UI.UIButtonScale")
        .Field("tweenTarget", &UIButtonScale::tweenTarget)
        .Field("showPressed", &UIButtonScale::showPressed)
        .Field("pressed", &UIButtonScale::pressed)
        .Field("pressedDuration", &UIButtonScale::pressedDuration)
        .Field("showDiverge", &UIButtonScale::showDiverge)
        .Field("diverge", &UIButtonScale::diverge)
        .Field("divergeDuration", &UIButtonScale::divergeDuration);
    // There is nothing to author: the two scales and the duration are constants in the code.
    TypeBuilder<PulseScale, engine::Behaviour>("PulseScale");
    // The descriptions are adjacent string literals that the compiler joins, so the space that
    // ends a piece is needed to keep the words apart.
    TypeBuilder<UIEventListener, engine::EventTrigger>("UIEventListener")
        .Field("IsPassEvent", &UIEventListener::IsPassEvent,
               "Clicks (as a submit, which presses a button), presses and releases also go to the nearest "
               "object under the pointer, looking through objects whose listener has `IsPassEvent` set; with "
               "nothing else under the pointer they go nowhere.")
        .Field("IsPassDragEvent", &UIEventListener::IsPassDragEvent,
               "Drag begins and drag movements also go to the nearest object under the pointer, looking "
               "through the listener's own object and every listener that passes drags or clicks (so a drag "
               "never comes back); drag ends, scrolls and the other events are never passed.");
    TypeBuilder<LinkImageText, engine::Text>("LinkImageText");
    // At the default Speed one pixel turns the target by 0.35 degrees, which is the halving that
    // the description mentions. C++ code can set _target through SetTarget.
    TypeBuilder<SpinWithMouse, engine::Behaviour>("SpinWithMouse")
        .Field("Speed", &SpinWithMouse::Speed,
               "Degrees per pixel of horizontal drag, halved (0.7 by default).")
        .Field("Active", &SpinWithMouse::Active, "false: drags turn nothing.")
        .Field("_target", &SpinWithMouse::_target)
        .NotForScripts();
    // thisScrollRect is left out because Awake finds it. anotherScrollRect may stay unset, as
    // Awake then searches upwards, but nothing works out thisIsUpAndDown: left at false, the own
    // view is treated as the one that scrolls sideways.
    TypeBuilder<NestedScrollRect, engine::Behaviour>("NestedScrollRect")
        .Field("anotherScrollRect", &NestedScrollRect::anotherScrollRect)
        .NotForScripts()
        .Field("thisIsUpAndDown", &NestedScrollRect::thisIsUpAndDown)
        .NotForScripts();

    // The lambda captures nothing and calls a static function, so no overlay object has to exist
    // when it is installed and none can be left dangling in it.
    SDKManager::SetScreenLog([](const std::string& line) { FPS::Log(line); });
}
