// What scripts see of the user-interface toolkit, part one: rectangles, canvases and canvas groups,
// graphics (colour, ray-cast switch, material), images, texts and fonts, the mirroring effect, and the
// enumerations they use. Part two (BindingsInput.cpp) has the event system, the pointer records, the
// interactive elements and their events. docs/script-api/ui.md lists every member. Enumeration values
// that scripts assign are checked against the enumeration.
#include <string>
#include <tuple>
#include <vector>

#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Sprite.h"
#include "engine/script/Binder.h"
#include "engine/uikit/BindingHelpers.h"
#include "engine/uikit/Canvas.h"
#include "engine/uikit/CanvasGroup.h"
#include "engine/uikit/ClippableGraphic.h"
#include "engine/uikit/Font.h"
#include "engine/uikit/Graphic.h"
#include "engine/uikit/Image.h"
#include "engine/uikit/MeshEffect.h"
#include "engine/uikit/Mirror.h"
#include "engine/uikit/RectClipMask.h"
#include "engine/uikit/RectTransform.h"
#include "engine/uikit/Text.h"

namespace engine::script::bindings {

void RegisterUIInput(LuaEnv& env);

namespace {

// The fill origins of images, by fill method (the image keeps the origin as a number).
enum class OriginHorizontal { Left, Right };
enum class OriginVertical { Bottom, Top };
enum class Origin90 { BottomLeft, TopLeft, TopRight, BottomRight };
enum class Origin180 { Bottom, Left, Top, Right };

void RegisterRects(LuaEnv& env) {
    Class<RectTransform, Component>(env, "RectTransform")
        .Property("anchorMin", &RectTransform::AnchorMin, &RectTransform::SetAnchorMin)
        .Property("anchorMax", &RectTransform::AnchorMax, &RectTransform::SetAnchorMax)
        .Property("pivot", &RectTransform::Pivot, &RectTransform::SetPivot)
        .Property("sizeDelta", &RectTransform::SizeDelta, &RectTransform::SetSizeDelta)
        .Property("anchoredPosition", &RectTransform::AnchoredPosition, &RectTransform::SetAnchoredPosition)
        // The rectangle in the object's own space, its pivot at the origin.
        .Property("rect", &RectTransform::GetRect)
        .Method("SetSizeWithCurrentAnchors",
                [](RectTransform& r, RectTransform::Axis axis, float size) {
                    r.SetSizeWithCurrentAnchors(
                        Checked(axis, RectTransform::Axis::Vertical, "RectTransform.Axis"), size);
                })
        // The four corners (bottom-left, top-left, top-right, bottom-right) as an array.
        .Method("GetWorldCorners",
                [](const RectTransform& r) {
                    Vector3 c[4];
                    r.GetWorldCorners(c);
                    return std::vector<Vector3>(c, c + 4);
                })
        .Method("GetLocalCorners", [](const RectTransform& r) {
            Vector3 c[4];
            r.GetLocalCorners(c);
            return std::vector<Vector3>(c, c + 4);
        });
    Enum<RectTransform::Axis>(env, "RectTransform.Axis")
        .Value("Horizontal", RectTransform::Axis::Horizontal)
        .Value("Vertical", RectTransform::Axis::Vertical);

    // Screen points are pixels from the bottom-left corner; the camera is nil for overlay canvases.
    Namespace(env, "RectTransformMath")
        // ok, localPoint
        .Function("ScreenPointToLocalPointInRectangle",
                  [](const RectTransform& r, const Vector2& screenPoint, const Camera* camera) {
                      Vector2 local(0.0f);
                      bool ok = RectTransformMath::ScreenPointToLocalPointInRectangle(r, screenPoint, camera,
                                                                                      local);
                      return std::make_tuple(ok, local);
                  })
        // ok, worldPoint
        .Function("ScreenPointToWorldPointInRectangle",
                  [](const RectTransform& r, const Vector2& screenPoint, const Camera* camera) {
                      Vector3 world(0.0f);
                      bool ok = RectTransformMath::ScreenPointToWorldPointInRectangle(r, screenPoint, camera,
                                                                                      world);
                      return std::make_tuple(ok, world);
                  })
        .Function("RectangleContainsScreenPoint",
                  [](const RectTransform& r, const Vector2& screenPoint) {
                      return RectTransformMath::RectangleContainsScreenPoint(r, screenPoint, nullptr);
                  })
        .Function("RectangleContainsScreenPoint", &RectTransformMath::RectangleContainsScreenPoint)
        .Function("WorldToScreenPoint", &RectTransformMath::WorldToScreenPoint);
}

void RegisterCanvases(LuaEnv& env) {
    Enum<RenderMode>(env, "RenderMode")
        .Value("ScreenSpaceOverlay", RenderMode::ScreenSpaceOverlay)
        .Value("ScreenSpaceCamera", RenderMode::ScreenSpaceCamera)
        .Value("WorldSpace", RenderMode::WorldSpace);
    Enum<AdditionalCanvasShaderChannels>(env, "AdditionalCanvasShaderChannels")
        .Value("None", kShaderChannelNone)
        .Value("TexCoord1", kShaderChannelTexCoord1)
        .Value("TexCoord2", kShaderChannelTexCoord2)
        .Value("TexCoord3", kShaderChannelTexCoord3)
        .Value("Normal", kShaderChannelNormal)
        .Value("Tangent", kShaderChannelTangent);

    Class<Canvas, Behaviour>(env, "Canvas")
        .Property(
            "renderMode", [](const Canvas& c) { return c.renderMode; },
            [](Canvas& c, RenderMode m) { c.renderMode = Checked(m, RenderMode::WorldSpace, "RenderMode"); })
        .Field("worldCamera", &Canvas::worldCamera)
        .Field("planeDistance", &Canvas::planeDistance)
        .Field("scaleFactor", &Canvas::scaleFactor)
        .Field("sortingLayerID", &Canvas::sortingLayerID)
        .Field("sortingOrder", &Canvas::sortingOrder)
        .Field("overrideSorting", &Canvas::overrideSorting)
        // AdditionalCanvasShaderChannels flags, or-ed together.
        .Field("additionalShaderChannels", &Canvas::additionalShaderChannels)
        .Property("isRootCanvas", &Canvas::IsRootCanvas)
        .Property("rootCanvas", &Canvas::RootCanvas)
        // Rebuilds every graphic whose mesh is out of date now, instead of after the late updates.
        .Function("ForceUpdateCanvases", &Canvas::ForceUpdateCanvases);

    Class<CanvasGroup, Behaviour>(env, "CanvasGroup")
        // Clamped to [0, 1]; multiplies the alpha of everything at and below the group's object.
        .Property("alpha", &CanvasGroup::GetAlpha, &CanvasGroup::SetAlpha)
        .Field("interactable", &CanvasGroup::interactable)
        .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
        .Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);

