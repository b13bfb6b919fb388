// Registration of the toolkit's component types and their authored fields.
#include "engine/core/SceneObject.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/uikit/Button.h"
#include "engine/uikit/Canvas.h"
#include "engine/uikit/CanvasGroup.h"
#include "engine/uikit/CanvasScaler.h"
#include "engine/uikit/Dropdown.h"
#include "engine/uikit/EventSystem.h"
#include "engine/uikit/EventTrigger.h"
#include "engine/uikit/Font.h"
#include "engine/uikit/HitTester.h"
#include "engine/uikit/Image.h"
#include "engine/uikit/InputModule.h"
#include "engine/uikit/MeshEffect.h"
#include "engine/uikit/Mirror.h"
#include "engine/uikit/PointerInputModule.h"
#include "engine/uikit/RectClipMask.h"
#include "engine/uikit/RectTransform.h"
#include "engine/uikit/ScrollRect.h"
#include "engine/uikit/Text.h"
#include "engine/uikit/Toggle.h"

namespace engine {

void RegisterUITypes() {
    TypeBuilder<Font, Object>("Font");
    TypeBuilder<RectTransform, Component>("RectTransform")
        .Property("anchorMin", &RectTransform::AnchorMin, &RectTransform::SetAnchorMin)
        .Property("anchorMax", &RectTransform::AnchorMax, &RectTransform::SetAnchorMax)
        .Property("pivot", &RectTransform::Pivot, &RectTransform::SetPivot)
        .Property("sizeDelta", &RectTransform::SizeDelta, &RectTransform::SetSizeDelta);
    TypeBuilder<Canvas, Behaviour>("Canvas")
        .Field("renderMode", &Canvas::renderMode)
        .Field("worldCamera", &Canvas::worldCamera)
        .Field("planeDistance", &Canvas::planeDistance)
        .Field("scaleFactor", &Canvas::scaleFactor)
        .Field("sortingLayerID", &Canvas::sortingLayerID)
        .Field("sortingOrder", &Canvas::sortingOrder)
        .Field("overrideSorting", &Canvas::overrideSorting)
        .Field("additionalShaderChannels", &Canvas::additionalShaderChannels);
    TypeBuilder<CanvasScaler, Behaviour>("CanvasScaler")
        .Field("referenceResolution", &CanvasScaler::referenceResolution)
        .Field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight);
    TypeBuilder<CanvasGroup, Behaviour>("CanvasGroup")
        .Field("alpha", &CanvasGroup::alpha)
        .Field("interactable", &CanvasGroup::interactable)
        .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
        .Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
    TypeBuilder<Graphic, Behaviour>("Graphic")
        .NotCreatable()
        .Property("color", &Graphic::GetColor, &Graphic::SetColor)
        .Property("raycastTarget", &Graphic::RaycastTarget, &Graphic::SetRaycastTarget)
        .Property("material", &Graphic::GetMaterial, &Graphic::SetMaterial);
    TypeBuilder<ClippableGraphic, Graphic>("ClippableGraphic")
        .NotCreatable()
        .Property("maskable", &ClippableGraphic::Maskable, &ClippableGraphic::SetMaskable);
    TypeBuilder<Image, ClippableGraphic>("Image")
        .Property("sprite", &Image::GetSprite, &Image::SetSprite)
        .Property("type", &Image::GetType, &Image::SetType)
        .Property("fillMethod", &Image::GetFillMethod, &Image::SetFillMethod)
        .Property("fillOrigin", &Image::FillOrigin, &Image::SetFillOrigin)
        .Property("fillAmount", &Image::FillAmount, &Image::SetFillAmount)
        .Property("fillClockwise", &Image::FillClockwise, &Image::SetFillClockwise)
        .Property("fillCenter", &Image::FillCenter, &Image::SetFillCenter)
        .Property("preserveAspect", &Image::PreserveAspect, &Image::SetPreserveAspect);
    TypeBuilder<Text, ClippableGraphic>("Text")
        .Property("text", &Text::GetText, &Text::SetText)
        .Property("font", &Text::GetFont, &Text::SetFont)
        .Property("fontSize", &Text::FontSize, &Text::SetFontSize)
        .Property("fontStyle", &Text::GetFontStyle, &Text::SetFontStyle)
        .Property("lineSpacing", &Text::LineSpacing, &Text::SetLineSpacing)
        .Property("supportRichText", &Text::SupportRichText, &Text::SetSupportRichText)
        .Property("alignment", &Text::Alignment, &Text::SetAlignment)
        .Property("horizontalOverflow", &Text::HorizontalOverflow, &Text::SetHorizontalOverflow)
        .Property("verticalOverflow", &Text::VerticalOverflow, &Text::SetVerticalOverflow);
    TypeBuilder<RectClipMask, Behaviour>("RectClipMask");
    TypeBuilder<MeshEffect, Behaviour>("MeshEffect");
    TypeBuilder<Mirror, MeshEffect>("Mirror")
        .Property("mirrorType", &Mirror::GetMirrorType, &Mirror::SetMirrorType)
        .Property("isReversed", &Mirror::IsReversed, &Mirror::SetIsReversed);
    TypeBuilder<EventSystem, Behaviour>("EventSystem")
        .Field("pixelDragThreshold", &EventSystem::pixelDragThreshold)
        .Field("sendNavigationEvents", &EventSystem::sendNavigationEvents)
        .Field("firstSelectedSceneObject", &EventSystem::firstSelectedSceneObject);
    TypeBuilder<InputModule, Behaviour>("InputModule");
    TypeBuilder<PointerInputModule, InputModule>("PointerInputModule");
    TypeBuilder<HitTester, Behaviour>("HitTester");
    TypeBuilder<GraphicHitTester, HitTester>("GraphicHitTester")
        .Field("ignoreReversedGraphics", &GraphicHitTester::ignoreReversedGraphics);
    TypeBuilder<Selectable, Behaviour>("Selectable")
        .Property("interactable", &Selectable::Interactable, &Selectable::SetInteractable)
        .Field("targetGraphic", &Selectable::targetGraphic);
    TypeBuilder<Button, Selectable>("Button");
    TypeBuilder<Toggle, Selectable>("Toggle")
        .Property("isOn", &Toggle::IsOn, &Toggle::SetIsOnWithoutNotify)
        .Field("graphic", &Toggle::graphic);
    TypeBuilder<ScrollRect, Behaviour>("ScrollRect")
        .Field("content", &ScrollRect::content)
        .Field("viewport", &ScrollRect::viewport)
        .Field("horizontal", &ScrollRect::horizontal)
        .Field("vertical", &ScrollRect::vertical)
        .Field("movementType", &ScrollRect::movementType)
        .Field("elasticity", &ScrollRect::elasticity)
        .Field("inertia", &ScrollRect::inertia)
        .Field("decelerationRate", &ScrollRect::decelerationRate)
        .Field("scrollSensitivity", &ScrollRect::scrollSensitivity);
    TypeBuilder<DropdownItem, Behaviour>("DropdownItem")
        .Field("text", &DropdownItem::text)
        .Field("image", &DropdownItem::image)
        .Field("rectTransform", &DropdownItem::rectTransform)
        .Field("toggle", &DropdownItem::toggle);
    TypeBuilder<Dropdown, Selectable>("Dropdown")
        .Field("template", &Dropdown::templateRect)
        .Field("captionText", &Dropdown::captionText)
        .Field("captionImage", &Dropdown::captionImage)
        .Field("itemText", &Dropdown::itemText)
        .Field("itemImage", &Dropdown::itemImage)
        .Field("alphaFadeSpeed", &Dropdown::alphaFadeSpeed)
        .Property("options", &Dropdown::OptionTexts, &Dropdown::SetOptionTexts)
        .Property("value", &Dropdown::Value, &Dropdown::SetValueWithoutNotify);
    TypeBuilder<EventTrigger, Behaviour>("EventTrigger");
}

}  // namespace engine
