// A render texture: a colour (and depth) target a camera or a blit draws into, and the temporary pool
// that effects borrow targets from within a frame. ARGB32 is 8 bits per channel, ARGBHalf 16-bit floats,
// RFloat one 32-bit float, RGB565 16 bits per pixel; a Depth texture has depth only (a shadow map, read
// by comparison). Default is ARGB32.
#pragma once

#include <memory>
#include <vector>

#include "engine/render/Texture.h"

namespace engine {

enum class RenderTextureFormat { ARGB32, ARGBHalf, Depth, RFloat, RGB565, Default };

class RenderTexture final : public Texture {
public:
    RenderTexture(int width, int height, int depthBits = 0,
                  RenderTextureFormat format = RenderTextureFormat::ARGB32, std::string name = {});

    int DepthBits() const { return _depthBits; }
    RenderTextureFormat Format() const { return _format; }
    int AntiAliasing() const { return _antiAliasing; }
    void SetAntiAliasing(int samples) { _antiAliasing = samples < 1 ? 1 : samples; }
    bool IsTemporary() const { return _temporary; }
    // Colours written are encoded for the eye, and decoded when sampled (8-bit formats only).
    bool IsSRGB() const { return _sRGB; }
    void SetSRGB(bool sRGB) { _sRGB = sRGB; }
    // The device fills the smaller levels after each draw into it is sampled.
    bool UseMipMap() const { return _useMipMap; }
    void SetUseMipMap(bool use) { _useMipMap = use; }

    // A target of this size and format from the pool (a new one when none is free).
    static std::shared_ptr<RenderTexture> GetTemporary(
        int width, int height, int depthBits = 0, RenderTextureFormat format = RenderTextureFormat::ARGB32);
    // Returns a temporary target to the pool; releasing one twice does nothing.
    static void ReleaseTemporary(const std::shared_ptr<RenderTexture>& texture);
    // Temporary targets handed out and not released yet.
    static int TemporariesInUse();

private:
    int _depthBits;
    RenderTextureFormat _format;
    int _antiAliasing = 1;
    bool _temporary = false;
    bool _inUse = false;
    bool _sRGB = false;
    bool _useMipMap = false;
};

}  // namespace engine