    Class<RectClipMask, Behaviour>(env, "RectClipMask");
}

void RegisterGraphics(LuaEnv& env) {
    Class<Graphic, Behaviour>(env, "Graphic")
        .Property("color", &Graphic::GetColor, &Graphic::SetColor)
        // Whether the pointer can hit this graphic.
        .Property("raycastTarget", &Graphic::RaycastTarget, &Graphic::SetRaycastTarget)
        // nil: the toolkit's default material.
        .Property("material", &Graphic::GetMaterial, &Graphic::SetMaterial)
        .Property("canvas", &Graphic::GetCanvas)
        .Property("rectTransform", &Graphic::GetRectTransform)
        .Property("depth", &Graphic::Depth)
        .Method("SetAllDirty", &Graphic::SetAllDirty)
        .Method("SetVerticesDirty", &Graphic::SetVerticesDirty)
        .Method("SetMaterialDirty", &Graphic::SetMaterialDirty)
        .Method("SetLayoutDirty", &Graphic::SetLayoutDirty);
    Class<ClippableGraphic, Graphic>(env, "ClippableGraphic")
        .Property("maskable", &ClippableGraphic::Maskable, &ClippableGraphic::SetMaskable);

    Class<Image, ClippableGraphic>(env, "Image")
        .Property("sprite", &Image::GetSprite, &Image::SetSprite)
        .Property("type", &Image::GetType,
                  [](Image& i, Image::Type t) { i.SetType(Checked(t, Image::Type::Filled, "Image.Type")); })
        .Property("fillMethod", &Image::GetFillMethod,
                  [](Image& i, Image::FillMethod m) {
                      i.SetFillMethod(Checked(m, Image::FillMethod::Radial360, "Image.FillMethod"));
                  })
        // A value of the origin enumeration of the fill method (Image.OriginHorizontal, ...).
        .Property("fillOrigin", &Image::FillOrigin, &Image::SetFillOrigin)
        // Clamped to [0, 1].
        .Property("fillAmount", &Image::FillAmount, &Image::SetFillAmount)
        .Property("fillClockwise", &Image::FillClockwise, &Image::SetFillClockwise)
        .Property("fillCenter", &Image::FillCenter, &Image::SetFillCenter)
        .Property("preserveAspect", &Image::PreserveAspect, &Image::SetPreserveAspect)
        // Sizes the rectangle to the sprite's own size.
        .Method("SetNativeSize", &Image::SetNativeSize);
    Enum<Image::Type>(env, "Image.Type")
        .Value("Simple", Image::Type::Simple)
        .Value("Sliced", Image::Type::Sliced)
        .Value("Tiled", Image::Type::Tiled)
        .Value("Filled", Image::Type::Filled);
    Enum<Image::FillMethod>(env, "Image.FillMethod")
        .Value("Horizontal", Image::FillMethod::Horizontal)
        .Value("Vertical", Image::FillMethod::Vertical)
        .Value("Radial90", Image::FillMethod::Radial90)
        .Value("Radial180", Image::FillMethod::Radial180)
        .Value("Radial360", Image::FillMethod::Radial360);
    Enum<OriginHorizontal>(env, "Image.OriginHorizontal")
        .Value("Left", OriginHorizontal::Left)
        .Value("Right", OriginHorizontal::Right);
    Enum<OriginVertical>(env, "Image.OriginVertical")
        .Value("Bottom", OriginVertical::Bottom)
        .Value("Top", OriginVertical::Top);
    Enum<Origin90>(env, "Image.Origin90")
        .Value("BottomLeft", Origin90::BottomLeft)
        .Value("TopLeft", Origin90::TopLeft)
        .Value("TopRight", Origin90::TopRight)
        .Value("BottomRight", Origin90::BottomRight);
    for (const char* name : {"Image.Origin180", "Image.Origin360"}) {
        Enum<Origin180>(env, name)
            .Value("Bottom", Origin180::Bottom)
            .Value("Left", Origin180::Left)
            .Value("Top", Origin180::Top)
            .Value("Right", Origin180::Right);
    }

    Class<Font, Object>(env, "Font");
    Enum<FontStyle>(env, "FontStyle")
        .Value("Normal", FontStyle::Normal)
        .Value("Bold", FontStyle::Bold)
        .Value("Italic", FontStyle::Italic)
        .Value("BoldAndItalic", FontStyle::BoldAndItalic);
    Enum<TextAlign>(env, "TextAlign")
        .Value("UpperLeft", TextAlign::UpperLeft)
        .Value("UpperCenter", TextAlign::UpperCenter)
        .Value("UpperRight", TextAlign::UpperRight)
        .Value("MiddleLeft", TextAlign::MiddleLeft)
        .Value("MiddleCenter", TextAlign::MiddleCenter)
        .Value("MiddleRight", TextAlign::MiddleRight)
        .Value("LowerLeft", TextAlign::LowerLeft)
        .Value("LowerCenter", TextAlign::LowerCenter)
        .Value("LowerRight", TextAlign::LowerRight);
    Enum<HorizontalWrapMode>(env, "HorizontalWrapMode")
        .Value("Wrap", HorizontalWrapMode::Wrap)
        .Value("Overflow", HorizontalWrapMode::Overflow);
    Enum<VerticalWrapMode>(env, "VerticalWrapMode")
        .Value("Truncate", VerticalWrapMode::Truncate)
        .Value("Overflow", VerticalWrapMode::Overflow);

    Class<Text, ClippableGraphic>(env, "Text")
        .Property("text", &Text::GetText, &Text::SetText)
        // nil: the default font.
        .Property("font", &Text::GetFont, &Text::SetFont)
        // Pixels, clamped to 1..300 when the text is laid out.
        .Property("fontSize", &Text::FontSize, &Text::SetFontSize)
        .Property(
            "fontStyle", &Text::GetFontStyle,
            [](Text& t, FontStyle s) { t.SetFontStyle(Checked(s, FontStyle::BoldAndItalic, "FontStyle")); })
        .Property("lineSpacing", &Text::LineSpacing, &Text::SetLineSpacing)
        .Property("supportRichText", &Text::SupportRichText, &Text::SetSupportRichText)
        .Property(
            "alignment", &Text::Alignment,
            [](Text& t, TextAlign a) { t.SetAlignment(Checked(a, TextAlign::LowerRight, "TextAlign")); })
        .Property("horizontalOverflow", &Text::HorizontalOverflow,
                  [](Text& t, HorizontalWrapMode m) {
                      t.SetHorizontalOverflow(Checked(m, HorizontalWrapMode::Overflow, "HorizontalWrapMode"));
                  })
        .Property("verticalOverflow", &Text::VerticalOverflow,
                  [](Text& t, VerticalWrapMode m) {
                      t.SetVerticalOverflow(Checked(m, VerticalWrapMode::Overflow, "VerticalWrapMode"));
                  })
        // The size the text needs on one line, and the height it needs at its rectangle's width.
        .Property("preferredWidth", &Text::PreferredWidth)
        .Property("preferredHeight", &Text::PreferredHeight);
}

void RegisterEffects(LuaEnv& env) {
    Class<MeshEffect, Behaviour>(env, "MeshEffect")
        // The graphic on the same object, or nil.
        .Property("graphic", &MeshEffect::GetGraphic);
    Class<Mirror, MeshEffect>(env, "Mirror")
        .Property("mirrorType", &Mirror::GetMirrorType,
                  [](Mirror& m, Mirror::MirrorType t) {
                      m.SetMirrorType(Checked(t, Mirror::MirrorType::Quarter, "Mirror.MirrorType"));
                  })
        // The picture on the other side: right, above, upper right.
        .Property("isReversed", &Mirror::IsReversed, &Mirror::SetIsReversed)
        // Sizes an image to its sprite, doubled along the mirrored axes.
        .Method("SetNativeSize", &Mirror::SetNativeSize);
    Enum<Mirror::MirrorType>(env, "Mirror.MirrorType")
        .Value("Horizontal", Mirror::MirrorType::Horizontal)
        .Value("Vertical", Mirror::MirrorType::Vertical)
        .Value("Quarter", Mirror::MirrorType::Quarter);
}

}  // namespace

void engine_uikit(LuaEnv& env) {
    RegisterRects(env);
    RegisterCanvases(env);
    RegisterGraphics(env);
    RegisterEffects(env);
    RegisterUIInput(env);
}

}  // namespace engine::script::bindings
