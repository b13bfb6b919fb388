// A material: a shader with property values (by identifier), enabled keywords and a render queue.
// Instantiate (or the copy constructor) makes an independent copy, as renderers do for their own
// material instance.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"

namespace engine {

class Material final : public Object {
public:
    using PropertyValue = std::variant<float, Vector4, Matrix4x4, std::shared_ptr<Texture>>;

    explicit Material(std::shared_ptr<Shader> shader, std::string name = {});
    Material(const Material& other);

    const std::shared_ptr<Shader>& GetShader() const { return _shader; }
    // Changing the shader keeps the property values and keywords.
    void SetShader(std::shared_ptr<Shader> shader) { _shader = std::move(shader); }

    // −1 means the shader's own queue.
    int RenderQueue() const;
    void SetRenderQueue(int queue) { _renderQueue = queue; }
    int RawRenderQueue() const { return _renderQueue; }

    void SetFloat(int id, float value) { _properties[id] = value; }
    void SetFloat(std::string_view name, float value) { SetFloat(Shader::PropertyToID(name), value); }
    void SetInt(int id, int value) { SetFloat(id, static_cast<float>(value)); }
    void SetVector(int id, const Vector4& value) { _properties[id] = value; }
    void SetVector(std::string_view name, const Vector4& value) {
        SetVector(Shader::PropertyToID(name), value);
    }
    void SetColor(int id, const Color& value) { _properties[id] = value.ToVector4(); }
    void SetColor(std::string_view name, const Color& value) { SetColor(Shader::PropertyToID(name), value); }
    void SetMatrix(int id, const Matrix4x4& value) { _properties[id] = value; }
    void SetTexture(int id, std::shared_ptr<Texture> value) { _properties[id] = std::move(value); }
    void SetTexture(std::string_view name, std::shared_ptr<Texture> value) {
        SetTexture(Shader::PropertyToID(name), std::move(value));
    }

    bool HasProperty(int id) const { return _properties.count(id) != 0; }
    bool HasProperty(std::string_view name) const { return HasProperty(Shader::PropertyToID(name)); }
    // Unset properties read as 0, (0,0,0,0), identity, null.
    float GetFloat(int id) const;
    float GetFloat(std::string_view name) const { return GetFloat(Shader::PropertyToID(name)); }
    int GetInt(int id) const { return static_cast<int>(GetFloat(id)); }
    Vector4 GetVector(int id) const;
    Color GetColor(int id) const { return Color::FromVector4(GetVector(id)); }
    Color GetColor(std::string_view name) const { return GetColor(Shader::PropertyToID(name)); }
    Matrix4x4 GetMatrix(int id) const;
    std::shared_ptr<Texture> GetTexture(int id) const;
    std::shared_ptr<Texture> GetTexture(std::string_view name) const {
        return GetTexture(Shader::PropertyToID(name));
    }
    const std::unordered_map<int, PropertyValue>& Properties() const { return _properties; }

    void EnableKeyword(std::string_view keyword) {
        _keywords.emplace(keyword);
        ++_keywordsRevision;
    }
    void DisableKeyword(std::string_view keyword);
    bool IsKeywordEnabled(std::string_view keyword) const {
        return _keywords.count(std::string(keyword)) != 0;
    }
    std::vector<std::string> ShaderKeywords() const { return {_keywords.begin(), _keywords.end()}; }
    void SetShaderKeywords(const std::vector<std::string>& keywords) {
        _keywords = {keywords.begin(), keywords.end()};
        ++_keywordsRevision;
    }
    // Counts the changes of the enabled keywords (a device keeps the variant it chose until it changes).
    uint64_t KeywordsRevision() const { return _keywordsRevision; }

    // The main colour and texture ("_Color", "_MainTex").
    Color GetMainColor() const { return GetColor("_Color"); }
    void SetMainColor(const Color& c) { SetColor("_Color", c); }
    std::shared_ptr<Texture> MainTexture() const { return GetTexture("_MainTex"); }
    void SetMainTexture(std::shared_ptr<Texture> t) { SetTexture("_MainTex", std::move(t)); }

    // Copies the property values and keywords of another material (the shader stays).
    void CopyPropertiesFromMaterial(const Material& other);

    std::shared_ptr<Object> CloneObject() const override;

private:
    std::shared_ptr<Shader> _shader;
    int _renderQueue = -1;
    std::unordered_map<int, PropertyValue> _properties;
    std::set<std::string> _keywords;
    uint64_t _keywordsRevision = 0;
};

}  // namespace engine
