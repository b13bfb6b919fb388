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
#include "engine/uikit/UITypes.h"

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
        .Property("isRootCanvas", &Canvas::IsRootCanvas)
        .Property("rootCanvas", &Canvas::RootCanvas)
        // Rebuilds every graphic whose mesh is out of date now, instead of after the late updates.
        .Function("ForceUpdateCanvases", &Canvas::ForceUpdateCanvases);

    Class<CanvasGroup, Behaviour>(env, "CanvasGroup");
    Class<RectClipMask, Behaviour>(env, "RectClipMask");
}

void RegisterGraphics(LuaEnv& env) {
    Class<Graphic, Behaviour>(env, "Graphic")
        .Property("canvas", &Graphic::GetCanvas)
        .Property("rectTransform", &Graphic::GetRectTransform)
        .Property("depth", &Graphic::Depth)
        .Method("SetAllDirty", &Graphic::SetAllDirty)
        .Method("SetVerticesDirty", &Graphic::SetVerticesDirty)
        .Method("SetMaterialDirty", &Graphic::SetMaterialDirty)
        .Method("SetLayoutDirty", &Graphic::SetLayoutDirty);
    Class<ClippableGraphic, Graphic>(env, "ClippableGraphic");
    Class<Image, ClippableGraphic>(env, "Image")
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
        // The size the text needs on one line, and the height it needs at its rectangle's width.
        .Property("preferredWidth", &Text::PreferredWidth)
        .Property("preferredHeight", &Text::PreferredHeight);
}

void RegisterEffects(LuaEnv& env) {
    Class<MeshEffect, Behaviour>(env, "MeshEffect")
        // The graphic on the same object, or nil.
        .Property("graphic", &MeshEffect::GetGraphic);
    Class<Mirror, MeshEffect>(env, "Mirror")
        // Sizes an image to its sprite, doubled along the mirrored axes.
        .Method("SetNativeSize", &Mirror::SetNativeSize);
    Enum<Mirror::MirrorType>(env, "Mirror.MirrorType")
        .Value("Horizontal", Mirror::MirrorType::Horizontal)
        .Value("Vertical", Mirror::MirrorType::Vertical)
        .Value("Quarter", Mirror::MirrorType::Quarter);
}

}  // namespace

void engine_uikit(LuaEnv& env) {
    // The members that the type registry declares become properties of the classes below.
    engine::RegisterUITypes();
    RegisterRects(env);
    RegisterCanvases(env);
    RegisterGraphics(env);
    RegisterEffects(env);
    RegisterUIInput(env);
}

}  // namespace engine::script::bindings
