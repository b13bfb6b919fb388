// The built-in shaders' descriptions and programs.
#include "engine/render/BuiltinShaders.h"

#include <map>
#include <string>

#include "engine/render/Shader.h"

namespace engine::BuiltinShaders {
namespace {

// Holds GLSL source as string literals and builds from it, once, a table of ready Shader objects
// keyed by name. Make() joins the programs with render state, tags and property defaults through
// small helpers; Shaders() runs it on first use and keeps the result, which Find and All hand out
// as shared pointers. A program holds both stages, split by VERTEX and FRAGMENT, and needs the
// matching prelude in front of it, since in_Position, OBJECT_TO_WORLD, _MatrixVP and out_Color are
// declared there.
constexpr const char* kVertexPrelude = R"(precision highp float;
precision highp int;
precision highp sampler2DShadow;
layout(location = 0) in vec3 in_Position;
layout(location = 1) in vec3 in_Normal;
layout(location = 2) in vec4 in_Tangent;
layout(location = 3) in vec4 in_Color;
layout(location = 4) in vec2 in_UV0;
layout(location = 5) in vec2 in_UV1;
#ifdef INSTANCING_ON
layout(location = 6) in mat4 in_InstanceMatrix;
#define OBJECT_TO_WORLD in_InstanceMatrix
#else
uniform mat4 _ObjectToWorld;
#define OBJECT_TO_WORLD _ObjectToWorld
#endif
uniform mat4 _MatrixV;
uniform mat4 _MatrixP;
uniform mat4 _MatrixVP;
uniform vec3 _WorldSpaceCameraPos;
uniform vec4 _Time;
)";

// GLSL ES gives fragment floats and sampler2DShadow no default precision, so programs using them
// would not compile without these lines. The matrices are absent here: a fragment stage gets
// positions through varyings or declares its own uniforms.
constexpr const char* kFragmentPrelude = R"(precision highp float;
precision highp int;
precision highp sampler2DShadow;
layout(location = 0) out vec4 out_Color;
uniform vec3 _WorldSpaceCameraPos;
uniform vec4 _Time;
)";

// Uniforms above the #ifdef blocks are seen by both stages. Their precision must agree for the
// program to link, which the equal highp lines of the two preludes ensure.
constexpr const char* kUnlitColorProgram = R"(uniform vec4 _Color;
#ifdef VERTEX
void main() {
    gl_Position = _MatrixVP * (OBJECT_TO_WORLD * vec4(in_Position, 1.0));
}
#endif
#ifdef FRAGMENT
void main() {
    out_Color = _Color;
}
#endif
)";

constexpr const char* kUnlitTextureProgram = R"(uniform vec4 _Color;
uniform sampler2D _MainTex;
#ifdef VERTEX
out vec2 v_UV;
void main() {
    v_UV = in_UV0;
    gl_Position = _MatrixVP * (OBJECT_TO_WORLD * vec4(in_Position, 1.0));
}
#endif
#ifdef FRAGMENT
in vec2 v_UV;
void main() {
    out_Color = texture(_MainTex, v_UV) * _Color;
}
#endif
)";

// The tint is multiplied in per vertex; as _Color is constant over a draw, the interpolated result
// equals a per-pixel product. The final alpha drives the blending set up in Make().
constexpr const char* kUIProgram = R"(uniform vec4 _Color;
uniform sampler2D _MainTex;
#ifdef VERTEX
out vec4 v_Color;
out vec2 v_UV;
void main() {
    v_Color = in_Color * _Color;
    v_UV = in_UV0;
    gl_Position = _MatrixVP * (OBJECT_TO_WORLD * vec4(in_Position, 1.0));
}
#endif
#ifdef FRAGMENT
in vec4 v_Color;
in vec2 v_UV;
void main() {
    out_Color = texture(_MainTex, v_UV) * v_Color;
}
#endif
)";

