// What scripts see of the user-interface toolkit, part one: rectangles, canvases and canvas groups,
// graphics (colour, ray-cast switch, material), images, texts and fonts, the mirroring effect, and the
// enumerations they use. Part two (BindingsInput.cpp) has the event system, the pointer records, the
// interactive elements and their events. The script API reference is generated from
// these registrations. Enumeration values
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

// Defined in BindingsInput.cpp. The declaration stays outside the unnamed namespace below: inside
// it, it would name a separate function private to this file, and the call at the end of
// engine_uikit would find no definition.
void RegisterUIInput(LuaEnv& env);

namespace {

// The fill origins of images, by fill method (the image keeps the origin as a number).
enum class OriginHorizontal { Left, Right };
// Enumerators count from 0 in the order written, so Bottom is 0 and Top is 1. The image holds only
// that number, so reordering any of these four lists would turn stored origins into different
// ones.
enum class OriginVertical { Bottom, Top };
// Clockwise from the lower-left corner: BottomLeft 0, TopLeft 1, TopRight 2, BottomRight 3. It is
// the same corner order that the corner methods of RectTransform return.
enum class Origin90 { BottomLeft, TopLeft, TopRight, BottomRight };
// Clockwise from the bottom edge: Bottom 0, Left 1, Top 2, Right 3. RegisterGraphics publishes
// this one type under two script names, for half and full circles.
enum class Origin180 { Bottom, Left, Top, Right };

// Registers the class first and its axis enumeration second, because a dotted name such as
// `RectTransform.Axis` goes into the class's table. Anchors, pivot and similar plain members are
// not listed, since they arrive through the type registry; only members that need an accessor or a
// wrapper appear.
void RegisterRects(LuaEnv& env) {
    Class<RectTransform, Component>(
        env, "RectTransform",
        R"md(A user-interface object's rectangle; its transform is `.transform` as for every component.

`RectTransformMath` (screen points are pixels from the lower-left corner; the camera is nil for an
overlay canvas):)md")
        .Property("anchoredPosition", &RectTransform::AnchoredPosition, &RectTransform::SetAnchoredPosition,
                  "The pivot's position from the anchor reference point.")
        .Property("offsetMin", &RectTransform::OffsetMin, &RectTransform::SetOffsetMin,
                  "The lower-left corner from the lower-left anchor; setting it moves that corner only.")
        .Property("offsetMax", &RectTransform::OffsetMax, &RectTransform::SetOffsetMax,
                  "The upper-right corner from the upper-right anchor; setting it moves that corner only.")
        .Property("rect", &RectTransform::GetRect,
                  "The rectangle in the object's own space, pivot at the origin.")
        .Method(
            "SetSizeWithCurrentAnchors",
            [](RectTransform& r, RectTransform::Axis axis, float size) {
                // Vertical is passed as the highest value of the enumeration, so 0 and 1 are
                // accepted and a 2 from a script is refused. The check is evaluated as an
                // argument, so a refused axis leaves the rectangle unchanged.
                r.SetSizeWithCurrentAnchors(
                    Checked(axis, RectTransform::Axis::Vertical, "RectTransform.Axis"), size);
            },
            "(axis, size) `RectTransform.Axis.Horizontal` 0, `Vertical` 1.")
        .Method(
            "GetWorldCorners",
            [](const RectTransform& r) {
                // GetWorldCorners writes into an array that the caller supplies. That array ends
                // with the lambda, so the corners are copied into a vector, which can be returned
                // by value.
                Vector3 c[4];
                r.GetWorldCorners(c);
                return std::vector<Vector3>(c, c + 4);
            },
            "An array of four `Vector3`: bottom-left, top-left, top-right, bottom-right.")
        .Method(
            "GetLocalCorners",
            [](const RectTransform& r) {
                // The size four stands both in the array and in the end pointer `c + 4`. The two
                // must stay equal, or the copy would drop corners or read past the array.
                Vector3 c[4];
                r.GetLocalCorners(c);
                return std::vector<Vector3>(c, c + 4);
            },
            "An array of four `Vector3`: bottom-left, top-left, top-right, bottom-right.");
    // Scripts may pass the plain numbers as well as these names, which is why
    // SetSizeWithCurrentAnchors checks its argument.
    Enum<RectTransform::Axis>(env, "RectTransform.Axis")
        .Value("Horizontal", RectTransform::Axis::Horizontal)
        .Value("Vertical", RectTransform::Axis::Vertical);

    // Screen points are pixels from the bottom-left corner; the camera is nil for overlay canvases.
    Namespace(env, "RectTransformMath")
        .Function(
            "ScreenPointToLocalPointInRectangle",
            [](const RectTransform& r, const Vector2& screenPoint, const Camera* camera) {
                // The C++ function reports success as its result and the point through a
                // reference. Starting from zero gives the script a defined second value even when
                // the call fails, so only `ok` tells a miss from a real hit at (0, 0).
                Vector2 local(0.0f);
                bool ok =
                    RectTransformMath::ScreenPointToLocalPointInRectangle(r, screenPoint, camera, local);
                // The tuple becomes two script results: `local ok, p =
                // RectTransformMath.ScreenPointToLocalPointInRectangle(rt, point, nil)`.
                return std::make_tuple(ok, local);
            },
            "ok, localPoint")
        .Function(
            "ScreenPointToWorldPointInRectangle",
            [](const RectTransform& r, const Vector2& screenPoint, const Camera* camera) {
                // Zeroed for the same reason as the local point: after a failure the script still
                // receives a vector, which it must not use unless `ok` is true.
                Vector3 world(0.0f);
                bool ok =
                    RectTransformMath::ScreenPointToWorldPointInRectangle(r, screenPoint, camera, world);
                return std::make_tuple(ok, world);
            },
            "ok, worldPoint")
        .Function("RectangleContainsScreenPoint",
                  [](const RectTransform& r, const Vector2& screenPoint) {
                      // The two-argument form stands for an overlay canvas, which has no camera.
                      // It shares its name with the three-argument form registered next, so
                      // leaving out the camera and passing nil as the third argument mean the
                      // same.
                      return RectTransformMath::RectangleContainsScreenPoint(r, screenPoint, nullptr);
                  })
        .Function("RectangleContainsScreenPoint", &RectTransformMath::RectangleContainsScreenPoint)
        .Function("WorldToScreenPoint", &RectTransformMath::WorldToScreenPoint);
}

// Both enumerations here have names without a dot. They need no class table and could stand before
// or after Canvas, unlike `RectTransform.Axis`.
void RegisterCanvases(LuaEnv& env) {
    Enum<RenderMode>(env, "RenderMode")
        .Value("ScreenSpaceOverlay", RenderMode::ScreenSpaceOverlay)
        .Value("ScreenSpaceCamera", RenderMode::ScreenSpaceCamera)
        .Value("WorldSpace", RenderMode::WorldSpace);
    // Scripts see the constants without their C++ prefix: kShaderChannelNormal becomes
    // `AdditionalCanvasShaderChannels.Normal`.
    Enum<AdditionalCanvasShaderChannels>(env, "AdditionalCanvasShaderChannels")
        .Value("None", kShaderChannelNone)
        .Value("TexCoord1", kShaderChannelTexCoord1)
        .Value("TexCoord2", kShaderChannelTexCoord2)
        .Value("TexCoord3", kShaderChannelTexCoord3)
        .Value("Normal", kShaderChannelNormal)
        .Value("Tangent", kShaderChannelTangent);

    // The two properties have a getter only and so are read-only; `rootCanvas` of a root canvas is
    // that canvas itself. ForceUpdateCanvases is static and is called on the class with a dot, not
    // on an object. Members such as `sortingOrder`, which the sample script on the page sets, come
    // from the type registry.
    Class<Canvas, Behaviour>(env, "Canvas")
        .Property("isRootCanvas", &Canvas::IsRootCanvas)
        .Property("rootCanvas", &Canvas::RootCanvas)
        .Function("ForceUpdateCanvases", &Canvas::ForceUpdateCanvases,
                  "Rebuilds every out-of-date graphic now instead of after the late updates.");

    // No members are listed because those of a canvas group come from the type registry. The
    // attached text describes the class registered next, which has none.
    Class<CanvasGroup, Behaviour>(
        env, "CanvasGroup",
        R"md(`RectClipMask` (a `Behaviour`, no members of its own) clips the graphics below it to its rectangle.)md");
    Class<RectClipMask, Behaviour>(env, "RectClipMask");
}

// Keeps each class after its base: Graphic, then ClippableGraphic, then Image and Text. The nested
// enumerations of Image follow Image itself, since their dotted names need its table.
void RegisterGraphics(LuaEnv& env) {
    // One reference text serves all three read-only properties and describes them in the order
    // canvas, rectTransform, depth. The four methods only mark parts of the graphic as out of
    // date; `Canvas.ForceUpdateCanvases` brings the rebuild forward when a script needs the result
    // at once.
    Class<Graphic, Behaviour>(env, "Graphic")
        .Property("canvas", &Graphic::GetCanvas,
                  "The nearest canvas; the rectangle; the drawing position (-1 when not drawn)")
        .Property("rectTransform", &Graphic::GetRectTransform,
                  "The nearest canvas; the rectangle; the drawing position (-1 when not drawn)")
        .Property("depth", &Graphic::Depth,
                  "The nearest canvas; the rectangle; the drawing position (-1 when not drawn)")
        .Method("SetAllDirty", &Graphic::SetAllDirty)
        .Method("SetVerticesDirty", &Graphic::SetVerticesDirty)
        .Method("SetMaterialDirty", &Graphic::SetMaterialDirty)
        .Method("SetLayoutDirty", &Graphic::SetLayoutDirty);
    // Has no script members of its own, but Image and Text name it as their base and reach the
    // members of Graphic through it.
    Class<ClippableGraphic, Graphic>(env, "ClippableGraphic");
    Class<Image, ClippableGraphic>(env, "Image")
        .Method("SetNativeSize", &Image::SetNativeSize, "Sizes the rectangle to the sprite's own size.");
    Enum<Image::Type>(env, "Image.Type")
        .Value("Simple", Image::Type::Simple)
        .Value("Sliced", Image::Type::Sliced)
        .Value("Tiled", Image::Type::Tiled)
        .Value("Filled", Image::Type::Filled);
    // The fill method decides how the image's origin number is read: Horizontal and Vertical go
    // with the enumeration of the same name, and the three radial methods with Origin90, Origin180
    // and Origin360.
    Enum<Image::FillMethod>(env, "Image.FillMethod")
        .Value("Horizontal", Image::FillMethod::Horizontal)
        .Value("Vertical", Image::FillMethod::Vertical)
        .Value("Radial90", Image::FillMethod::Radial90)
        .Value("Radial180", Image::FillMethod::Radial180)
        .Value("Radial360", Image::FillMethod::Radial360);
    // The same number means something different in each origin set: 1 is Right here, Top in
    // OriginVertical, TopLeft in Origin90 and Left in Origin180. A script that changes the fill
    // method should therefore set the origin again.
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
    // Half and full circles start from the same four edges, so one C++ enumeration fills both
    // tables, and `Image.Origin180.Top` and `Image.Origin360.Top` are both 2. An origin added for
    // one of them would show up in the other.
    for (const char* name : {"Image.Origin180", "Image.Origin360"}) {
        Enum<Origin180>(env, name)
            .Value("Bottom", Origin180::Bottom)
            .Value("Left", Origin180::Left)
            .Value("Top", Origin180::Top)
            .Value("Right", Origin180::Right);
    }

    // Derives from Object and not Behaviour, so it is a value to hold and pass on, not a
    // component.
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
    // Overflow occurs in both wrap enumerations. Each has its own table, and the two need not
    // share a number, so a script should take the name from the enumeration that fits the
    // property.
    Enum<HorizontalWrapMode>(env, "HorizontalWrapMode")
        .Value("Wrap", HorizontalWrapMode::Wrap)
        .Value("Overflow", HorizontalWrapMode::Overflow);
    Enum<VerticalWrapMode>(env, "VerticalWrapMode")
        .Value("Truncate", VerticalWrapMode::Truncate)
        .Value("Overflow", VerticalWrapMode::Overflow);

    // The colour is inherited from the graphic. Because preferredHeight is measured at the
    // rectangle's current width, a script that fits a box to its text has to set the width first
    // and read the height afterwards.
    Class<Text, ClippableGraphic>(
        env, "Text",
        R"md(The text colour is the graphic's `color`. `Font` is an `Object` without members of its own.)md")
        .Property("preferredWidth", &Text::PreferredWidth,
                  "The width on one line; the height at the rectangle's width.")
        .Property("preferredHeight", &Text::PreferredHeight,
                  "The width on one line; the height at the rectangle's width.");
}

void RegisterEffects(LuaEnv& env) {
    Class<MeshEffect, Behaviour>(env, "MeshEffect")
        .Property("graphic", &MeshEffect::GetGraphic, "The graphic on the same object, or nil.");
    // For a sprite of 100 by 60, SetNativeSize gives 200 by 60 when only the horizontal axis is
    // mirrored, and 200 by 120 when both are. The text attached here states the rule for checked
    // enumerations in general, not just for this class.
    Class<Mirror, MeshEffect>(
        env, "Mirror",
        R"md(Assigning a number that is not a value of the property's enumeration raises an error
(`Image.type: 9 is not a value of Image.Type`).)md")
        .Method("SetNativeSize", &Mirror::SetNativeSize,
                "Sizes an image to its sprite, doubled along the mirrored axes.");
    Enum<Mirror::MirrorType>(env, "Mirror.MirrorType")
        .Value("Horizontal", Mirror::MirrorType::Horizontal)
        .Value("Vertical", Mirror::MirrorType::Vertical)
        .Value("Quarter", Mirror::MirrorType::Quarter);
}

}  // namespace

