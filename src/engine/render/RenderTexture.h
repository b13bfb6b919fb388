// A render texture: a colour (and depth) target a camera or a blit draws into, and the temporary pool
// that effects borrow targets from within a frame.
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
};

}  // namespace engine
