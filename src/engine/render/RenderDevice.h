// The render device: what executes the render layer's calls. Cameras, immediate drawing and the canvas
// drawing speak to it through this interface only: they choose a target, set the view, clear, draw
// meshes with materials, blit and read pictures back. Each device may keep a frame log of these calls;
// the recording device draws nothing and always keeps one, a GPU device draws and keeps one when asked.
//
// One device is current for the process (`Current`); without one set, a recording device is. Resetting
// the statics puts a new recording device in place.
//
// Ownership: whoever sets a device shares it with the registry; the device holds the active render
// target while it is active. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/FrameLog.h"
#include "engine/render/Material.h"

namespace engine {

class Camera;
class Mesh;
class Renderer;
class RenderTexture;
class Texture;
class Texture2D;

// The view of the draws that follow: a camera's, or the canvases' pixel space.
struct ViewState {
    Matrix4x4 worldToCamera{1.0f};
    Matrix4x4 projection{1.0f};
    Vector3 position{0.0f};
    // The pixel rectangle of the target drawn into.
    Rect viewport;
};

// One mesh draw: a sub-mesh with a material, once at `objectToWorld` or once per instance matrix.
struct DrawCall {
    // Who asked, for the log: the rendering camera and the renderer (null for immediate and canvas draws).
    Camera* camera = nullptr;
    Renderer* renderer = nullptr;
    const Mesh* mesh = nullptr;
    int subMesh = 0;
    std::shared_ptr<Material> material;
    // The pass; −1 draws every pass that an ordinary camera draws (all but shadow casters).
    int pass = -1;
    Matrix4x4 objectToWorld{1.0f};
    // Instanced: `instanceCount` matrices at `instances` (objectToWorld is then unused).
    const Matrix4x4* instances = nullptr;
    int instanceCount = 0;
    // Pixels of the target outside this rectangle keep their colour.
    std::optional<Rect> scissor;
    // Values for this draw only, ahead of the material's (by property identifier).
    std::vector<std::pair<int, Material::PropertyValue>> properties;
};

class RenderDevice {
public:
    virtual ~RenderDevice();

    // A line for logs and tests, such as "recording" or the GL renderer's name.
    virtual std::string Description() const = 0;
    // True when the device produces pixels (ReadPixels gives pictures).
    virtual bool DrawsPixels() const = 0;

    // The camera phase of a frame begins (the frame log starts over) and ends (a windowed device shows
    // the screen).
    void BeginFrame();
    void EndFrame();

    // Makes `target` the render target; null is the screen.
    void SetRenderTarget(const std::shared_ptr<RenderTexture>& target);
    RenderTexture* ActiveRenderTarget() const { return _active.get(); }
    // The view of the draws that follow.
    void SetView(const ViewState& view);
    // Clears the view's rectangle of the active target.
    void Clear(bool color, bool depth, const Color& value);
    void Draw(const DrawCall& call);
    // Copies `source` into `destination` (null: the screen) through `material`'s pass `pass` (−1: every
    // pass), or a plain copy without a material; the destination becomes the active target.
    void Blit(const std::shared_ptr<Texture>& source, const std::shared_ptr<RenderTexture>& destination,
              const std::shared_ptr<Material>& material, int pass);
    // The pixels of `source` (null: the screen) as a picture with rows from the bottom; null when the
    // device draws nothing.
    std::shared_ptr<Texture2D> ReadPixels(RenderTexture* source);

    // The frame log, kept while logging is on.
    const FrameLog& Log() const { return _log; }
    bool IsLogging() const { return _logging; }
    void SetLogging(bool logging) { _logging = logging; }

    // The current device (a recording device when none was set).
    static RenderDevice& Current();
    // Makes `device` current; null puts a new recording device in place.
    static void SetCurrent(std::shared_ptr<RenderDevice> device);

protected:
    explicit RenderDevice(bool logging) : _logging(logging) {}

    virtual void OnBeginFrame() {}
    virtual void OnEndFrame() {}
    virtual void OnSetRenderTarget(RenderTexture* /*target*/) {}
    virtual void OnSetView(const ViewState& /*view*/) {}
    virtual void OnClear(bool /*color*/, bool /*depth*/, const Color& /*value*/) {}
    virtual void OnDraw(const DrawCall& /*call*/) {}
    virtual void OnBlit(Texture* /*source*/, RenderTexture* /*destination*/, Material* /*material*/,
                        int /*pass*/) {}
    virtual std::shared_ptr<Texture2D> OnReadPixels(RenderTexture* /*source*/) { return nullptr; }

private:
    FrameLog _log;
    bool _logging;
    std::shared_ptr<RenderTexture> _active;
};

}  // namespace engine
