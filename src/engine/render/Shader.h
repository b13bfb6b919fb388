// Shaders as the engine knows them: named assets that describe their passes, tags and keywords. They
// carry no code; the headless device records which shader, pass and keywords each draw uses. Shaders are
// found by name among the registered shader assets (the asset layer registers those of loaded bundles).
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

struct ShaderPass {
    std::string name;
    std::map<std::string, std::string> tags;  // e.g. "LightMode"
};

class Shader final : public Object {
public:
    explicit Shader(std::string name) : Object(std::move(name)) {}

    // The description.
    std::vector<ShaderPass> passes;
    std::map<std::string, std::string> tags;  // sub-shader tags, e.g. "RenderType", "Queue"
    std::vector<std::string> keywords;        // the keywords the shader has variants for
    int renderQueue = 2000;
    int maximumLOD = 600;
    bool isSupported = true;

    int PassCount() const { return static_cast<int>(passes.size()); }
    // The pass index by name, or -1.
    int FindPass(std::string_view passName) const;
    // A sub-shader tag value, or "" when absent.
    std::string GetTag(std::string_view tag) const;
    bool HasKeyword(std::string_view keyword) const;

    // The registry of shader assets.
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
    static int GlobalMaximumLOD();
    static void SetGlobalMaximumLOD(int lod);

    std::shared_ptr<Object> CloneObject() const override;
};

}  // namespace engine
