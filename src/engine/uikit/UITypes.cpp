// Registration of the toolkit's component types and their members (what files set and scripts see).
// Enumeration members are checked against their enumeration: the toolkit switches over them when it
// lays out and draws.
#include "engine/uikit/UITypes.h"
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

// Describes the toolkit's component types to the type registry, one TypeBuilder chain for each
// type, naming the C++ type, its base and the registered name. Each chain binds names either
// straight to data members (Field) or to a getter and setter pair (Property). A Check, Doc or
// ScriptSetter applies to the member named just before it, so its place in the chain matters.
// Where a base type is itself registered in this function, it comes before the types derived from
// it, and members stated on the base are not repeated below it.
void RegisterUITypes() {
    // Font derives from Object rather than Component or Behaviour, and no members of it are
    // registered here.
    TypeBuilder<Font, Object>("Font");
    // All four members go through setters, so a write from outside takes the same path as a C++
    // caller. As a worked case for sizeDelta, with a parent 200 wide and anchors from 0.25 to 0.75
    // the anchors span 100, so a sizeDelta of 20 across gives a width of 120.
    TypeBuilder<RectTransform, Component>("RectTransform")
        .Property("anchorMin", &RectTransform::AnchorMin, &RectTransform::SetAnchorMin,
                  "The anchors in the parent's rectangle (0 to 1)")
        .Property("anchorMax", &RectTransform::AnchorMax, &RectTransform::SetAnchorMax,
                  "The anchors in the parent's rectangle (0 to 1)")
        .Property("pivot", &RectTransform::Pivot, &RectTransform::SetPivot)
        .Property("sizeDelta", &RectTransform::SizeDelta, &RectTransform::SetSizeDelta,
                  "The size beyond the part of the parent's size spanned by the anchors.");
    // These are plain fields: a write stores the value and runs no setter code. The check on
    // renderMode names the last enumerator, WorldSpace, as its bound, so an enumerator appended
    // after it also needs this line changed. additionalShaderChannels holds or-ed flags, where a
    // combination need not equal any single enumerator, and so it has no enumeration check.
    TypeBuilder<Canvas, Behaviour>("Canvas")
        .Field("renderMode", &Canvas::renderMode,
               "`RenderMode.ScreenSpaceOverlay` 0, `ScreenSpaceCamera` 1, `WorldSpace` 2.")
        .Check(EnumRange(RenderMode::WorldSpace, "RenderMode"))
        .Field("worldCamera", &Canvas::worldCamera,
               "The camera of a camera canvas, the event camera of a world canvas.")
        .Field("planeDistance", &Canvas::planeDistance)
        .Field("scaleFactor", &Canvas::scaleFactor)
        .Field("sortingLayerID", &Canvas::sortingLayerID, "Drawing order against other canvases.")
        .Field("sortingOrder", &Canvas::sortingOrder, "Drawing order against other canvases.")
        .Field("overrideSorting", &Canvas::overrideSorting, "Drawing order against other canvases.")
        .Field("additionalShaderChannels", &Canvas::additionalShaderChannels,
               "AdditionalCanvasShaderChannels flags, or-ed together.");
    // The check belongs to screenMatchMode alone, with Expand (1) as its upper end.
    // referenceResolution and matchWidthOrHeight are stored as given, because nothing in this
    // chain limits them.
    TypeBuilder<CanvasScaler, Behaviour>("CanvasScaler")
        .Field("screenMatchMode", &CanvasScaler::screenMatchMode,
               "0: match the width or height by `matchWidthOrHeight`; 1: expand (the canvas is never smaller "
               "than the reference either way).")
        .Check(EnumRange(CanvasScaler::ScreenMatchMode::Expand, "CanvasScaler.ScreenMatchMode"))
        .Field("referenceResolution", &CanvasScaler::referenceResolution)
        .Field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight);
    // alpha is a Property because its setter has to clamp, while the three switches are bare
    // fields that take either value. Since alphas multiply, a group at 0.5 inside another at 0.5
    // shows its elements at 0.25, as long as nothing else changes their alpha.
    TypeBuilder<CanvasGroup, Behaviour>("CanvasGroup")
        .Property("alpha", &CanvasGroup::GetAlpha, &CanvasGroup::SetAlpha,
                  "Clamped to [0, 1]; multiplies the alpha of everything at and below the group's object.")
        .Field("interactable", &CanvasGroup::interactable, "False: the elements below ignore the pointer.")
        .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts,
               "False: the pointer passes through everything below.")
        .Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
    // NotCreatable marks a type that exists here as a base: it carries color, raycastTarget and
    // material for the graphics derived from it, such as Image and Text. Its members use setters,
    // so a change passes through the graphic's own code instead of being written behind its back.
    TypeBuilder<Graphic, Behaviour>("Graphic")
        .NotCreatable()
        .Property("color", &Graphic::GetColor, &Graphic::SetColor)
        .Property("raycastTarget", &Graphic::RaycastTarget, &Graphic::SetRaycastTarget,
                  "Whether the pointer can hit this graphic.")
        .Property("material", &Graphic::GetMaterial, &Graphic::SetMaterial,
                  "nil: the toolkit's default material.");
    // Adds only maskable to what Graphic already offers, and like Graphic it is registered as a
    // base that cannot be created by itself. Image and Text both derive from it.
    TypeBuilder<ClippableGraphic, Graphic>("ClippableGraphic")
        .NotCreatable()
        .Property("maskable", &ClippableGraphic::Maskable, &ClippableGraphic::SetMaskable,
                  "Whether clipping masks clip it.");
    // type and fillMethod are each checked against their last enumerator, Filled (3) and Radial360
    // (4). fillOrigin has no such check because the enumeration it belongs to depends on the
    // current fillMethod, so no single range describes it. The same number can therefore mean a
    // different origin after fillMethod changes.
    TypeBuilder<Image, ClippableGraphic>("Image")
        .Property("sprite", &Image::GetSprite, &Image::SetSprite, "Nil: a plain rectangle of the colour.")
        .Property("type", &Image::GetType, &Image::SetType,
                  "`Image.Type.Simple` 0, `Sliced` 1, `Tiled` 2 (drawn as simple), `Filled` 3.")
        .Check(EnumRange(Image::Type::Filled, "Image.Type"))
        .Property(
            "fillMethod", &Image::GetFillMethod, &Image::SetFillMethod,
            "`Image.FillMethod.Horizontal` 0, `Vertical` 1, `Radial90` 2, `Radial180` 3, `Radial360` 4.")
        .Check(EnumRange(Image::FillMethod::Radial360, "Image.FillMethod"))
        .Property("fillOrigin", &Image::FillOrigin, &Image::SetFillOrigin,
                  "A value of the origin enumeration of the fill method (Image.OriginHorizontal, ...).")
        .Property("fillAmount", &Image::FillAmount, &Image::SetFillAmount, "Clamped to [0, 1].")
        .Property("fillClockwise", &Image::FillClockwise, &Image::SetFillClockwise)
        .Property("fillCenter", &Image::FillCenter, &Image::SetFillCenter)
        .Property("preserveAspect", &Image::PreserveAspect, &Image::SetPreserveAspect);
    // Four members are enumerations, and each Check directly follows the member it guards; a
    // member inserted between the two would take over the check. Alignment counts row by row,
    // three columns to a row: MiddleRight is row 1, column 2, so 1 × 3 + 2 = 5, and LowerRight is
    // 2 × 3 + 2 = 8, the upper bound. The two overflow members share one description but are
    // checked against different enumerations.
    TypeBuilder<Text, ClippableGraphic>("Text")
        .Property("text", &Text::GetText, &Text::SetText,
                  "Rich-text tags `<b>`, `<i>`, `<color=...>`, `<size=N>` when `supportRichText`")
        .Property("font", &Text::GetFont, &Text::SetFont, "nil: the default font.")
        .Property("fontSize", &Text::FontSize, &Text::SetFontSize,
                  "Pixels, clamped to 1..300 when the text is laid out.")
        .Property("fontStyle", &Text::GetFontStyle, &Text::SetFontStyle,
                  "`FontStyle.Normal` 0, `Bold` 1, `Italic` 2, `BoldAndItalic` 3.")
        .Check(EnumRange(FontStyle::BoldAndItalic, "FontStyle"))
        .Property("lineSpacing", &Text::LineSpacing, &Text::SetLineSpacing)
        .Property("supportRichText", &Text::SupportRichText, &Text::SetSupportRichText)
        .Property("alignment", &Text::Alignment, &Text::SetAlignment,
                  "`TextAlign.UpperLeft` 0, `UpperCenter`, `UpperRight`, `MiddleLeft`, `MiddleCenter`, "
                  "`MiddleRight`, `LowerLeft`, `LowerCenter`, `LowerRight` 8.")
        .Check(EnumRange(TextAlign::LowerRight, "TextAlign"))
        .Property("horizontalOverflow", &Text::HorizontalOverflow, &Text::SetHorizontalOverflow,
                  "`HorizontalWrapMode.Wrap` 0, `Overflow` 1; `VerticalWrapMode.Truncate` 0, `Overflow` 1.")
        .Check(EnumRange(HorizontalWrapMode::Overflow, "HorizontalWrapMode"))
        .Property("verticalOverflow", &Text::VerticalOverflow, &Text::SetVerticalOverflow,
                  "`HorizontalWrapMode.Wrap` 0, `Overflow` 1; `VerticalWrapMode.Truncate` 0, `Overflow` 1.")
        .Check(EnumRange(VerticalWrapMode::Overflow, "VerticalWrapMode"));
    // Registered by name and base alone, with no members of its own to set.
    TypeBuilder<RectClipMask, Behaviour>("RectClipMask");
    // The registered base of Mirror, so it has to stay in step with the base named there.
    TypeBuilder<MeshEffect, Behaviour>("MeshEffect");
    // The two members combine: Horizontal normally has the picture on the left and its mirror
    // image on the right, and isReversed swaps them. Quarter moves the picture from the lower left
    // to the upper right in the same way.
    TypeBuilder<Mirror, MeshEffect>("Mirror")
        .Property(
            "mirrorType", &Mirror::GetMirrorType, &Mirror::SetMirrorType,
            "`Mirror.MirrorType.Horizontal` 0 (picture left, mirror image right), `Vertical` 1 (picture "
            "below, mirror above), `Quarter` 2 (picture lower left, mirrored into the other three quarters)")
        .Check(EnumRange(Mirror::MirrorType::Quarter, "Mirror.MirrorType"))
        .Property("isReversed", &Mirror::IsReversed, &Mirror::SetIsReversed,
                  "The picture on the other side: right, above, upper right.");
    // All three are plain fields, so a new threshold or first selection is just stored and no code
    // runs at the moment of the write.
    TypeBuilder<EventSystem, Behaviour>("EventSystem")
        .Field("pixelDragThreshold", &EventSystem::pixelDragThreshold)
        .Field("sendNavigationEvents", &EventSystem::sendNavigationEvents)
        .Field("firstSelectedSceneObject", &EventSystem::firstSelectedSceneObject);
    // A base without members, registered ahead of PointerInputModule, which names it as its base.
    TypeBuilder<InputModule, Behaviour>("InputModule");
    TypeBuilder<PointerInputModule, InputModule>("PointerInputModule");
    // The general hit tester has no settings; ignoreReversedGraphics belongs to the graphic one
    // registered next.
    TypeBuilder<HitTester, Behaviour>("HitTester");
    TypeBuilder<GraphicHitTester, HitTester>("GraphicHitTester")
        .Field("ignoreReversedGraphics", &GraphicHitTester::ignoreReversedGraphics);
    // Button, Toggle and Dropdown name this type as their base, which is why interactable and
    // targetGraphic do not appear in their chains. interactable goes through a setter, while
    // targetGraphic is a plain reference.
    TypeBuilder<Selectable, Behaviour>("Selectable")
        .Property("interactable", &Selectable::Interactable, &Selectable::SetInteractable)
        .Field("targetGraphic", &Selectable::targetGraphic);
    TypeBuilder<Button, Selectable>("Button");
    // isOn has two setters. The one given to Property changes the value and the check mark
    // silently, so restoring a stored state does not call listeners. ScriptSetter supplies
    // SetIsOn, which also raises onValueChanged, though only if the value differs. Swapping the
    // two would make loading a toggle look like a user's action.
    TypeBuilder<Toggle, Selectable>("Toggle")
        .Property("isOn", &Toggle::IsOn, &Toggle::SetIsOnWithoutNotify)
        .ScriptSetter(&Toggle::SetIsOn)
        .Doc("Setting a new value from a script raises onValueChanged with it.")
        .Field("graphic", &Toggle::graphic);
    // content and viewport are references to rect transforms; the rest are settings written
    // directly into fields. Only movementType is an enumeration, checked up to Clamped (2), and
    // the numeric settings such as elasticity and decelerationRate have no limit in this chain.
    TypeBuilder<ScrollRect, Behaviour>("ScrollRect")
        .Field("content", &ScrollRect::content, "Rect transforms.")
        .Field("viewport", &ScrollRect::viewport, "Rect transforms.")
        .Field("horizontal", &ScrollRect::horizontal)
        .Field("vertical", &ScrollRect::vertical)
        .Field("movementType", &ScrollRect::movementType,
               "`ScrollRect.MovementType.Unrestricted` 0, `Elastic` 1, `Clamped` 2.")
        .Check(EnumRange(ScrollRect::MovementType::Clamped, "ScrollRect.MovementType"))
        .Field("elasticity", &ScrollRect::elasticity)
        .Field("inertia", &ScrollRect::inertia)
        .Field("decelerationRate", &ScrollRect::decelerationRate)
        .Field("scrollSensitivity", &ScrollRect::scrollSensitivity);
    // Holds references to the parts of one list entry, its text, image, rect transform and toggle,
    // so that they can be assigned from outside by these names.
    TypeBuilder<DropdownItem, Behaviour>("DropdownItem")
        .Field("text", &DropdownItem::text)
        .Field("image", &DropdownItem::image)
        .Field("rectTransform", &DropdownItem::rectTransform)
        .Field("toggle", &DropdownItem::toggle);
    // The registered name "template" is a C++ keyword, so the member behind it is called
    // templateRect. options works on whole arrays: changing the array that was read leaves the
    // dropdown as it was until it is assigned back. value follows the same split as the toggle's
    // isOn, with a silent setter for Property and the notifying SetValue for scripts.
    TypeBuilder<Dropdown, Selectable>("Dropdown")
        .Field("template", &Dropdown::templateRect)
        .Field("captionText", &Dropdown::captionText)
        .Field("captionImage", &Dropdown::captionImage)
        .Field("itemText", &Dropdown::itemText)
        .Field("itemImage", &Dropdown::itemImage)
        .Field("alphaFadeSpeed", &Dropdown::alphaFadeSpeed,
               "Real seconds between closing the list and destroying it.")
        .Property("options", &Dropdown::OptionTexts, &Dropdown::SetOptionTexts,
                  "The options' texts as an array (a copy: change it and assign it back).")
        .Property("value", &Dropdown::Value, &Dropdown::SetValueWithoutNotify,
                  "Clamped to the options; setting a new value raises `onValueChanged`")
        .ScriptSetter(&Dropdown::SetValue)
        .Doc("Clamped to the options; setting a new value from a script raises onValueChanged with it.");
    TypeBuilder<EventTrigger, Behaviour>("EventTrigger");
}

}  // namespace engine
