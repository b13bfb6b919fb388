// Render textures and their temporary pool.
#include "engine/render/RenderTexture.h"

#include <algorithm>

#include "engine/core/Statics.h"

namespace engine {
namespace {

// Lends out temporary targets and keeps them for reuse. GetTemporary scans the pool for a free
// exact match and otherwise adds a new one; ReleaseTemporary only marks it free, so the pool grows
// until the statics are reset.
std::vector<std::shared_ptr<RenderTexture>>& Pool() {
    static std::vector<std::shared_ptr<RenderTexture>> pool;
    return pool;
}

StaticReset g_reset{[] { Pool().clear(); }};

}  // namespace

RenderTexture::RenderTexture(int width, int height, int depthBits, RenderTextureFormat format,
                             std::string name)
    : Texture(std::move(name)), _depthBits(depthBits), _format(format) {
    // Raises zero or negative sizes to 1.
    _width = std::max(1, width);
    _height = std::max(1, height);
}

std::shared_ptr<RenderTexture> RenderTexture::GetTemporary(int width, int height, int depthBits,
                                                           RenderTextureFormat format) {
    for (auto& rt : Pool()) {
        // The request is clamped as in the constructor: asking for 0 by 64 creates 1 by 64, and
        // the same request finds it again.
        if (!rt->_inUse && rt->Width() == std::max(1, width) && rt->Height() == std::max(1, height) &&
            rt->_depthBits == depthBits && rt->_format == format) {
            rt->_inUse = true;
            return rt;
        }
    }
    auto rt = std::make_shared<RenderTexture>(width, height, depthBits, format, "TempBuffer");
    rt->_temporary = true;
    rt->_inUse = true;
    Pool().push_back(rt);
    return rt;
}

void RenderTexture::ReleaseTemporary(const std::shared_ptr<RenderTexture>& texture) {
    // Textures made directly through the constructor aren't pooled and are ignored.
    if (texture && texture->_temporary) {
        texture->_inUse = false;
    }
}

int RenderTexture::TemporariesInUse() {
    return static_cast<int>(
        std::count_if(Pool().begin(), Pool().end(), [](const auto& rt) { return rt->_inUse; }));
}

}  // namespace engine
