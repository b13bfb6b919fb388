// A renderer: the component that draws its object with materials, in a drawing order (sorting layer,
// order in layer). Renderers that are enabled on active objects are listed for the cameras to cull.
//
// `Material()` gives the renderer its own copy of its first shared material on first use, as scripts and
// effects expect when they change one object's look without touching the shared asset.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/render/Material.h"

namespace engine {

enum class ShadowCastingMode { Off, On, TwoSided, ShadowsOnly };

class Mesh;

class Renderer : public Component {
public:
    Renderer();
    ~Renderer() override;

    bool Enabled() const { return _enabled; }
    void SetEnabled(bool enabled);
    bool IsComponentEnabled() const override { return _enabled; }

    const std::vector<std::shared_ptr<Material>>& SharedMaterials() const { return _sharedMaterials; }
    void SetSharedMaterials(std::vector<std::shared_ptr<Material>> materials);
    std::shared_ptr<Material> SharedMaterial() const {
        return _sharedMaterials.empty() ? nullptr : _sharedMaterials[0];
    }
    void SetSharedMaterial(std::shared_ptr<Material> material);
    // This renderer's own instance of its first material (made on first use).
    std::shared_ptr<Material> GetMaterial();
    void SetMaterial(std::shared_ptr<Material> material) { SetSharedMaterial(std::move(material)); }
    // Instances of every material (made on first use).
    std::vector<std::shared_ptr<Material>> GetMaterials();

    int SortingLayerID() const { return _sortingLayerID; }
    void SetSortingLayerID(int id) { _sortingLayerID = id; }
    int SortingOrder() const { return _sortingOrder; }
    void SetSortingOrder(int order) { _sortingOrder = order; }

    int LightmapIndex() const { return _lightmapIndex; }
    void SetLightmapIndex(int index) { _lightmapIndex = index; }
    const Vector4& LightmapScaleOffset() const { return _lightmapScaleOffset; }
    void SetLightmapScaleOffset(const Vector4& so) { _lightmapScaleOffset = so; }
    ShadowCastingMode ShadowCasting() const { return _shadowCasting; }
    void SetShadowCasting(ShadowCastingMode mode) { _shadowCasting = mode; }
    bool ReceiveShadows() const { return _receiveShadows; }
    void SetReceiveShadows(bool receive) { _receiveShadows = receive; }

    // The world-space box of what this renderer draws.
    virtual Bounds WorldBounds() const;
    // The mesh this renderer draws (sub-mesh i with material i), or null.
    virtual std::shared_ptr<Mesh> DrawnMesh() const { return nullptr; }
    // Where its mesh is placed.
    virtual Matrix4x4 DrawMatrix() const;
    // Set by culling: whether some camera saw this renderer in its last frame.
    bool IsVisible() const { return _visible; }
    void SetVisibleInternal(bool visible) { _visible = visible; }

    // Enabled renderers on active objects, in the order they became so.
    static const std::vector<Renderer*>& ActiveRenderers();

    void OnComponentEnable() override;
    void OnComponentDisable() override;

private:
    bool _enabled = true;
    bool _visible = false;
    std::vector<std::shared_ptr<Material>> _sharedMaterials;
    std::vector<bool> _instanced;
    int _sortingLayerID = 0;
    int _sortingOrder = 0;
    int _lightmapIndex = -1;
    Vector4 _lightmapScaleOffset{1, 1, 0, 0};
    ShadowCastingMode _shadowCasting = ShadowCastingMode::On;
    bool _receiveShadows = true;
    bool _listed = false;
};

}  // namespace engine
