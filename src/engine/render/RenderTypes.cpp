// Registration of the render layer's component types and their authored fields.
#include "engine/core/TypeRegistry.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Sprite.h"

namespace engine {

void RegisterRenderTypes() {
    TypeBuilder<Texture, Object>("Texture");
    TypeBuilder<Texture2D, Texture>("Texture2D");
    TypeBuilder<RenderTexture, Texture>("RenderTexture");
    TypeBuilder<Sprite, Object>("Sprite");
    TypeBuilder<Shader, Object>("Shader");
    TypeBuilder<Material, Object>("Material");
    TypeBuilder<Mesh, Object>("Mesh");
    TypeBuilder<MeshFilter, Component>("MeshFilter")
        .Property("sharedMesh", &MeshFilter::SharedMesh, &MeshFilter::SetSharedMesh);
    TypeBuilder<Renderer, Component>("Renderer")
        .Property("enabled", &Renderer::Enabled, &Renderer::SetEnabled)
        .Property("sharedMaterials", &Renderer::SharedMaterials, &Renderer::SetSharedMaterials)
        .Property("sortingLayerID", &Renderer::SortingLayerID, &Renderer::SetSortingLayerID)
        .Property("sortingOrder", &Renderer::SortingOrder, &Renderer::SetSortingOrder)
        .Property("lightmapIndex", &Renderer::LightmapIndex, &Renderer::SetLightmapIndex)
        .Property("lightmapScaleOffset", &Renderer::LightmapScaleOffset, &Renderer::SetLightmapScaleOffset)
        .Property("shadowCastingMode", &Renderer::ShadowCasting, &Renderer::SetShadowCasting)
        .Property("receiveShadows", &Renderer::ReceiveShadows, &Renderer::SetReceiveShadows);
    TypeBuilder<MeshRenderer, Renderer>("MeshRenderer");
    TypeBuilder<Camera, Behaviour>("Camera")
        .Field("fieldOfView", &Camera::fieldOfView)
        .Field("nearClipPlane", &Camera::nearClipPlane)
        .Field("farClipPlane", &Camera::farClipPlane)
        .Field("orthographic", &Camera::orthographic)
        .Field("orthographicSize", &Camera::orthographicSize)
        .Field("depth", &Camera::depth)
        .Field("cullingMask", &Camera::cullingMask)
        .Field("clearFlags", &Camera::clearFlags)
        .Field("backgroundColor", &Camera::backgroundColor)
        .Field("rect", &Camera::rect)
        .Field("allowHDR", &Camera::allowHDR)
        .Field("allowMSAA", &Camera::allowMSAA);
    TypeBuilder<Light, Behaviour>("Light")
        .Field("type", &Light::type)
        .Field("color", &Light::color)
        .Field("intensity", &Light::intensity)
        .Field("shadows", &Light::shadows)
        .Field("shadowStrength", &Light::shadowStrength)
        .Field("shadowBias", &Light::shadowBias)
        .Field("shadowResolution", &Light::shadowResolution)
        .Field("cullingMask", &Light::cullingMask);
}

}  // namespace engine