// Lit() uses s without dividing by w, so _WorldToShadow must be affine and map the lit volume to
// 0..1. Points outside count as fully lit. If two of four samples pass, sum * 0.25 is 0.5, and a
// strength of 0.8 gives mix(1.0, 0.5, 0.8) = 0.6. Shadow scales the directional light but leaves
// the ambient part alone.
constexpr const char* kStandardProgram = R"(uniform vec4 _Color;
uniform sampler2D _MainTex;
uniform vec4 _LightDirection;
uniform vec4 _LightColor;
uniform vec4 _AmbientColor;
#ifdef SHADOWS_ON
uniform sampler2DShadow _ShadowMap;
uniform mat4 _WorldToShadow;
uniform vec4 _ShadowParams;
#endif
#ifdef VERTEX
out vec3 v_World;
out vec3 v_Normal;
out vec2 v_UV;
void main() {
    vec4 world = OBJECT_TO_WORLD * vec4(in_Position, 1.0);
    v_World = world.xyz;
    v_Normal = mat3(OBJECT_TO_WORLD) * in_Normal;
    v_UV = in_UV0;
    gl_Position = _MatrixVP * world;
}
#endif
#ifdef FRAGMENT
in vec3 v_World;
in vec3 v_Normal;
in vec2 v_UV;
float Lit() {
#ifdef SHADOWS_ON
    vec4 s = _WorldToShadow * vec4(v_World, 1.0);
    if (s.x <= 0.0 || s.x >= 1.0 || s.y <= 0.0 || s.y >= 1.0 || s.z >= 1.0) {
        return 1.0;
    }
    // Four comparisons a texel apart, each filtered between its neighbours.
    float t = _ShadowParams.z;
    float depth = s.z - _ShadowParams.y;
    float sum = texture(_ShadowMap, vec3(s.xy + vec2(-0.5, -0.5) * t, depth)) +
                texture(_ShadowMap, vec3(s.xy + vec2(0.5, -0.5) * t, depth)) +
                texture(_ShadowMap, vec3(s.xy + vec2(-0.5, 0.5) * t, depth)) +
                texture(_ShadowMap, vec3(s.xy + vec2(0.5, 0.5) * t, depth));
    return mix(1.0, sum * 0.25, _ShadowParams.x);
#else
    return 1.0;
#endif
}
void main() {
    vec3 n = normalize(v_Normal);
    float diffuse = max(dot(n, normalize(_LightDirection.xyz)), 0.0);
    vec4 albedo = texture(_MainTex, v_UV) * _Color;
    vec3 light = _AmbientColor.rgb + _LightColor.rgb * (diffuse * Lit());
    out_Color = vec4(albedo.rgb * light, albedo.a);
}
#endif
)";

// The colour is a dummy: CasterPass turns colour writes off, so depth is the pass's whole result.
constexpr const char* kDepthProgram = R"(#ifdef VERTEX
void main() {
    gl_Position = _MatrixVP * (OBJECT_TO_WORLD * vec4(in_Position, 1.0));
}
#endif
#ifdef FRAGMENT
void main() {
    out_Color = vec4(0.0);
}
#endif
)";

// Positions still go through both matrices, so a quad given directly in clip space needs them set
// to identity.
constexpr const char* kBlitProgram = R"(uniform sampler2D _MainTex;
#ifdef VERTEX
out vec2 v_UV;
void main() {
    v_UV = in_UV0;
    gl_Position = _MatrixVP * (OBJECT_TO_WORLD * vec4(in_Position, 1.0));
}
#endif
#ifdef FRAGMENT
in vec2 v_UV;
void main() {
    out_Color = texture(_MainTex, v_UV);
}
#endif
)";

// Reads no texture or material property, so it can stand in for a shader with any set of
// properties.
constexpr const char* kErrorProgram = R"(#ifdef VERTEX
void main() {
    gl_Position = _MatrixVP * (OBJECT_TO_WORLD * vec4(in_Position, 1.0));
}
#endif
#ifdef FRAGMENT
void main() {
    out_Color = vec4(1.0, 0.0, 1.0, 1.0);
}
#endif
)";

ShaderPass Pass(std::string name, const char* program, const std::string& shaderName,
                std::string lightMode = {}) {
    ShaderPass p;
    p.name = std::move(name);
    // Without a light mode the tag stays absent instead of being stored as an empty string.
    if (!lightMode.empty()) {
        p.tags["LightMode"] = std::move(lightMode);
    }
    p.program = program;
    // A label in place of a path, such as "builtin:UI/Default".
    p.programFile = "builtin:" + shaderName;
    return p;
}

ShaderProperty Vector(const char* name, const Vector4& value) {
    return {name, ShaderProperty::Kind::Vector, value, {}};
}
ShaderProperty Tex(const char* name, const char* texture) {
    return {name, ShaderProperty::Kind::Texture, Vector4(0.0f), texture};
}

ShaderPass CasterPass(const std::string& shaderName) {
    ShaderPass p = Pass("ShadowCaster", kDepthProgram, shaderName, "ShadowCaster");
    // Depth only. The positive offsets push the stored depth away from the viewer, more on steep
    // slopes, so that a surface is less likely to shadow itself; the forward pass subtracts its
    // own bias as well.
    p.state.colorWrite = false;
    p.state.offsetFactor = 1.0f;
    p.state.offsetUnits = 1.0f;
    return p;
}

