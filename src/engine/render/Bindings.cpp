// What scripts see of the render layer: textures (2D pictures with their pixels, render targets with the
// temporary pool), sprites, shaders with the global shader state, materials with their properties and
// keywords, shader passes with their render states and keyword sets, meshes, renderers with their materials
// and drawing order, mesh filters, cameras with their settings, matrices and point conversions, lights,
// and immediate drawing. The script API reference is generated from these registrations.
//
// Shader properties are named by an identifier (`Shader.PropertyToID(name)`, an integer that stays the same
// for the run) or by their name; every property function takes either.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/script/Binder.h"

namespace engine::script::bindings {
namespace {

// Binds the render layer to Lua: textures, shaders, materials, meshes, renderers, cameras, lights
// and immediate drawing are exposed through member pointers, or through small lambdas where a
// signature needs adapting. `engine_render` is the way in; it registers the reflected types, opens
// the reference page and then runs the Register functions in turn. The shader and material
// property functions come in pairs, one taking an integer identifier and one a name, and the name
// form goes through `Id`, so both reach the same property. Pass indices, and the sub-mesh indices
// used for reading and drawing, are checked here and raise an exception when out of range. The
// texts beside the bindings feed the script reference, so a change of behaviour needs its text
// changed too.
int Id(std::string_view name) {
    return Shader::PropertyToID(name);
}

// The string in each `Value` is the name a script writes, as in `FilterMode.Point`, and it is
// independent of the C++ spelling. A new C++ enumerator stays invisible to scripts until it gets a
// `Value` line here, and changing a string breaks the scripts that use the old one.
void RegisterEnums(LuaEnv& env) {
    Enum<FilterMode>(env, "FilterMode")
        .Value("Point", FilterMode::Point)
        .Value("Bilinear", FilterMode::Bilinear)
        .Value("Trilinear", FilterMode::Trilinear);
    Enum<TextureWrapMode>(env, "TextureWrapMode")
        .Value("Repeat", TextureWrapMode::Repeat)
        .Value("Clamp", TextureWrapMode::Clamp)
        .Value("Mirror", TextureWrapMode::Mirror);
    // These are the values a script passes as the fourth argument of the `RenderTexture` factory
    // and of `GetTemporary`, and the ones the `format` property reports.
    Enum<RenderTextureFormat>(env, "RenderTextureFormat")
        .Value("ARGB32", RenderTextureFormat::ARGB32)
        .Value("ARGBHalf", RenderTextureFormat::ARGBHalf)
        .Value("Depth", RenderTextureFormat::Depth)
        .Value("RFloat", RenderTextureFormat::RFloat)
        .Value("RGB565", RenderTextureFormat::RGB565)
        .Value("Default", RenderTextureFormat::Default);
    Enum<ShadowCastingMode>(env, "ShadowCastingMode")
        .Value("Off", ShadowCastingMode::Off)
        .Value("On", ShadowCastingMode::On)
        .Value("TwoSided", ShadowCastingMode::TwoSided)
        .Value("ShadowsOnly", ShadowCastingMode::ShadowsOnly);
    Enum<CameraClearFlags>(env, "CameraClearFlags")
        .Value("Skybox", CameraClearFlags::Skybox)
        .Value("SolidColor", CameraClearFlags::SolidColor)
        .Value("Depth", CameraClearFlags::Depth)
        .Value("Nothing", CameraClearFlags::Nothing);
}

// The base class `Texture` is registered ahead of `Texture2D` and `RenderTexture`, which both name
// it as their parent. `Sprite` comes last because its `Create` function takes a `Texture2D`.
void RegisterTextures(LuaEnv& env) {
    // A property given one accessor is read-only and one given two is writable, so scripts can
    // change the filter and wrap modes but not the size. Both texture kinds below name this class
    // as base, so these four properties are declared once, here.
    Class<Texture, Object>(env, "Texture", R"md(`width`, `height` (ro); `filterMode`, `wrapMode` (rw).)md")
        .Property("width", &Texture::Width)
        .Property("height", &Texture::Height)
        .Property("filterMode", &Texture::GetFilterMode, &Texture::SetFilterMode)
        .Property("wrapMode", &Texture::WrapMode, &Texture::SetWrapMode);

    // The factory returns a shared pointer, so a texture stays alive while a sprite or a material
    // still holds it, even after the script drops its own reference. Pixel edits go to the copy in
    // memory and `Apply` hands that copy to the device, so a script that changes many pixels makes
    // its `SetPixel` calls first and then calls `Apply` once.
    Class<Texture2D, Texture>(env, "Texture2D",
                              R"md(A picture with its pixels in memory (8-bit RGBA, row 0 at the bottom).)md")
        .Factory([](int width, int height) { return std::make_shared<Texture2D>(width, height); },
                 "(width, height) Transparent black; sizes are clamped to 0..8192.")
        .Method(
            "LoadImage",
            [](Texture2D& t, std::string_view bytes) {
                // Receives the reason from the decoder. It is a local string because the C++
                // method reports through an output pointer, which has no counterpart in a Lua
                // call.
                std::string why;
                const bool ok = t.LoadImage(bytes, &why);
                // The tuple turns one C++ result and one output argument into two script results.
                // A decoded picture gives `true` and nil, a broken one gives `false` and the text
                // in `why`. Going through `std::optional` keeps success apart from an empty
                // message, and naming `std::optional<std::string>` in one branch gives both
                // branches of the conditional a common type.
                return std::make_tuple(ok, ok ? std::nullopt : std::optional<std::string>(why));
            },
            "(bytes) Replaces size and pixels with a decoded PNG or JPEG picture of at most 8192 pixels on "
            "each side; on false (not a picture, broken, truncated, too large) the old content stays and "
            "`why` says what was wrong.")
        .Method("EncodeToPNG", &Texture2D::EncodeToPNG, "The pixels as PNG bytes (\"\" for an empty texture)")
        .Method("GetPixel", &Texture2D::GetPixel,
                "(x, y) A `Color`; coordinates outside the picture read the nearest edge pixel.")
        .Method("SetPixel", &Texture2D::SetPixel, "(x, y, color) Writes outside the picture do nothing.")
        .Method("GetPixelBilinear", &Texture2D::GetPixelBilinear,
                "(u, v) Sampled at normalised coordinates (clamped to 0..1)")
        .Method("Resize", &Texture2D::Resize, "(width, height) New size, pixels cleared.")
        .Method("Apply", &Texture2D::Apply, "Hands the pixels to the device; the memory copy stays readable");

    // The factory and `GetTemporary` are registered once per argument count, because a pointer to
    // a C++ function does not carry its default arguments. Each lambda passes on just what the
    // script gave and leaves the rest to the C++ side. The help text sits on the first overload
    // and describes the longest form, so it has to follow changes in all of them.
    Class<RenderTexture, Texture>(env, "RenderTexture",
                                  R"md(Hand temporaries back within the frame that borrowed them.)md")
        .Factory([](int width, int height,
                    int depth) { return std::make_shared<RenderTexture>(width, height, depth); },
                 "(width, height, depth, format) A target; `depth` is the depth buffer's bits (0, 16, 24)")
        .Factory([](int width, int height, int depth, RenderTextureFormat format) {
            // The explicit format is the sole difference from the factory above, which leaves the
            // choice to the constructor. The help text there already covers this form, so none is
            // repeated.
            return std::make_shared<RenderTexture>(width, height, depth, format);
        })
        .Property("depth", &RenderTexture::DepthBits)
        .Property("format", &RenderTexture::Format)
        .Property("antiAliasing", &RenderTexture::AntiAliasing, &RenderTexture::SetAntiAliasing,
                  "Samples, at least 1.")
        .Function(
            "GetTemporary", [](int w, int h) { return RenderTexture::GetTemporary(w, h); },
            "(width, height, depth, format) A target from the pool (a new one when none of that size and "
            "format is free)")
        .Function("GetTemporary",
                  [](int w, int h, int depth) { return RenderTexture::GetTemporary(w, h, depth); })
        .Function("GetTemporary",
                  [](int w, int h, int depth, RenderTextureFormat format) {
                      return RenderTexture::GetTemporary(w, h, depth, format);
                  })
        .Function("ReleaseTemporary", &RenderTexture::ReleaseTemporary,
                  "(rt) Hands it back; releasing twice does nothing.");

    // The optional arguments are positional: a script that wants a border has to fill the places
    // of the pivot and of the pixels per unit before it. All properties have a getter alone, so a
    // sprite cannot be changed from a script once created; another rectangle or pivot means
    // another `Sprite.Create`.
    Class<Sprite, Object>(
        env, "Sprite",
        R"md(`Sprite.Create(texture, rect[, pivot[, pixelsPerUnit[, border]]])`: `rect` in texture pixels, `pivot`
normalised within it (default `(0.5, 0.5)`), `pixelsPerUnit` (default 100), `border` (`Vector4` left,
bottom, right, top in pixels, for sliced drawing). Read-only: `texture`, `rect`, `pivot`, `pixelsPerUnit`,
`border`.)md")
        .Function(
            "Create",
            [](std::shared_ptr<Texture2D> texture, const Rect& rect, std::optional<Vector2> pivot,
               std::optional<float> pixelsPerUnit, std::optional<Vector4> border) {
                // Each missing argument gets its default here, so the C++ function receives all
                // five values. `Sprite.Create(t, r)` thus becomes a pivot of (0.5, 0.5), the
                // middle of the rectangle, 100 pixels per unit and a border of four zeros; a
                // sprite 200 pixels wide is then 200 / 100 = 2 units wide. These numbers also
                // stand in the help texts, which must change with them.
                return Sprite::Create(std::move(texture), rect, pivot.value_or(Vector2(0.5f, 0.5f)),
                                      pixelsPerUnit.value_or(100.0f), border.value_or(Vector4(0.0f)));
            },
            "Sprite.Create(texture, rect[, pivot[, pixelsPerUnit[, border]]]): rect in texture pixels, pivot "
            "normalised within it (centre by default), border left, bottom, right, top in pixels.")
        .Property("texture", &Sprite::Texture)
        .Property("rect", &Sprite::TextureRect)
        .Property("pivot", &Sprite::Pivot)
        .Property("pixelsPerUnit", &Sprite::PixelsPerUnit)
        .Property("border", &Sprite::Border);
}

// Declares the value types that describe a pass. They build on each other in this order: the enums
// appear in `RenderState`, a `RenderState` is a field of `ShaderPass`, and `Shader:GetPass`,
// registered in the next step, returns a `ShaderPass`.
void RegisterPasses(LuaEnv& env) {
    Enum<BlendFactor>(env, "BlendFactor")
        .Value("Zero", BlendFactor::Zero)
        .Value("One", BlendFactor::One)
        .Value("SrcColor", BlendFactor::SrcColor)
        .Value("OneMinusSrcColor", BlendFactor::OneMinusSrcColor)
        .Value("SrcAlpha", BlendFactor::SrcAlpha)
        .Value("OneMinusSrcAlpha", BlendFactor::OneMinusSrcAlpha)
        .Value("DstColor", BlendFactor::DstColor)
        .Value("OneMinusDstColor", BlendFactor::OneMinusDstColor)
        .Value("DstAlpha", BlendFactor::DstAlpha)
        .Value("OneMinusDstAlpha", BlendFactor::OneMinusDstAlpha);
    // Used for the depth test of a pass. A script compares `state.zTest` with one of these values
    // instead of with a bare number, so reordering the C++ enumerators does not disturb it.
    Enum<CompareFunction>(env, "CompareFunction")
        .Value("Never", CompareFunction::Never)
        .Value("Less", CompareFunction::Less)
        .Value("Equal", CompareFunction::Equal)
        .Value("LessEqual", CompareFunction::LessEqual)
        .Value("Greater", CompareFunction::Greater)
        .Value("NotEqual", CompareFunction::NotEqual)
        .Value("GreaterEqual", CompareFunction::GreaterEqual)
        .Value("Always", CompareFunction::Always);
    Enum<CullMode>(env, "CullMode")
        .Value("Off", CullMode::Off)
        .Value("Front", CullMode::Front)
        .Value("Back", CullMode::Back);
    // Unlike the textures and shaders, this type has no `Object` base and reaches scripts as a
    // plain value. Because the script holds a copy, a write could not reach the shader that draws,
    // and the fields are exposed as read-only. The depth offset combines two fields: a factor of 1
    // on a slope of 0.5 with units of 2 gives 0.5 plus twice the smallest depth step.
    Class<RenderState>(
        env, "RenderState",
        R"md(How a pass draws (a copy, read-only): blending, the depth test and write, culling, the
depth offset and the colour write.)md")
        .ReadOnlyField("blend", &RenderState::blend, "Whether the pass blends; the factors below apply then.")
        .ReadOnlyField("srcColor", &RenderState::srcColor, "`BlendFactor` values.")
        .ReadOnlyField("dstColor", &RenderState::dstColor, "`BlendFactor` values.")
        .ReadOnlyField("srcAlpha", &RenderState::srcAlpha, "`BlendFactor` values.")
        .ReadOnlyField("dstAlpha", &RenderState::dstAlpha, "`BlendFactor` values.")
        .ReadOnlyField("zTest", &RenderState::zTest, "A `CompareFunction`.")
        .ReadOnlyField("zWrite", &RenderState::zWrite)
        .ReadOnlyField("cull", &RenderState::cull,
                       "A `CullMode`; Back culls triangles counter-clockwise on the screen.")
        .ReadOnlyField("offsetFactor", &RenderState::offsetFactor,
                       "Depth offset: factor times the slope plus units times the smallest depth step.")
        .ReadOnlyField("offsetUnits", &RenderState::offsetUnits,
                       "Depth offset: factor times the slope plus units times the smallest depth step.")
        .ReadOnlyField("colorWrite", &RenderState::colorWrite);
    // Also a plain value, cut loose from its shader, so it stays usable after the shader is gone
    // but does not follow later changes to it. As an example of `multiCompile`, the set `{"_",
    // "_GLOW_ON"}` defines `_GLOW_ON` when that keyword is enabled and nothing otherwise; a set of
    // two beside a set of three allows 2 x 3 = 6 combinations.
    Class<ShaderPass>(env, "ShaderPass", "A pass of a shader (a copy, read-only): `shader:GetPass(index)`.")
        .ReadOnlyField("name", &ShaderPass::name)
        .ReadOnlyField("state", &ShaderPass::state, "Its `RenderState`.")
        .ReadOnlyField(
            "multiCompile", &ShaderPass::multiCompile,
            "The keyword sets, an array of arrays of strings: of each set, the first keyword enabled "
            "is defined; \"_\" stands for none of them.")
        .Method(
            "GetTag",
            [](const ShaderPass& p, const std::string& tag) {
                // Looks the tag up with `find` because the pass is const here, and indexing a
                // standard map would insert an empty entry for each unknown tag.
                auto it = p.tags.find(tag);
                // Both branches yield a string by value, so the script gets its own copy. A tag
                // present with an empty value reads the same as a missing one.
                return it != p.tags.end() ? it->second : std::string();
            },
            "(tag) A pass tag such as \"LightMode\", or \"\" when the pass has none.");
}

void RegisterShaders(LuaEnv& env) {
    // Two kinds of members share this class. Those added with `Function` and `StaticProperty` act
    // on the global state and are called as `Shader.SetGlobalFloat(...)`; those added with
    // `Method` and `Property` belong to one shader, as in `shader:GetPass(0)`. Writing
    // `maximumLOD` changes the shader object itself, so the new limit shows wherever that shader
    // is shared. A global int travels as a float, which is exact up to 16777216: 16777217 reads
    // back as 16777216.
    Class<Shader, Object>(
        env, "Shader",
        R"md(Global shader state, read by every draw whose material does not set the property itself (all static; the
property is an identifier or a name):)md")
        .Function(
            "Find", &Shader::Find,
            "(name) The registered shader of that name (bundles register theirs as they load them), or nil.")
        .Function("PropertyToID", &Shader::PropertyToID, "(name) The property's identifier.")
        .Property(
            "maximumLOD", [](const Shader& s) { return s.maximumLOD; },
            [](Shader& s, int lod) { s.maximumLOD = lod; })
        .Property("isSupported", [](const Shader& s) { return s.isSupported; })
        .Property("renderQueue", [](const Shader& s) { return s.renderQueue; })
        .Property("passCount", &Shader::PassCount)
        .Method("FindPass", &Shader::FindPass, "(name) The pass index, or -1.")
        .Method("FindPassByLightMode", &Shader::FindPassByLightMode,
                "(lightMode) The first pass whose \"LightMode\" tag is that, or -1.")
        .Method(
            "GetPass",
            [](const Shader& s, int index) {
                // Both ends are tested while the index is still signed. With two passes, 0 and 1
                // go through, while -1 and 2 raise "pass 2 does not exist (the shader has 2)" or
                // its like for -1. A shader without passes rejects every index.
                if (index < 0 || index >= s.PassCount()) {
                    throw std::out_of_range("pass " + std::to_string(index) +
                                            " does not exist (the shader has " +
                                            std::to_string(s.PassCount()) + ")");
                }
                // The cast comes after the check on purpose: a negative index would turn into a
                // huge unsigned one. The lambda's deduced return type is a value, so this copies
                // the pass instead of handing out a reference into the shader's vector.
                return s.passes[static_cast<std::size_t>(index)];
            },
            "(index) A copy of the pass (0 to `passCount` - 1; another index raises an error).")
        .Method("GetTag", &Shader::GetTag,
                "(tag) A sub-shader tag such as \"RenderType\" or \"Queue\", or \"\".")
        .Property(
            "keywords", [](const Shader& s) { return s.keywords; },
            "The keywords the shader has variants for (a fresh table on each read).")
        .Method("HasKeyword", &Shader::HasKeyword, "(keyword) Whether the shader has variants for it.")
        .Function(
            "SetGlobalFloat", [](int id, float v) { Shader::SetGlobalFloat(id, v); }, "(p, v) ")
        .Function("SetGlobalFloat", [](std::string_view n, float v) { Shader::SetGlobalFloat(Id(n), v); })
        .Function(
            "SetGlobalInt", [](int id, int v) { Shader::SetGlobalFloat(id, static_cast<float>(v)); },
            "(p, v) Kept as a float, as materials keep ints.")
        .Function("SetGlobalInt",
                  [](std::string_view n, int v) { Shader::SetGlobalFloat(Id(n), static_cast<float>(v)); })
        .Function(
            "SetGlobalVector", [](int id, const Vector4& v) { Shader::SetGlobalVector(id, v); }, "(p, v4) ")
        .Function("SetGlobalVector",
                  [](std::string_view n, const Vector4& v) { Shader::SetGlobalVector(Id(n), v); })
        .Function(
            "SetGlobalColor", [](int id, const Color& c) { Shader::SetGlobalColor(id, c); },
            "(p, color) Stored as a vector.")
        .Function("SetGlobalColor",
                  [](std::string_view n, const Color& c) { Shader::SetGlobalColor(Id(n), c); })
        .Function(
            "SetGlobalMatrix", [](int id, const Matrix4x4& m) { Shader::SetGlobalMatrix(id, m); }, "(p, m) ")
        .Function("SetGlobalMatrix",
                  [](std::string_view n, const Matrix4x4& m) { Shader::SetGlobalMatrix(Id(n), m); })
        .Function(
            "SetGlobalTexture",
            [](int id, std::shared_ptr<Texture> t) { Shader::SetGlobalTexture(id, std::move(t)); },
            "(p, texture) ")
        .Function("SetGlobalTexture",
                  [](std::string_view n, std::shared_ptr<Texture> t) {
                      // The lambda received its own shared pointer, so it moves that on and spares
                      // a change of the reference count. The global getters further down work the
                      // other way round: a number, vector or matrix that was never set arrives as
                      // an empty optional and is replaced by zero, a zero vector or the identity,
                      // while a texture is returned as it is. `GetGlobalInt` cuts off the
                      // fraction, so a global set to 2.9 reads as 2 and one set to -2.9 as -2.
                      Shader::SetGlobalTexture(Id(n), std::move(t));
                  })
        .Function(
            "GetGlobalFloat", [](int id) { return Shader::GetGlobalFloat(id).value_or(0.0f); }, "(p) ")
        .Function("GetGlobalFloat",
                  [](std::string_view n) { return Shader::GetGlobalFloat(Id(n)).value_or(0.0f); })
        .Function(
            "GetGlobalInt",
            [](int id) { return static_cast<int>(Shader::GetGlobalFloat(id).value_or(0.0f)); },
            "(p) Kept as a float, as materials keep ints.")
        .Function(
            "GetGlobalInt",
            [](std::string_view n) { return static_cast<int>(Shader::GetGlobalFloat(Id(n)).value_or(0.0f)); })
        .Function(
            "GetGlobalVector", [](int id) { return Shader::GetGlobalVector(id).value_or(Vector4(0.0f)); },
            "(p) ")
        .Function("GetGlobalVector",
                  [](std::string_view n) { return Shader::GetGlobalVector(Id(n)).value_or(Vector4(0.0f)); })
        .Function(
            "GetGlobalColor",
            [](int id) { return Color::FromVector4(Shader::GetGlobalVector(id).value_or(Vector4(0.0f))); },
            "(p) Stored as a vector.")
        .Function("GetGlobalColor",
                  [](std::string_view n) {
                      // Colours have no getter of their own on the C++ side of this call: the
                      // value is read as a vector and converted. A property that was never set
                      // gives (0, 0, 0, 0), which is transparent black and not opaque black.
                      return Color::FromVector4(Shader::GetGlobalVector(Id(n)).value_or(Vector4(0.0f)));
                  })
        .Function(
            "GetGlobalMatrix", [](int id) { return Shader::GetGlobalMatrix(id).value_or(Matrix4x4(1.0f)); },
            "(p) ")
        .Function("GetGlobalMatrix",
                  [](std::string_view n) { return Shader::GetGlobalMatrix(Id(n)).value_or(Matrix4x4(1.0f)); })
        .Function(
            "GetGlobalTexture", [](int id) { return Shader::GetGlobalTexture(id); }, "(p) ")
        .Function("GetGlobalTexture", [](std::string_view n) { return Shader::GetGlobalTexture(Id(n)); })
        .Function("EnableKeyword", &Shader::EnableKeyword, "(k) Global keywords.")
        .Function("DisableKeyword", &Shader::DisableKeyword, "(k) Global keywords.")
        .Function("IsKeywordEnabled", &Shader::IsKeywordEnabled, "(k) Global keywords.")
        .StaticProperty("globalMaximumLOD", &Shader::GlobalMaximumLOD, &Shader::SetGlobalMaximumLOD,
                        "Static property (rw)");

