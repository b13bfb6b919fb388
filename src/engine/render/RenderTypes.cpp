// Registration of the render layer's object types and their members (what files set and scripts see).
#include "engine/render/RenderTypes.h"

#include "engine/core/TypeRegistry.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Sprite.h"

namespace engine {

// Describes the render layer's classes to the type registry, each with its base class, script name
// and exposed members. Base types come ahead of the types derived from them. Members are bound
// either as plain fields, written directly, or as properties that go through a getter and setter
// where a write has to do more or the value needs converting.
void RegisterRenderTypes() {
    // The types from here to Mesh are registered by name and base only, with no members of their
    // own.
    TypeBuilder<Texture, Object>("Texture");
    TypeBuilder<Texture2D, Texture>("Texture2D");
    TypeBuilder<RenderTexture, Texture>("RenderTexture");
    TypeBuilder<Sprite, Object>("Sprite");
    TypeBuilder<Shader, Object>("Shader");
    TypeBuilder<Material, Object>("Material");
    TypeBuilder<Mesh, Object>("Mesh");
    // Bound through the accessors, so a mesh set from a file or script takes the same path as one
    // set from C++.
    TypeBuilder<MeshFilter, Component>("MeshFilter")
        .Property("sharedMesh", &MeshFilter::SharedMesh, &MeshFilter::SetSharedMesh);
    // Renderer derives from Component and keeps its own enabled flag, so `enabled` is registered
    // here. The setters matter: SetEnabled refreshes the renderer's activity, which a bare write
    // to the flag would not, and SetSharedMaterials resets the marks that tell which materials are
    // this renderer's own copies.
    TypeBuilder<Renderer, Component>("Renderer")
        .Property("enabled", &Renderer::Enabled, &Renderer::SetEnabled)
        .Property("sharedMaterials", &Renderer::SharedMaterials, &Renderer::SetSharedMaterials,
                  "The shared materials, one per sub-mesh (a fresh table on each read).")
        .Property("sortingLayerID", &Renderer::SortingLayerID, &Renderer::SetSortingLayerID, "Drawing order.")
        .Property("sortingOrder", &Renderer::SortingOrder, &Renderer::SetSortingOrder, "Drawing order.")
        .Property("lightmapIndex", &Renderer::LightmapIndex, &Renderer::SetLightmapIndex,
                  "-1 and `(1, 1, 0, 0)` without a lightmap.")
        .Property("lightmapScaleOffset", &Renderer::LightmapScaleOffset, &Renderer::SetLightmapScaleOffset,
                  "-1 and `(1, 1, 0, 0)` without a lightmap.")
        .Property("shadowCastingMode", &Renderer::ShadowCasting, &Renderer::SetShadowCasting)
        .Property("receiveShadows", &Renderer::ReceiveShadows, &Renderer::SetReceiveShadows);
    // Adds no members; what it exposes comes from the Renderer entry above, so a member common to
    // all renderers belongs there.
    TypeBuilder<MeshRenderer, Renderer>("MeshRenderer");
    // Apart from the mask, the members are public fields, so a write runs no camera code.
    // `cullingMask` is an unsigned 32-bit value that passes through a signed 64-bit integer:
    // writing -1 keeps the low 32 bits, all set, and reads back as 4294967295, not -1. Likewise
    // 4294967301, which is 2^32 + 5, is stored as 5.
    TypeBuilder<Camera, Behaviour>("Camera")
        .Field("fieldOfView", &Camera::fieldOfView, "The vertical field of view in degrees.")
        .Field("nearClipPlane", &Camera::nearClipPlane)
        .Field("farClipPlane", &Camera::farClipPlane)
        .Field("orthographic", &Camera::orthographic)
        .Field("orthographicSize", &Camera::orthographicSize, "Half the view's height in world units.")
        .Field("depth", &Camera::depth, "Cameras render in the order of their depth, lowest first.")
        .Property(
            "cullingMask", [](const Camera& c) { return static_cast<int64_t>(c.cullingMask); },
            [](Camera& c, int64_t mask) { c.cullingMask = static_cast<uint32_t>(mask); },
            "The layer bits; any integer whose low 32 bits are the mask is taken (-1 is every layer).")
        .Field("clearFlags", &Camera::clearFlags, "`rect` is the normalised viewport.")
        .Field("backgroundColor", &Camera::backgroundColor, "`rect` is the normalised viewport.")
        .Field("rect", &Camera::rect, "`rect` is the normalised viewport.")
        .Field("allowHDR", &Camera::allowHDR)
        .Field("allowMSAA", &Camera::allowMSAA);
    // Each Check follows the enum field it limits and is given the last enumerator, so a value
    // added after Spot or Soft needs its Check changed as well. `cullingMask` converts in the same
    // way as the camera's: the getter widens without a sign, so a mask with only the top bit set
    // reads as 2147483648 and not as a negative number.
    TypeBuilder<Light, Behaviour>("Light")
        .Field("type", &Light::type,
               "`LightType.Directional` 0, `Point` 1, `Spot` 2 (directional lights light).")
        .Check(EnumRange(LightType::Spot, "LightType"))
        .Field("color", &Light::color, "Shaders get the colour times the intensity.")
        .Field("intensity", &Light::intensity, "The brightest enabled directional light lights the frame.")
        .Field("shadows", &Light::shadows, "`LightShadows.None` 0, `Hard` 1, `Soft` 2.")
        .Check(EnumRange(LightShadows::Soft, "LightShadows"))
        .Field("shadowStrength", &Light::shadowStrength,
               "How dark the shadows are, 0 to 1 (clamped when drawn).")
        .Field("shadowBias", &Light::shadowBias,
               "Depth subtracted before the comparison, in shadow-map depth units (0 to 1 over its range).")
        .Field("shadowResolution", &Light::shadowResolution,
               "The shadow map's side in pixels (16 to 8192 when drawn).")
        .Property(
            "cullingMask", [](const Light& l) { return static_cast<int64_t>(l.cullingMask); },
            [](Light& l, int64_t mask) { l.cullingMask = static_cast<uint32_t>(mask); },
            "The layers that cast shadows; any integer whose low 32 bits are the mask is taken (-1 is every "
            "layer).");
}

}  // namespace engine
