// The camera phase and its hooks.
#include "engine/render/RenderFrame.h"

#include <vector>

#include "engine/core/Debug.h"
#include "engine/core/Player.h"
#include "engine/core/Statics.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/Renderer.h"

namespace engine {
namespace {

// Keeps one list of added passes and runs the camera phase around them. Each pass carries a kind:
// RenderNow runs the Before and Overlay kinds on either side of the cameras, while RunCameraPasses
// runs the Camera kind from within a camera's render. Adding a pass also hooks the phase onto the
// current player, if there is one.
enum class Kind { Before, Overlay, Camera };

// `kind` decides which function is filled: `cameraPass` for Camera, `pass` for the other two.
struct Entry {
    int id;
    Kind kind;
    RenderFrame::Pass pass;
    RenderFrame::CameraPass cameraPass;
};

struct State {
    // The id of the player already hooked; a player with another id gets its own hook.
    uint64_t player = 0;
    int nextId = 1;
    std::vector<Entry> entries;
};

State& Frame() {
    static State state;
    return state;
}

StaticReset g_reset{[] { Frame() = State{}; }};

void RunPasses(Kind kind, RenderDevice& device) {
    // A pass may add or remove passes; run over a copy.
    std::vector<Entry> entries = Frame().entries;
    // Because of the copy, a pass removed during the run is still called this time, and an added
    // one waits for the next run.
    for (auto& e : entries) {
        if (e.kind != kind) {
            continue;
        }
        // Caught per pass, so one that throws is logged and the rest still run.
        try {
            e.pass(device);
        } catch (...) {
            Debug::LogCurrentException("RenderFrame: ");
        }
    }
}

int Add(Entry entry) {
    RenderFrame::EnsureHooked();
    // Replaces the 0 that the callers pass as a placeholder; ids count up from 1.
    entry.id = Frame().nextId++;
    Frame().entries.push_back(std::move(entry));
    return Frame().entries.back().id;
}

}  // namespace

void RenderFrame::EnsureHooked() {
    Player* p = Player::Current();
    if (p == nullptr || Frame().player == p->Id()) {
        return;
    }
    Frame().player = p->Id();
    p->AddHook(FramePhase::Render, &RenderFrame::RenderNow);
}

void RenderFrame::RenderNow() {
    RenderDevice& device = RenderDevice::Current();
    device.BeginFrame();
    // Cleared before any camera renders, so a renderer seen last frame doesn't stay visible unless
    // it is seen again.
    for (Renderer* r : Renderer::ActiveRenderers()) {
        r->SetVisibleInternal(false);
    }
    Light::PrepareFrame(device);
    RunPasses(Kind::Before, device);
    for (Camera* c : Camera::AllCameras()) {
        c->Render();
    }
    RunPasses(Kind::Overlay, device);
    device.EndFrame();
}

int RenderFrame::AddBeforeCameras(Pass pass) {
    return Add({0, Kind::Before, std::move(pass), {}});
}

int RenderFrame::AddOverlay(Pass pass) {
    return Add({0, Kind::Overlay, std::move(pass), {}});
}

int RenderFrame::AddCameraPass(CameraPass pass) {
    return Add({0, Kind::Camera, {}, std::move(pass)});
}

void RenderFrame::Remove(int id) {
    // An unknown id matches nothing and leaves the list as it is.
    std::erase_if(Frame().entries, [id](const Entry& e) { return e.id == id; });
}

void RenderFrame::RunCameraPasses(Camera& camera, RenderDevice& device) {
    std::vector<Entry> entries = Frame().entries;
    for (auto& e : entries) {
        if (e.kind != Kind::Camera) {
            continue;
        }
        try {
            e.cameraPass(camera, device);
        } catch (...) {
            Debug::LogCurrentException("RenderFrame: ");
        }
    }
}

}  // namespace engine
