// Shaders as the engine knows them: named assets that describe their passes, tags and keywords, and
// carry each pass's program in GLSL ES 3.00 with the pass's render states (blend, depth test and write,
// culling, depth offset). A program holds both stages: the device compiles it once with VERTEX and once
// with FRAGMENT defined, after a prelude that declares the vertex inputs and the per-draw matrices. Its
// keywords make variants: each keyword set of a pass (and each of the shader's keywords on its own)
// contributes the first of its keywords that the material or the global state enables, as a
// `#define`. The recording device records which shader, pass and keywords each draw uses. Shaders are
// found by name among the registered shader assets (the asset layer registers those of loaded bundles),
// then among the built-in ones.
//
// Also here: shader property identifiers and the global shader state (properties and keywords).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace engine {

class Texture;

enum class BlendFactor {
    Zero,
    One,
    SrcColor,
    OneMinusSrcColor,
    SrcAlpha,
    OneMinusSrcAlpha,
    DstColor,
    OneMinusDstColor,
    DstAlpha,
    OneMinusDstAlpha
};
enum class CompareFunction { Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };
enum class CullMode { Off, Front, Back };

struct RenderState {
    bool blend = false;
    BlendFactor srcColor = BlendFactor::One;
    BlendFactor dstColor = BlendFactor::Zero;
    BlendFactor srcAlpha = BlendFactor::One;
    BlendFactor dstAlpha = BlendFactor::Zero;
    CompareFunction zTest = CompareFunction::LessEqual;
    bool zWrite = true;
    // Triangles facing away from the viewer (counter-clockwise on the screen) are culled by Back.
    CullMode cull = CullMode::Back;
    // Depth offset: factor times the slope plus units times the smallest depth step.
    float offsetFactor = 0.0f;
    float offsetUnits = 0.0f;
    bool colorWrite = true;

    bool operator==(const RenderState&) const = default;
};

struct ShaderPass {
    std::string name;
    std::map<std::string, std::string> tags;  // e.g. "LightMode"
    // GLSL ES 3.00 of both stages (without #version), and where it was written, for error messages.
    std::string program;
    std::string programFile;
    RenderState state;
    // Keyword sets: of each, the first keyword enabled is defined; "_" stands for none of them (when no
    // keyword of a set is enabled, its first entry is taken).
    std::vector<std::vector<std::string>> multiCompile;
};

// A property the shader reads with its default, used where neither the material nor the global state
// sets it. Textures default to "white", "black", "gray" or "bump" (a flat normal).
struct ShaderProperty {
    enum class Kind { Float, Vector, Texture };
    std::string name;
    Kind kind = Kind::Float;
    Vector4 value{0.0f};
    std::string texture = "white";
};

class Shader final : public Object {
public:
    explicit Shader(std::string name) : Object(std::move(name)) {}

    // The description.
    std::vector<ShaderPass> passes;
    std::map<std::string, std::string> tags;  // sub-shader tags, e.g. "RenderType", "Queue"
    std::vector<std::string> keywords;        // the keywords the shader has variants for
    std::vector<ShaderProperty> properties;
    int renderQueue = 2000;
    int maximumLOD = 600;
    bool isSupported = true;

    int PassCount() const { return static_cast<int>(passes.size()); }
    // The pass index by name, or -1.
    int FindPass(std::string_view passName) const;
    // The first pass whose "LightMode" tag is `lightMode`, or -1.
    int FindPassByLightMode(std::string_view lightMode) const;
    // The default of a property, or null.
    const ShaderProperty* FindProperty(std::string_view propertyName) const;
    // The keywords defined for `pass` with `enabled` (a material's keywords; the global ones are added),
    // in the order of the pass's sets, then the shader's keywords.
    std::vector<std::string> VariantKeywords(int pass, const std::vector<std::string>& enabled) const;
    // A sub-shader tag value, or "" when absent.
    std::string GetTag(std::string_view tag) const;
    bool HasKeyword(std::string_view keyword) const;

    // The registry of shader assets; Find looks among the built-in shaders after the registered ones.
    static std::shared_ptr<Shader> Find(std::string_view name);
    static void Register(std::shared_ptr<Shader> shader);
    static void Unregister(std::string_view name);
    static std::vector<std::shared_ptr<Shader>> All();

    // A process-wide identifier for a property name (stable for the process).
    static int PropertyToID(std::string_view name);
    static std::string IDToProperty(int id);

    // Global shader state, read by draws whose material does not set the property itself.
    static void SetGlobalFloat(int id, float value);
    static void SetGlobalVector(int id, const Vector4& value);
    static void SetGlobalColor(int id, const Color& value);
    static void SetGlobalMatrix(int id, const Matrix4x4& value);
    static void SetGlobalTexture(int id, std::shared_ptr<Texture> value);
    static std::optional<float> GetGlobalFloat(int id);
    static std::optional<Vector4> GetGlobalVector(int id);
    static std::optional<Matrix4x4> GetGlobalMatrix(int id);
    static std::shared_ptr<Texture> GetGlobalTexture(int id);
    static void EnableKeyword(std::string_view keyword);
    static void DisableKeyword(std::string_view keyword);
    static bool IsKeywordEnabled(std::string_view keyword);
    static std::vector<std::string> EnabledGlobalKeywords();
    // Counts the changes of the global keywords.
    static uint64_t GlobalKeywordsRevision();
    static int GlobalMaximumLOD();
    static void SetGlobalMaximumLOD(int lod);

    std::shared_ptr<Object> CloneObject() const override;
};

}  // namespace engine