    // The two factories take one argument each and differ by its type: a shader starts a fresh
    // material, another material is copied through the copy constructor. `color` and `mainTexture`
    // are shortcuts to ordinary properties, so `m.color = c` and `m:SetColor("_Color", c)` set the
    // same thing. `HasProperty` looks at the material alone: it is false for a property that gets
    // its value from the global shader state, even though the draw will use that value. A new
    // property type needs both an identifier and a name overload.
    Class<Material, Object>(env, "Material",
                            R"md(```lua
local glow = Shader.PropertyToID("_GlowPower")
local m = renderer.material          -- the renderer's own copy
m:SetFloat(glow, 2.5)
m:EnableKeyword("_GLOW_ON")
```)md")
        .Factory([](std::shared_ptr<Shader> shader) { return std::make_shared<Material>(std::move(shader)); },
                 "(shader) `shader` may be nil.")
        .Factory([](const Material& source) { return std::make_shared<Material>(source); },
                 "(material) An independent copy: shader, properties, keywords, queue.")
        .Property("shader", &Material::GetShader, &Material::SetShader,
                  "Changing it keeps the properties and keywords.")
        .Property("renderQueue", &Material::RenderQueue, &Material::SetRenderQueue,
                  "Reads the shader's queue until one is set; -1 goes back to the shader's.")
        .Property("color", &Material::GetMainColor, &Material::SetMainColor,
                  "The properties \"_Color\" and \"_MainTex\".")
        .Property("mainTexture", &Material::MainTexture, &Material::SetMainTexture,
                  "The properties \"_Color\" and \"_MainTex\".")
        .Property("shaderKeywords", &Material::ShaderKeywords, &Material::SetShaderKeywords,
                  "Array of the enabled keywords.")
        .Method(
            "SetFloat", [](Material& m, int id, float v) { m.SetFloat(id, v); },
            "(p, v) Ints are kept as floats.")
        .Method("SetFloat", [](Material& m, std::string_view n, float v) { m.SetFloat(Id(n), v); })
        .Method(
            "GetFloat", [](const Material& m, int id) { return m.GetFloat(id); },
            "(p) Ints are kept as floats.")
        .Method("GetFloat", [](const Material& m, std::string_view n) { return m.GetFloat(Id(n)); })
        .Method(
            "SetInt", [](Material& m, int id, int v) { m.SetInt(id, v); }, "(p, v) Ints are kept as floats.")
        .Method("SetInt", [](Material& m, std::string_view n, int v) { m.SetInt(Id(n), v); })
        .Method(
            "GetInt", [](const Material& m, int id) { return m.GetInt(id); }, "(p) Ints are kept as floats.")
        .Method("GetInt", [](const Material& m, std::string_view n) { return m.GetInt(Id(n)); })
        .Method(
            "SetVector", [](Material& m, int id, const Vector4& v) { m.SetVector(id, v); },
            "(p, v4) A colour is stored as a vector.")
        .Method("SetVector", [](Material& m, std::string_view n, const Vector4& v) { m.SetVector(Id(n), v); })
        .Method(
            "GetVector", [](const Material& m, int id) { return m.GetVector(id); },
            "(p) A colour is stored as a vector.")
        .Method("GetVector", [](const Material& m, std::string_view n) { return m.GetVector(Id(n)); })
        .Method(
            "SetColor", [](Material& m, int id, const Color& c) { m.SetColor(id, c); },
            "(p, c) A colour is stored as a vector.")
        .Method("SetColor", [](Material& m, std::string_view n, const Color& c) { m.SetColor(Id(n), c); })
        .Method(
            "GetColor", [](const Material& m, int id) { return m.GetColor(id); },
            "(p) A colour is stored as a vector.")
        .Method("GetColor", [](const Material& m, std::string_view n) { return m.GetColor(Id(n)); })
        .Method(
            "SetMatrix", [](Material& m, int id, const Matrix4x4& x) { m.SetMatrix(id, x); }, "(p, m) ")
        .Method("SetMatrix",
                [](Material& m, std::string_view n, const Matrix4x4& x) { m.SetMatrix(Id(n), x); })
        .Method(
            "GetMatrix", [](const Material& m, int id) { return m.GetMatrix(id); }, "(p) ")
        .Method("GetMatrix", [](const Material& m, std::string_view n) { return m.GetMatrix(Id(n)); })
        .Method(
            "SetTexture",
            [](Material& m, int id, std::shared_ptr<Texture> t) { m.SetTexture(id, std::move(t)); },
            "(p, t) ")
        .Method("SetTexture", [](Material& m, std::string_view n,
                                 std::shared_ptr<Texture> t) { m.SetTexture(Id(n), std::move(t)); })
        .Method(
            "GetTexture", [](const Material& m, int id) { return m.GetTexture(id); }, "(p) ")
        .Method("GetTexture", [](const Material& m, std::string_view n) { return m.GetTexture(Id(n)); })
        .Method(
            "HasProperty", [](const Material& m, int id) { return m.HasProperty(id); },
            "(p) Whether the material itself sets it.")
        .Method("HasProperty", [](const Material& m, std::string_view n) { return m.HasProperty(Id(n)); })
        .Method("EnableKeyword", &Material::EnableKeyword, "(k) ")
        .Method("DisableKeyword", &Material::DisableKeyword, "(k) ")
        .Method("IsKeywordEnabled", &Material::IsKeywordEnabled, "(k) ")
        .Method("CopyPropertiesFromMaterial", &Material::CopyPropertiesFromMaterial,
                "(other) Copies the properties and keywords (the shader stays)");
}

// The sub-mesh index checked against the mesh, so a script gets a clear error instead of a range fault.
int CheckedSubMesh(const Mesh& m, int subMesh) {
    // For a mesh with two sub-meshes, 0 and 1 pass while -1 and 2 throw, and the message names
    // both the index asked for and the count.
    if (subMesh < 0 || subMesh >= m.SubMeshCount()) {
        throw std::out_of_range("sub-mesh " + std::to_string(subMesh) + " does not exist (the mesh has " +
                                std::to_string(m.SubMeshCount()) + ")");
    }
    // Returning the index unchanged lets callers wrap the check around an argument, so the mesh
    // call inside which it stands is not made when the check throws.
    return subMesh;
}

// `Mesh` is registered before `MeshFilter`, whose `mesh` property hands out and takes meshes.
void RegisterMeshes(LuaEnv& env) {
    // The array properties work on whole arrays: a script reads a table, changes it and assigns it
    // back, since editing the table alone leaves the mesh as it was. Vertices go in before
    // triangles, because indices have to name vertices that exist. The texture coordinate names
    // run one ahead of the channel numbers: `uv` is channel 0, `uv2` is channel 1 and `uv4` is
    // channel 3, so `SetUVs(1, list)` writes what `uv2` reads.
    Class<Mesh, Object>(env, "Mesh")
        .Factory([] { return std::make_shared<Mesh>(); }, "Empty, one sub-mesh.")
        .Property("vertices", &Mesh::Vertices, &Mesh::SetVertices,
                  "Arrays of `Vector3`, `Vector3`, `Vector4`, `Color`")
        .Property("normals", &Mesh::Normals, &Mesh::SetNormals,
                  "Arrays of `Vector3`, `Vector3`, `Vector4`, `Color`")
        .Property("tangents", &Mesh::Tangents, &Mesh::SetTangents,
                  "Arrays of `Vector3`, `Vector3`, `Vector4`, `Color`")
        .Property("colors", &Mesh::Colors, &Mesh::SetColors,
                  "Arrays of `Vector3`, `Vector3`, `Vector4`, `Color`")
        .Property(
            "uv", [](const Mesh& m) { return m.UV(0); },
            [](Mesh& m, std::vector<Vector2> v) { m.SetUV(0, std::move(v)); },
            "Arrays of `Vector2` (texture coordinate channels 0 to 3)")
        .Property(
            "uv2", [](const Mesh& m) { return m.UV(1); },
            [](Mesh& m, std::vector<Vector2> v) { m.SetUV(1, std::move(v)); },
            "Arrays of `Vector2` (texture coordinate channels 0 to 3)")
        .Property(
            "uv3", [](const Mesh& m) { return m.UV(2); },
            [](Mesh& m, std::vector<Vector2> v) { m.SetUV(2, std::move(v)); },
            "Arrays of `Vector2` (texture coordinate channels 0 to 3)")
        .Property(
            "uv4", [](const Mesh& m) { return m.UV(3); },
            [](Mesh& m, std::vector<Vector2> v) { m.SetUV(3, std::move(v)); },
            "Arrays of `Vector2` (texture coordinate channels 0 to 3)")
        .Property(
            "triangles", &Mesh::AllTriangles,
            [](Mesh& m, std::vector<int> indices) {
                // The indices go in before the other sub-meshes are dropped. If they are refused
                // with an error, the next line does not run and the sub-mesh count stays as it
                // was; in the opposite order a bad list would already have cost the mesh its other
                // sub-meshes.
                m.SetTriangles(std::move(indices), 0);
                // Makes reading and writing agree. On a mesh with three sub-meshes the list lands
                // in sub-mesh 0, and without this line `triangles` would read back the new list
                // followed by the old indices of sub-meshes 1 and 2.
                m.SetSubMeshCount(1);
            },
            "Every sub-mesh's indices in order; assigning makes them the only sub-mesh.")
        .Property("subMeshCount", &Mesh::SubMeshCount, &Mesh::SetSubMeshCount, "At least 1.")
        .Property("vertexCount", &Mesh::VertexCount)
        .Property("bounds", &Mesh::GetBounds, &Mesh::SetBounds,
                  "A `Bounds` (kept up to date when triangles are set)")
        .Property("isReadable", &Mesh::IsReadable)
        .Method(
            "GetTriangles",
            [](const Mesh& m, int subMesh) { return m.Triangles(CheckedSubMesh(m, subMesh)); },
            "(subMesh) A sub-mesh that does not exist raises an error.")
        .Method(
            "SetTriangles",
            [](Mesh& m, std::vector<int> indices, int subMesh) {
                // The index is not run through `CheckedSubMesh`, because a sub-mesh past the last
                // one is allowed when writing. On a mesh with one sub-mesh, `SetTriangles(list,
                // 1)` adds the second, whereas `GetTriangles(1)` before that raises an error.
                m.SetTriangles(std::move(indices), subMesh);
            },
            "(indices, subMesh) Indices must name existing vertices (an error otherwise); a sub-mesh beyond "
            "the last adds sub-meshes.")
        .Method(
            "SetUVs",
            [](Mesh& m, int channel, std::vector<Vector2> uvs) { m.SetUV(channel, std::move(uvs)); },
            "(channel, uvs) ")
        .Method("RecalculateBounds", &Mesh::RecalculateBounds)
        .Method("RecalculateNormals", &Mesh::RecalculateNormals)
        .Method("Clear", &Mesh::Clear);

