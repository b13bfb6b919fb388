// Shared pieces of the asset tests: a component type with one field of each kind, and small records.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/assets/AssetData.h"
#include "engine/core/Behaviour.h"
#include "engine/core/SceneObject.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/Material.h"
#include "engine/render/Texture2D.h"

namespace engine::testing {

// A behaviour with authored fields of every kind, counting its Awake calls.
class Gadget : public Behaviour {
public:
    int count = 0;
    float speed = 0.0f;
    bool armed = false;
    std::string label;
    Vector3 axis{0.0f};
    Color tint;
    Rect area;
    Quaternion turn{1, 0, 0, 0};
    std::shared_ptr<Material> material;
    std::shared_ptr<Transform> target;
    std::shared_ptr<Gadget> partner;
    std::shared_ptr<SceneObject> spawn;
    std::vector<std::shared_ptr<Material>> materials;
    std::vector<float> weights;
    int awakeCalls = 0;
    // Starts at -1 so that a gadget whose Awake has not run differs from one that woke with the
    // default count of 0.
    int countAtAwake = -1;

    void Awake() override {
        ++awakeCalls;
        countAtAwake = count;
    }
};

// Ties each authored member to the name it is looked up by. awakeCalls and countAtAwake stay
// unregistered: they record what happened to one instance and are not authored data.
inline void RegisterGadget() {
    TypeBuilder<Gadget, Behaviour>("Gadget")
        .Field("count", &Gadget::count)
        .Field("speed", &Gadget::speed)
        .Field("armed", &Gadget::armed)
        .Field("label", &Gadget::label)
        .Field("axis", &Gadget::axis)
        .Field("tint", &Gadget::tint)
        .Field("area", &Gadget::area)
        .Field("turn", &Gadget::turn)
        .Field("material", &Gadget::material)
        .Field("target", &Gadget::target)
        .Field("partner", &Gadget::partner)
        .Field("spawn", &Gadget::spawn)
        .Field("materials", &Gadget::materials)
        .Field("weights", &Gadget::weights);
}

// Fills a w by h texture with one colour and returns it as PNG bytes, so the result is an encoded
// image and not raw pixels.
inline std::string SmallPng(const Color& c, int w = 2, int h = 2) {
    Texture2D t(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            t.SetPixel(x, y, c);
        }
    }
    return t.EncodeToPNG();
}

inline AssetData Text(std::string bytes) {
    return AssetData{AssetKind::Text, TextData{std::move(bytes)}};
}

inline AssetData Picture(const Color& c) {
    TextureData t;
    t.encoded = SmallPng(c);
    t.filterMode = 0;
    t.wrapMode = 1;
    return AssetData{AssetKind::Texture, t};
}

// Builds a record with "_Color" as its first property. Without a texture argument that is the only
// property; with a non-null reference "_MainTex" follows as the second.
inline AssetData MaterialRecord(std::string shader, AssetRef texture = {}) {
    MaterialData m;
    m.shaderName = std::move(shader);
    m.renderQueue = 3000;
    m.keywords = {"_FADE"};
    MaterialProperty color;
    color.name = "_Color";
    color.kind = MaterialPropertyKind::Color;
    color.vector = {1, 0.5f, 0, 1};
    m.properties.push_back(color);
    if (!texture.IsNull()) {
        MaterialProperty tex;
        tex.name = "_MainTex";
        tex.kind = MaterialPropertyKind::Texture;
        // The reference is moved from here, so the null check has to come before this line and
        // nothing may read the parameter after it.
        tex.texture = std::move(texture);
        m.properties.push_back(tex);
    }
    return AssetData{AssetKind::Material, m};
}

}  // namespace engine::testing
