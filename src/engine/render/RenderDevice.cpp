// The render device's calls: each is logged (while logging is on) and handed to the implementation.
#include "engine/render/RenderDevice.h"

#include "engine/core/Statics.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/RecordingDevice.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"

namespace engine {
namespace {

// Holds the process's current device and turns public calls into protected On... hooks that a
// concrete device overrides. Target changes, clears, draws and blits are first written to the
// frame log while logging is on, then forwarded; SetView and ReadPixels are forwarded without an
// entry. SetRenderTarget and Blit both set `_active`, which later Clear and Draw entries report as
// their target. A frame runs from BeginFrame, which empties the log, to EndFrame, which lets go of
// the target.
std::shared_ptr<RenderDevice>& Installed() {
    static std::shared_ptr<RenderDevice> device;
    return device;
}

StaticReset g_reset{[] { Installed() = std::make_shared<RecordingDevice>(); }};

// Gives an empty name when there is no material or the material has no shader, so a plain blit can
// be logged too.
std::string ShaderNameOf(const Material* material) {
    return material && material->GetShader() ? material->GetShader()->Name() : std::string{};
}

}  // namespace

RenderDevice::~RenderDevice() = default;

RenderDevice& RenderDevice::Current() {
    // A reference to the stored pointer, so the device made below stays installed for later calls.
    auto& d = Installed();
    if (!d) {
        d = std::make_shared<RecordingDevice>();
    }
    return *d;
}

void RenderDevice::SetCurrent(std::shared_ptr<RenderDevice> device) {
    Installed() = device ? std::move(device) : std::make_shared<RecordingDevice>();
}

void RenderDevice::BeginFrame() {
    // Emptied here and not in EndFrame, so a finished frame's log can be read until the next one
    // begins.
    _log.Clear();
    OnBeginFrame();
}

void RenderDevice::EndFrame() {
    OnEndFrame();
    // Released after the hook, so OnEndFrame can still ask for the active target.
    _active.reset();
}

void RenderDevice::SetRenderTarget(const std::shared_ptr<RenderTexture>& target) {
    _active = target;
    if (_logging) {
        FrameLogEntry e;
        e.kind = FrameLogEntry::Kind::SetTarget;
        e.camera = Camera::Current();
        e.target = target.get();
        _log.Record(std::move(e));
    }
    OnSetRenderTarget(target.get());
}

void RenderDevice::SetView(const ViewState& view) {
    OnSetView(view);
}

void RenderDevice::Clear(bool color, bool depth, const Color& value) {
    if (_logging) {
        FrameLogEntry e;
        e.kind = FrameLogEntry::Kind::Clear;
        e.camera = Camera::Current();
        e.target = _active.get();
        e.clearColor = color;
        e.clearDepth = depth;
        e.color = value;
        _log.Record(std::move(e));
    }
    OnClear(color, depth, value);
}

void RenderDevice::Draw(const DrawCall& call) {
    if (_logging) {
        FrameLogEntry e;
        e.kind = FrameLogEntry::Kind::Draw;
        e.camera = call.camera;
        e.target = _active.get();
        e.renderer = call.renderer;
        e.mesh = call.mesh;
        e.subMesh = call.subMesh;
        // A null `instances` counts as one draw; a non-null one with `instanceCount` 0 is logged
        // as 0 and then stopped by the check below.
        e.instances = call.instances != nullptr ? call.instanceCount : 1;
        e.material = call.material;
        e.shader = ShaderNameOf(call.material.get());
        e.pass = call.pass;
        _log.Record(std::move(e));
    }
    // Checked after logging, so a draw without a mesh or material still appears in the log but
    // doesn't reach the device.
    if (call.mesh != nullptr && call.material && (call.instances == nullptr || call.instanceCount > 0)) {
        OnDraw(call);
    }
}

void RenderDevice::Blit(const std::shared_ptr<Texture>& source,
                        const std::shared_ptr<RenderTexture>& destination,
                        const std::shared_ptr<Material>& material, int pass) {
    // Set before OnBlit, so the hook already sees the destination as the active target; null means
    // the screen.
    _active = destination;
    if (_logging) {
        FrameLogEntry e;
        e.kind = FrameLogEntry::Kind::Blit;
        e.camera = Camera::Current();
        e.target = destination.get();
        e.source = source.get();
        e.material = material;
        e.shader = ShaderNameOf(material.get());
        e.pass = pass;
        _log.Record(std::move(e));
    }
    OnBlit(source.get(), destination.get(), material.get(), pass);
}

std::shared_ptr<Texture2D> RenderDevice::ReadPixels(RenderTexture* source) {
    return OnReadPixels(source);
}

}  // namespace engine