    // The getter and the setter of `mesh` are not mirror images. Reading it for the first time
    // makes a private copy, so even a script that just looks at the mesh causes one; `sharedMesh`
    // is the one to read for that. Assigning goes to `SetSharedMesh`, the same target as assigning
    // `sharedMesh`.
    Class<MeshFilter, Component>(
        env, "MeshFilter",
        R"md(`sharedMesh` (rw); `mesh` (rw): the filter's own copy of its mesh, made on first read, so changing it
leaves the shared mesh as it is; assigning sets the shared mesh.)md")
        .Property("mesh", &MeshFilter::GetMesh, &MeshFilter::SetSharedMesh,
                  "This filter's own copy of its mesh, made on first use; assigning sets the shared mesh.");
}

// The base `Renderer` is registered first, since `MeshRenderer` names it as its parent.
void RegisterRenderers(LuaEnv& env) {
    // `material` and `materials` follow the same pattern as the mesh of a filter: the first read
    // makes copies that belong to this renderer, while assigning replaces the shared ones. A
    // script that wants to change the look of every object using a material goes through
    // `sharedMaterial`. The table from `materials` is fresh on each read but holds references, so
    // `r.materials[1]:SetFloat(...)` changes the renderer's copy, while `r.materials[1] = other`
    // changes nothing until the table is assigned back.
    Class<Renderer, Component>(env, "Renderer")
        .Property("isVisible", &Renderer::IsVisible, "Whether some camera saw it in its last frame.")
        .Property("bounds", &Renderer::WorldBounds, "The world-space box of what it draws.")
        .Property("sharedMaterial", &Renderer::SharedMaterial, &Renderer::SetSharedMaterial,
                  "The materials as assigned (shared with others)")
        .Property("material", &Renderer::GetMaterial, &Renderer::SetMaterial,
                  "The renderer's own copies, made on first read, so changes leave the shared assets alone; "
                  "assigning sets the shared materials.")
        .Property("materials", &Renderer::GetMaterials, &Renderer::SetSharedMaterials,
                  "The renderer's own copies, made on first read, so changes leave the shared assets alone; "
                  "assigning sets the shared materials.");

    // Adds no members of its own here; what this registration gives scripts on a mesh renderer is
    // the type name and its link to the `Renderer` properties above.
    Class<MeshRenderer, Renderer>(env, "MeshRenderer");
}

void RegisterCameras(LuaEnv& env) {
    // The aspect and the matrices are worked out by the camera until a script assigns one; the
    // assigned value then holds until the matching Reset method is called. A camera 800 by 600
    // pixels has an aspect of about 1.33, and after `cam.aspect = 2` it keeps 2 until
    // `ResetAspect()`. `cameraToWorldMatrix` is inverted anew on each read, so it follows an
    // assigned view matrix, but a script using it in a loop should keep it in a local. For a
    // rectangle of that size starting at the origin, the viewport point (0.5, 0.5) is the screen
    // point (400, 300).
    Class<Camera, Behaviour>(env, "Camera",
                             R"md(```lua
local cam = Camera.main
local s = cam:WorldToScreenPoint(target.transform.position)
if s.z > 0 then label.position = Vector3(s.x, s.y, 0) end   -- in front of the camera
```

Cameras are added like any component: `SceneObject("Eye"):AddComponent("Camera")`.)md")
        .Field("useOcclusionCulling", &Camera::useOcclusionCulling)
        .Property("targetTexture", &Camera::TargetTexture, &Camera::SetTargetTexture,
                  "A `RenderTexture`, or nil for the screen.")
        .Property("pixelRect", &Camera::PixelRect, "The rectangle in the target's pixels.")
        .Property("pixelWidth", &Camera::PixelWidth, "The rectangle in the target's pixels.")
        .Property("pixelHeight", &Camera::PixelHeight, "The rectangle in the target's pixels.")
        .Property("aspect", &Camera::Aspect, &Camera::SetAspect,
                  "Width over height of `pixelRect` until set; `ResetAspect()`")
        .Property("worldToCameraMatrix", &Camera::WorldToCameraMatrix, &Camera::SetWorldToCameraMatrix,
                  "Rows right, up, −forward: camera space looks along −z; `ResetWorldToCameraMatrix()`")
        .Property(
            "cameraToWorldMatrix", [](const Camera& c) { return glm::inverse(c.WorldToCameraMatrix()); },
            "Its inverse.")
        .Property("projectionMatrix", &Camera::ProjectionMatrix, &Camera::SetProjectionMatrix,
                  "`ResetProjectionMatrix()`, `ResetCullingMatrix()`")
        .Property("cullingMatrix", &Camera::CullingMatrix, &Camera::SetCullingMatrix,
                  "`ResetProjectionMatrix()`, `ResetCullingMatrix()`")
        .Method("ResetAspect", &Camera::ResetAspect)
        .Method("ResetWorldToCameraMatrix", &Camera::ResetWorldToCameraMatrix)
        .Method("ResetProjectionMatrix", &Camera::ResetProjectionMatrix)
        .Method("ResetCullingMatrix", &Camera::ResetCullingMatrix)
        .Method("WorldToScreenPoint", &Camera::WorldToScreenPoint,
                "(v3) Screen points are pixels from the bottom-left corner; z is the distance in front of "
                "the camera.")
        .Method("ScreenToWorldPoint", &Camera::ScreenToWorldPoint,
                "(v3) Screen points are pixels from the bottom-left corner; z is the distance in front of "
                "the camera.")
        .Method("WorldToViewportPoint", &Camera::WorldToViewportPoint,
                "(v3) Viewport points run 0..1 across the camera's rectangle.")
        .Method("ViewportToWorldPoint", &Camera::ViewportToWorldPoint,
                "(v3) Viewport points run 0..1 across the camera's rectangle.")
        .Method("ScreenToViewportPoint", &Camera::ScreenToViewportPoint, "(v3) ")
        .Method("ViewportToScreenPoint", &Camera::ViewportToScreenPoint, "(v3) ")
        .Method("ScreenPointToRay", &Camera::ScreenPointToRay,
                "(p) `p` a `Vector2` or a `Vector3` (its z is ignored); a `Ray` from the near plane.")
        .Method("ScreenPointToRay",
                [](const Camera& c, const Vector3& p) {
                    // Accepts the result of `WorldToScreenPoint` or a pointer position held as a
                    // `Vector3` without conversion in the script. The z is dropped and the
                    // two-component overload does the work, so (100, 50, 7) gives the same ray as
                    // (100, 50).
                    return c.ScreenPointToRay({p.x, p.y});
                })
        .Method("ViewportPointToRay", &Camera::ViewportPointToRay,
                "(p) `p` a `Vector2` or a `Vector3` (its z is ignored); a `Ray` from the near plane.")
        .Method("ViewportPointToRay",
                [](const Camera& c, const Vector3& p) {
                    // Same adaptation for viewport points: (0.5, 0.5, 3) and (0.5, 0.5) give the
                    // same ray through the middle of the camera's rectangle.
                    return c.ViewportPointToRay({p.x, p.y});
                })
        .StaticProperty("main", &Camera::Main, "The first enabled camera tagged \"MainCamera\", or nil.")
        .StaticProperty("allCameras", &Camera::AllCameras, "The enabled cameras by depth.")
        .StaticProperty(
            "allCamerasCount", [] { return static_cast<int>(Camera::AllCameras().size()); },
            "The enabled cameras by depth.");
}

// The two enums are declared just ahead of the class, as they name the kinds of light and of
// shadow that scripts give a light.
void RegisterLights(LuaEnv& env) {
    Enum<LightType>(env, "LightType")
        .Value("Directional", LightType::Directional)
        .Value("Point", LightType::Point)
        .Value("Spot", LightType::Spot);
    Enum<LightShadows>(env, "LightShadows")
        .Value("None", LightShadows::None)
        .Value("Hard", LightShadows::Hard)
        .Value("Soft", LightShadows::Soft);
    // `shadowMap` and `mainDirectional` have no setter, because both are results of rendering and
    // not settings. Either can be nil, for example in a scene without a directional light, so
    // scripts test them before use. Plain settings of a light are not listed here; members
    // declared in the type registry are added by the call at the start of `engine_render`.
    Class<Light, Behaviour>(env, "Light",
                            R"md(```lua
local sun = SceneObject("Sun"):AddComponent("Light")
sun.color, sun.intensity = Color(1, 0.95, 0.8, 1), 1.2
sun.shadows, sun.shadowStrength = LightShadows.Soft, 0.7
```

The brightest enabled directional light lights the frame: it sets the standard shader's light globals and,
with shadows, draws the shadow map before the cameras render.)md")
        .Property("shadowMap", &Light::ShadowMap, "The `RenderTexture` of the last frame's shadows, or nil.")
        .StaticProperty("mainDirectional", &Light::MainDirectional,
                        "The directional light that lights this frame, or nil.");
}

// A draw's pass checked against its material's shader: -1 (every pass a camera draws) or a pass index.
int CheckedPass(const Material& material, int pass) {
    // A const reference fits whether `GetShader` returns a reference or a value; a returned
    // temporary would live as long as `shader` does.
    const auto& shader = material.GetShader();
    // A material may have no shader, and it then counts as having no passes. That leaves -1 as the
    // sole value accepted for it, and the error for another pass reports a count of 0.
    const int count = shader ? shader->PassCount() : 0;
    // With three passes the accepted values are -1, 0, 1 and 2. The lower bound is -1 and not 0
    // because -1 is the request for every pass a camera draws, which is also what the draw
    // functions use when the script leaves the pass out.
    if (pass < -1 || pass >= count) {
        throw std::out_of_range("pass " + std::to_string(pass) + " does not exist (the shader has " +
                                std::to_string(count) + ")");
    }
    return pass;
}

// Rejects a null pointer before it is dereferenced and names the missing argument in the error, so
// a script reads "the mesh is nil". It returns the reference it was given, which allows
// `*Required(...)` in a single expression; the result refers to the caller's pointer and must not
// outlive it.
template <class T>
const std::shared_ptr<T>& Required(const std::shared_ptr<T>& value, const char* what) {
    if (!value) {
        throw std::invalid_argument(std::string(what) + " is nil");
    }
    return value;
}

// Holds functions that act on the device's current state, so they sit in a namespace and there is
// no object to create. The draw functions check their arguments completely before calling into
// `Graphics`, so a bad call raises an error without having drawn anything.
void RegisterGraphics(LuaEnv& env) {
    Namespace(
        env, "Graphics",
        R"md(Immediate drawing: meshes drawn at once into the active target with the view last set (the rendering
camera's inside its callbacks, such as `OnPostRender`), one by one or instanced,
and full-screen copies through a material. The pass is -1 for every pass a camera draws (all but shadow
casters), or an index below the shader's `passCount`; the sub-mesh one of the mesh's. Both are checked.)md")
        .Function(
            "DrawMeshNow",
            [](const std::shared_ptr<Mesh>& mesh, const Matrix4x4& matrix,
               const std::shared_ptr<Material>& material, std::optional<int> subMesh,
               std::optional<int> pass) {
                // The null checks come first because the index checks below dereference both
                // objects. When mesh and material are both nil, the error names the mesh.
                const Mesh& m = *Required(mesh, "the mesh");
                const Material& mat = *Required(material, "the material");
                // Missing arguments become sub-mesh 0 and pass -1, and the defaults go through the
                // same checks as given values: a mesh without sub-meshes would be refused even
                // when the script names none. C++ does not fix the order in which the two checks
                // run, so with both indices wrong either error may be the one raised.
                Graphics::DrawMeshNow(mesh, matrix, material, CheckedSubMesh(m, subMesh.value_or(0)),
                                      CheckedPass(mat, pass.value_or(-1)));
            },
            "(mesh, matrix, material, subMesh, pass) Draws the sub-mesh at the object-to-world `matrix` with "
            "the material's pass; `subMesh` may be left out (0), `pass` too (-1).")
        .Function(
            "DrawMeshInstanced",
            [](const std::shared_ptr<Mesh>& mesh, int subMesh, const std::shared_ptr<Material>& material,
               const std::vector<Matrix4x4>& matrices, std::optional<int> pass) {
                // The sub-mesh stands before the material in this signature and so cannot be left
                // out, unlike in `DrawMeshNow`; the pass is the one optional argument.
                const Mesh& m = *Required(mesh, "the mesh");
                const Material& mat = *Required(material, "the material");
                // The checks do not depend on the number of matrices, so an empty array with a nil
                // mesh or a wrong pass still raises an error instead of passing silently.
                Graphics::DrawMeshInstanced(mesh, CheckedSubMesh(m, subMesh), material, matrices,
                                            CheckedPass(mat, pass.value_or(-1)));
            },
            "(mesh, subMesh, material, matrices, pass) One instanced draw, an instance per `Matrix4x4` of "
            "the array (an empty array draws nothing); `pass` may be left out (-1).")
        .Function(
            "Blit",
            [](const std::shared_ptr<Texture>& source, const std::shared_ptr<RenderTexture>& destination,
               const std::shared_ptr<Material>& material, std::optional<int> pass) {
                // The pass has a meaning only together with a material, as the check needs its
                // shader. Without one the script's value is ignored and -1 is passed: `Blit(a, b,
                // nil, 5)` is accepted, while the same call with a material of two passes raises
                // an error. A material that is given gets -1 as well when the pass is left out.
                Graphics::Blit(source, destination, material,
                               material ? CheckedPass(*material, pass.value_or(-1)) : -1);
            },
            "(source, destination, material, pass) Copies `source` into `destination` (nil: the screen), "
            "through the material's pass when a material is given (`pass` left out: -1); the material's "
            "\"_MainTex\" becomes the source.")
        .Function("SetRenderTarget", &Graphics::SetRenderTarget,
                  "(target) Makes the `RenderTexture` the render target (nil: the screen or the rendering "
                  "camera's target).")
        .StaticProperty("activeRenderTarget", &Graphics::ActiveRenderTarget,
                        "The `RenderTexture` drawn into, or nil for the screen.");
}

}  // namespace

