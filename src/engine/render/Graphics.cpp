// Immediate drawing: recorded by the headless device.
#include "engine/render/Graphics.h"

#include "engine/core/Statics.h"
#include "engine/render/Camera.h"
#include "engine/render/FrameLog.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"

namespace engine {
namespace {

std::shared_ptr<RenderTexture>& Active() {
    static std::shared_ptr<RenderTexture> active;
    return active;
}

StaticReset g_reset{[] { Active().reset(); }};

}  // namespace

void Graphics::SetRenderTarget(const std::shared_ptr<RenderTexture>& target) {
    Active() = target;
    FrameLogEntry e;
    e.kind = FrameLogEntry::Kind::SetTarget;
    e.camera = Camera::Current();
    e.target = target.get();
    FrameLog::Record(std::move(e));
}

RenderTexture* Graphics::ActiveRenderTarget() {
    return Active().get();
}

void Graphics::Blit(const std::shared_ptr<Texture>& source, const std::shared_ptr<RenderTexture>& destination,
                    const std::shared_ptr<Material>& material, int pass) {
    Active() = destination;
    if (material) {
        material->SetTexture("_MainTex", source);
    }
    FrameLogEntry e;
    e.kind = FrameLogEntry::Kind::Blit;
    e.camera = Camera::Current();
    e.target = destination.get();
    e.source = source.get();
    e.material = material;
    e.shader = material && material->GetShader() ? material->GetShader()->Name() : std::string{};
    e.pass = pass;
    FrameLog::Record(std::move(e));
}

}  // namespace engine