// The entry point for both parts of the toolkit. RegisterUITypes has to run before the first class
// is registered; otherwise members such as `anchorMin`, which the sample script uses and no
// registration lists, would be absent from the classes.
void engine_uikit(LuaEnv& env) {
    // The members that the type registry declares become properties of the classes below.
    engine::RegisterUITypes();
    // The introduction is a raw string, so its quotes, parentheses and line breaks need no
    // escaping; it ends at the closing parenthesis followed by the delimiter and a quote. It is
    // plain text, so a member renamed in either bindings file has to be renamed here by hand.
    Page(env, "User interface: the toolkit and the widgets",
         R"md(What scripts see of the user-interface toolkit (`src/engine/uikit/Bindings.cpp`,
`src/engine/uikit/BindingsInput.cpp`) and of the client's widgets (`src/ui/Bindings.cpp`). Buttons,
windows and their settings usually come with the interface templates; scripts find the objects, attach
listeners and flip switches, and can also build windows themselves. Tweens are in `engine-tween.md`; how values,
objects, null and errors behave in general is in `engine-script.md`. "ro" marks read-only properties.

A small window built by a script:

```lua
local function Rect(name, parent, x, y, w, h)     -- a rectangle placed from its parent's lower-left corner
    local o = SceneObject(name)
    local rt = o:AddComponent("RectTransform")
    o.transform:SetParent(parent, false)
    rt.anchorMin, rt.anchorMax = Vector2(0, 0), Vector2(0, 0)
    rt.sizeDelta, rt.anchoredPosition = Vector2(w, h), Vector2(x, y)
    return o, rt
end
local window = SceneObject("Window")
window:AddComponent("RectTransform")
window:AddComponent("Canvas").sortingOrder = 5
window:AddComponent("GraphicHitTester")
local ok = Rect("OkButton", window.transform, 200, 90, 120, 40)
ok:AddComponent("Image").color = Color.green
local label = Rect("Label", ok.transform, 60, 20, 120, 40):AddComponent("Text")
label.text, label.alignment = "OK", TextAlign.MiddleCenter
local button = ok:AddComponent("Brindle.UI.BrindleButton")
button.OnClick:AddListener(function(b) print("clicked", b.sceneObject.name) end)
```

An event system (`SceneObject("EventSystem")` with the components `EventSystem` and
`PointerInputModule`) must exist for the pointer to reach anything.

## Events

Every event of the toolkit and the widgets (`Button.onClick`, `Toggle.onValueChanged`,
`BrindleButton.OnClick`, ...) reaches scripts as a reference to the element's own event:

| Member | Effect |
|---|---|
| `AddListener(f)` | adds the function; returns an id (0 for nil) |
| `RemoveListener(id)`, `RemoveListener(f)` | removes the listener of that id, or every listener that is the function `f` |
| `RemoveAllListeners()` | |
| `Invoke(...)` | raises the event with the arguments |
| `listenerCount` | ro |
| `EventClass()` | a new, empty event (to replace an element's event: `button.OnDelay = Brindle.UI.BrindleButtonEvent()`) |

The event classes are `UIEvent` (no arguments), `UIEventBool`, `UIEventInt`, `UIEventVector2` and
`Brindle.UI.BrindleButtonEvent` (the button). Assigning an event to an element's event property copies
its listeners into the element. An element drops its listeners when it is destroyed, so a listener that
refers to its own element keeps nothing alive.

## `GameUtils.IsNull(obj)`

True for nil and for an engine object that has been destroyed (a destroyed object still held by a
script compares unequal to nil but counts as null here); false for every other value. Other subsystems
add their functions to the same `GameUtils` table.

## Tween handles and eases

See `engine-tween.md`.)md");
    // Rectangles and canvases come before the graphics that hand them out, and graphics before the
    // effects that return one.
    RegisterRects(env);
    RegisterCanvases(env);
    RegisterGraphics(env);
    RegisterEffects(env);
    // Part two is called from here so that the type registry is already filled when its classes
    // are registered.
    RegisterUIInput(env);
}

}  // namespace engine::script::bindings
