// The OpenGL ES 3.0 render device. It draws the render layer's calls in a GL context: meshes from
// vertex and index buffers, materials as uniforms by property identifier (the draw's own values, then
// the material's, the global state's and the shader's defaults), textures and render textures with
// their filtering, wrapping and mip levels, the pass's render states, instanced draws, blits and
// read-back. The screen is a picture of the screen's size kept by the device; with a window it is
// shown in the window at the end of each frame.
//
//   std::string why;
//   auto device = engine::GlesDevice::CreateHeadless(&why);   // null with the reason without EGL
//   engine::RenderDevice::SetCurrent(device);
//
// Ownership: the device owns its context and every GL object it made; it is used on the thread that
// created it.
#pragma once

#include <memory>
#include <string>

#include "engine/render/RenderDevice.h"

namespace engine {

class GlContext;

class GlesDevice final : public RenderDevice {
public:
    // A device in a new surfaceless EGL context.
    static std::shared_ptr<GlesDevice> CreateHeadless(std::string* error = nullptr);
    // A device in `context` (a window's); null with the reason when the context is not OpenGL ES 3.
    static std::shared_ptr<GlesDevice> Create(std::unique_ptr<GlContext> context,
                                              std::string* error = nullptr);
    ~GlesDevice() override;
    GlesDevice(const GlesDevice&) = delete;
    GlesDevice& operator=(const GlesDevice&) = delete;

    std::string Description() const override;
    bool DrawsPixels() const override { return true; }

    // Waits until the GL has drawn everything asked of it (for measurements).
    void Finish();
    // Draw calls handed to the GL since the frame began.
    int DrawCallsThisFrame() const;
    // The shader programs built so far, failed variants included.
    std::size_t ProgramCount() const;

    struct Impl;

protected:
    void OnBeginFrame() override;
    void OnEndFrame() override;
    void OnSetRenderTarget(RenderTexture* target) override;
    void OnSetView(const ViewState& view) override;
    void OnClear(bool color, bool depth, const Color& value) override;
    void OnDraw(const DrawCall& call) override;
    void OnBlit(Texture* source, RenderTexture* destination, Material* material, int pass) override;
    std::shared_ptr<Texture2D> OnReadPixels(RenderTexture* source) override;

private:
    explicit GlesDevice(std::unique_ptr<Impl> impl);

    std::unique_ptr<Impl> _impl;
};

}  // namespace engine
