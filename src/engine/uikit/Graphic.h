// A graphic: the base of everything a canvas draws (images, texts, invisible hit areas). It has a colour,
// a material, a ray-cast switch and a mesh that it builds on demand: changing what the mesh depends on
// marks the vertices dirty, and the canvas update rebuilds them once (the graphic fills a vertex helper,
// the mesh effects on its object change it, the result goes into the mesh).
//
// Ownership: a component of its object; the canvas it belongs to is found through the hierarchy (never
// stored). The mesh belongs to the graphic.
#pragma once

#include <memory>

#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"

namespace engine {

class Camera;
class Canvas;
class Material;
class Mesh;
class RectTransform;
class Texture;
class VertexHelper;

class Graphic : public Behaviour {
public:
    Graphic();
    ~Graphic() override;

    const Color& GetColor() const { return _color; }
    virtual void SetColor(const Color& color);
    bool RaycastTarget() const { return _raycastTarget; }
    void SetRaycastTarget(bool target) { _raycastTarget = target; }
    // The authored material, or null for the toolkit's default material.
    const std::shared_ptr<Material>& GetMaterial() const { return _material; }
    void SetMaterial(std::shared_ptr<Material> material);
    // The material the graphic draws with.
    std::shared_ptr<Material> MaterialForRendering() const;
    // The texture the mesh's first texture coordinates refer to (white unless a subclass has one).
    virtual std::shared_ptr<Texture> MainTexture() const;
    // An extra alpha of this graphic alone (a toggle's check mark fades through it).
    float RenderAlpha() const { return _renderAlpha; }
    void SetRenderAlpha(float alpha) { _renderAlpha = alpha; }

    RectTransform* GetRectTransform() const;
    // The nearest enabled canvas at or above this graphic's object, or null.
    Canvas* GetCanvas() const;
    // The drawing position among everything under the root canvas; -1 when not drawn.
    int Depth() const;

    virtual void SetAllDirty();
    virtual void SetVerticesDirty();
    virtual void SetMaterialDirty();
    virtual void SetLayoutDirty();
    bool IsVerticesDirty() const { return _verticesDirty; }
    bool IsMaterialDirty() const { return _materialDirty; }
    // Brings the mesh up to date (what the canvas update does for every dirty graphic).
    void Rebuild();
    // The mesh as last built.
    const Mesh& GetMesh() const { return *_mesh; }

    // True when the point hits this graphic as far as the filters at and above it are concerned
    // (clipping masks, canvas groups); the rectangle test is the ray caster's.
    virtual bool Raycast(const Vector2& screenPoint, const Camera* eventCamera) const;
    virtual void OnRectTransformDimensionsChange();

    void OnComponentEnable() override;
    void OnComponentDisable() override;
    void OnComponentDestroyed() override;

    // Rebuilds every graphic marked dirty (the canvas update).
    static void RebuildDirtyGraphics();
    static std::shared_ptr<Texture> WhiteTexture();
    static std::shared_ptr<Material> DefaultMaterial();

protected:
    // Fills the mesh; the default is the rectangle in the graphic's colour.
    virtual void OnPopulateMesh(VertexHelper& vh);
    virtual void UpdateGeometry();
    virtual void UpdateMaterial() {}
    // Called after the mesh was rebuilt.
    virtual void OnMeshRebuilt() {}
    // Queues the graphic for the canvas update.
    void QueueRebuild();

    Color _color = Color::White();
    bool _raycastTarget = true;
    std::shared_ptr<Material> _material;

private:
    void Unqueue();

    std::unique_ptr<Mesh> _mesh;
    float _renderAlpha = 1.0f;
    bool _verticesDirty = true;
    bool _materialDirty = true;
    bool _queued = false;
};

}  // namespace engine