std::map<std::string, std::shared_ptr<Shader>, std::less<>> Make() {
    std::map<std::string, std::shared_ptr<Shader>, std::less<>> all;
    // The key is read from the shader before the pointer is moved, because std::move alone moves
    // nothing. A second shader of the same name would replace the first.
    auto add = [&](std::shared_ptr<Shader> s) { all[s->Name()] = std::move(s); };

    auto color = std::make_shared<Shader>(kUnlitColor);
    color->passes = {Pass("Unlit", kUnlitColorProgram, kUnlitColor, "Always")};
    color->properties = {Vector("_Color", Vector4(1.0f))};
    add(color);

    auto texture = std::make_shared<Shader>(kUnlitTexture);
    texture->passes = {Pass("Unlit", kUnlitTextureProgram, kUnlitTexture, "Always")};
    texture->properties = {Vector("_Color", Vector4(1.0f)), Tex("_MainTex", "white")};
    add(texture);

    auto ui = std::make_shared<Shader>(kUI);
    ShaderPass uiPass = Pass("Default", kUIProgram, kUI, "Always");
    uiPass.state.blend = true;
    uiPass.state.srcColor = BlendFactor::SrcAlpha;
    uiPass.state.dstColor = BlendFactor::OneMinusSrcAlpha;
    // Alpha is added at full weight so that coverage builds up: 0.5 over 0.5 gives 0.5 + 0.5 * 0.5
    // = 0.75, where SrcAlpha would give 0.5.
    uiPass.state.srcAlpha = BlendFactor::One;
    uiPass.state.dstAlpha = BlendFactor::OneMinusSrcAlpha;
    // Depth is neither tested nor written, so what lies on top depends on draw order alone.
    // Without culling, mirrored elements still show.
    uiPass.state.zTest = CompareFunction::Always;
    uiPass.state.zWrite = false;
    uiPass.state.cull = CullMode::Off;
    ui->passes = {uiPass};
    ui->properties = {Vector("_Color", Vector4(1.0f)), Tex("_MainTex", "white")};
    // Above 2500, the limit past which Camera::Render sorts by layer and order and draws far to
    // near.
    ui->renderQueue = 3000;
    ui->tags = {{"Queue", "Transparent"}, {"RenderType", "Transparent"}};
    add(ui);

    auto standard = std::make_shared<Shader>(kStandard);
    ShaderPass forward = Pass("Forward", kStandardProgram, kStandard, "ForwardBase");
    // Two variants: under SHADOWS_ON the shadow uniforms exist and Lit() samples the map; in the
    // other Lit() returns 1.0.
    forward.multiCompile = {{"_", "SHADOWS_ON"}};
    standard->passes = {forward, CasterPass(kStandard)};
    // The light and shadow uniforms are not listed, so they have no default here and must be set
    // by whoever draws.
    standard->properties = {Vector("_Color", Vector4(1.0f)), Tex("_MainTex", "white"),
                            Vector("_AmbientColor", Vector4(0.25f, 0.25f, 0.28f, 1.0f))};
    standard->tags = {{"RenderType", "Opaque"}};
    add(standard);

    auto blit = std::make_shared<Shader>(kBlit);
    // No light mode is given, so this pass carries no LightMode tag.
    ShaderPass blitPass = Pass("Copy", kBlitProgram, kBlit);
    blitPass.state.zTest = CompareFunction::Always;
    blitPass.state.zWrite = false;
    blitPass.state.cull = CullMode::Off;
    blit->passes = {blitPass};
    add(blit);

    auto caster = std::make_shared<Shader>(kShadowCaster);
    caster->passes = {CasterPass(kShadowCaster)};
    add(caster);

    auto error = std::make_shared<Shader>(kError);
    error->passes = {Pass("Error", kErrorProgram, kError, "Always")};
    add(error);
    return all;
}

const std::map<std::string, std::shared_ptr<Shader>, std::less<>>& Shaders() {
    // Built on the first call, which C++ guarantees happens once even with several threads, and
    // independent of the order in which other statics are initialised.
    static const auto shaders = Make();
    return shaders;
}

}  // namespace

std::shared_ptr<Shader> Find(std::string_view name) {
    const auto& s = Shaders();
    // std::less<> lets the map compare a string_view directly, without building a std::string.
    // Holders share the shader found, so a change to it shows everywhere.
    auto it = s.find(name);
    return it == s.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<Shader>> All() {
    std::vector<std::shared_ptr<Shader>> out;
    // Goes in the map's key order, so the "Kestrel/" names come before "UI/Default".
    for (const auto& [name, shader] : Shaders()) {
        out.push_back(shader);
    }
    return out;
}

std::string_view VertexPrelude() {
    // The text has no #version line and tests INSTANCING_ON itself, so a version line and the
    // variant's defines must come before it.
    return kVertexPrelude;
}

std::string_view FragmentPrelude() {
    return kFragmentPrelude;
}

}  // namespace engine::BuiltinShaders
