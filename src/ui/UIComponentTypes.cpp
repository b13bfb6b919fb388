// The user-interface subsystem's registration.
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

void RegisterUIComponentTypes() {
    using engine::TypeBuilder;
    using namespace Brindle::UI;
    TypeBuilder<TextAnimation, engine::Behaviour>("TextAnimation")
        .Field("duration", &TextAnimation::duration)
        .Field("doLocalMoveY", &TextAnimation::doLocalMoveY);
    TypeBuilder<OrderInLayer, engine::Behaviour>("OrderInLayer")
        .Field("mIndex", &OrderInLayer::mIndex)
        .Field("mPanel", &OrderInLayer::mPanel)
        .Field("mLayoutType", &OrderInLayer::mLayoutType);
    TypeBuilder<UIEffectOrderInLayer, engine::Behaviour>("UIEffectOrderInLayer");
    TypeBuilder<GradientMask, engine::MeshEffect>("GradientMask");
    TypeBuilder<FPS, engine::Behaviour>("FPS");
    TypeBuilder<BrindleDropDown, engine::Dropdown>("Brindle.UI.BrindleDropDown");
    TypeBuilder<BrindleEmptyImage, engine::ClippableGraphic>("Brindle.UI.BrindleEmptyImage");
    TypeBuilder<BrindleButton, engine::Behaviour>("Brindle.UI.BrindleButton")
        .Field("isActive", &BrindleButton::isActive)
        .Field("soundId", &BrindleButton::soundId)
        .Field("_tweenTarget", &BrindleButton::_tweenTarget)
        .Field("_showPressed", &BrindleButton::_showPressed)
        .Field("_pressed", &BrindleButton::_pressed)
        .Field("_pressedDuration", &BrindleButton::_pressedDuration)
        .Field("_showDiverge", &BrindleButton::_showDiverge)
        .Field("_diverge", &BrindleButton::_diverge)
        .Field("_divergeDuration", &BrindleButton::_divergeDuration)
        .Field("_clickDelay", &BrindleButton::_clickDelay);
    TypeBuilder<UIButtonScale, engine::Behaviour>("Brindle.UI.UIButtonScale")
        .Field("tweenTarget", &UIButtonScale::tweenTarget)
        .Field("showPressed", &UIButtonScale::showPressed)
        .Field("pressed", &UIButtonScale::pressed)
        .Field("pressedDuration", &UIButtonScale::pressedDuration)
        .Field("showDiverge", &UIButtonScale::showDiverge)
        .Field("diverge", &UIButtonScale::diverge)
        .Field("divergeDuration", &UIButtonScale::divergeDuration);
    TypeBuilder<PulseScale, engine::Behaviour>("PulseScale");
    TypeBuilder<UIEventListener, engine::EventTrigger>("UIEventListener")
        .Field("IsPassEvent", &UIEventListener::IsPassEvent)
        .Field("IsPassDragEvent", &UIEventListener::IsPassDragEvent);
    TypeBuilder<LinkImageText, engine::Text>("LinkImageText");
    TypeBuilder<SpinWithMouse, engine::Behaviour>("SpinWithMouse")
        .Field("Speed", &SpinWithMouse::Speed)
        .Field("Active", &SpinWithMouse::Active)
        .Field("_target", &SpinWithMouse::_target);
    TypeBuilder<NestedScrollRect, engine::Behaviour>("NestedScrollRect")
        .Field("anotherScrollRect", &NestedScrollRect::anotherScrollRect)
        .Field("thisIsUpAndDown", &NestedScrollRect::thisIsUpAndDown);

    SDKManager::SetScreenLog([](const std::string& line) { FPS::Log(line); });
}