// Called with the environment that is to receive the bindings; all Register functions write into
// that same `env`. The reflected types have to be registered first, as the class registrations
// further down build on them.
void engine_render(LuaEnv& env) {
    // The members that the type registry declares become properties of the classes below.
    engine::RegisterRenderTypes();
    // This text is part of the script reference and not just a note for maintainers. Its closing
    // sentence, on what unset properties read as, matches the fallbacks of the `GetGlobal`
    // functions in `RegisterShaders`; change the two together.
    Page(
        env, "Render data for scripts",
        R"md(What scripts see of the render layer (`src/engine/render/Bindings.cpp`): textures, sprites, shaders and
the global shader state and the shaders' passes, materials, meshes, renderers, cameras, lights and immediate
drawing. Properties are lower camel case,
methods and static functions PascalCase; "ro" marks read-only properties. Textures, sprites, shaders,
materials and meshes are objects (by reference, see `engine-script.md`); arrays such as `mesh.vertices` and
`renderer.materials` are fresh Lua tables on each read: change the table, then assign it back.

Cameras draw through the current render device: the OpenGL ES device in the client (in its window, or
headless through surfaceless EGL), or the recording device, which draws nothing and keeps a log of what the
cameras would draw, where no GL context can be had and in tests.

## Shader properties

A shader property is named by its name (`"_Color"`) or by its identifier, `Shader.PropertyToID(name)`, an
integer that stays the same for the run. Every property function takes either; identifiers save the name
lookup in code that runs every frame. Properties that were never set read as 0, `(0, 0, 0, 0)`, the
identity matrix and nil.)md");
    // The order keeps types ahead of the functions that use them: enums before textures, whose
    // formats and modes they name, passes before shaders, shaders before materials, and meshes and
    // materials before the drawing functions that take both. A new group belongs after the types
    // that appear in its signatures.
    RegisterEnums(env);
    RegisterTextures(env);
    RegisterPasses(env);
    RegisterShaders(env);
    RegisterMeshes(env);
    RegisterRenderers(env);
    RegisterCameras(env);
    RegisterLights(env);
    RegisterGraphics(env);
}

}  // namespace engine::script::bindings
