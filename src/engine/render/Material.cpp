// Materials.
#include "engine/render/Material.h"

namespace engine {

// Stores values by integer identifier in a variant, so a property has one type at a time and the
// last setter decides it. The getters give a neutral default both for an unset property and for
// one of another type. Copies own their values and keywords but share the shader and textures.
Material::Material(std::shared_ptr<Shader> shader, std::string name)
    : Object(std::move(name)), _shader(std::move(shader)) {}

// The keyword revision isn't copied and starts again at 0, so revisions compare only within one
// material.
Material::Material(const Material& other)
    : Object(other.Name()),
      _shader(other._shader),
      _renderQueue(other._renderQueue),
      _properties(other._properties),
      _keywords(other._keywords) {}

int Material::RenderQueue() const {
    // Zero is a valid override; only negative values defer to the shader, or to 2000 without one.
    if (_renderQueue >= 0) {
        return _renderQueue;
    }
    return _shader ? _shader->renderQueue : 2000;
}

float Material::GetFloat(int id) const {
    auto it = _properties.find(id);
    if (it == _properties.end()) {
        return 0.0f;
    }
    if (auto* f = std::get_if<float>(&it->second)) {
        return *f;
    }
    return 0.0f;
}

Vector4 Material::GetVector(int id) const {
    auto it = _properties.find(id);
    if (it == _properties.end()) {
        return Vector4(0.0f);
    }
    if (auto* v = std::get_if<Vector4>(&it->second)) {
        return *v;
    }
    return Vector4(0.0f);
}

Matrix4x4 Material::GetMatrix(int id) const {
    auto it = _properties.find(id);
    if (it != _properties.end()) {
        if (auto* m = std::get_if<Matrix4x4>(&it->second)) {
            return *m;
        }
    }
    return Matrix4x4(1.0f);
}

std::shared_ptr<Texture> Material::GetTexture(int id) const {
    auto it = _properties.find(id);
    if (it != _properties.end()) {
        if (auto* t = std::get_if<std::shared_ptr<Texture>>(&it->second)) {
            return *t;
        }
    }
    return nullptr;
}

void Material::DisableKeyword(std::string_view keyword) {
    _keywords.erase(std::string(keyword));
    // The count rises even when the keyword wasn't enabled.
    ++_keywordsRevision;
}

void Material::CopyPropertiesFromMaterial(const Material& other) {
    // This replaces rather than merges, so properties set only on this material are lost. The
    // render queue stays.
    _properties = other._properties;
    _keywords = other._keywords;
    ++_keywordsRevision;
}

std::shared_ptr<Object> Material::CloneObject() const {
    return std::make_shared<Material>(*this);
}

}  // namespace engine
