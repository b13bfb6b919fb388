// A light. Directional lights light the standard shader: the brightest enabled one sets the global
// _LightDirection (towards the light) and _LightColor (colour times intensity) before the cameras
// render; with shadows it first draws the shadow casters' depth, seen along its direction, into a square
// depth map of `shadowResolution` pixels, and sets _ShadowMap, _WorldToShadow, _ShadowParams and the
// global keyword SHADOWS_ON for the frame.
//
// The shadow map covers the shadow casters that its culling mask takes in (fitted around them each
// frame) and reaches back to every shadow receiver behind them. A renderer casts with its material's
// "ShadowCaster" pass, or with the built-in depth shader when its material has none.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/LayerMask.h"
#include "engine/core/Math.h"

namespace engine {

class RenderDevice;
class RenderTexture;

enum class LightType { Directional, Point, Spot };
enum class LightShadows { None, Hard, Soft };

class Light final : public Behaviour {
public:
    Light();
    ~Light() override;

    LightType type = LightType::Directional;
    Color color = Color::White();
    float intensity = 1.0f;
    LightShadows shadows = LightShadows::None;
    float shadowStrength = 1.0f;
    // Depth subtracted before the comparison, in shadow-map depth units (0 to 1 over its depth range).
    float shadowBias = 0.002f;
    int shadowResolution = 1024;
    uint32_t cullingMask = LayerMask::Everything;

    // The shadow map of the last frame, or null.
    const std::shared_ptr<RenderTexture>& ShadowMap() const { return _shadowMap; }

    // The directional light that lights this frame: the brightest enabled one, or null.
    static Light* MainDirectional();
    // Sets the light globals and draws the main light's shadow map (the camera phase calls it first).
    static void PrepareFrame(RenderDevice& device);

    void OnComponentEnable() override;
    void OnComponentDisable() override;

private:
    void DrawShadowMap(RenderDevice& device);

    std::shared_ptr<RenderTexture> _shadowMap;
    bool _listed = false;
};

}  // namespace engine
