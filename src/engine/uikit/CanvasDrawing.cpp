// The canvases' draws.
#include "engine/uikit/CanvasDrawing.h"

#include <algorithm>

#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Screen.h"
#include "engine/core/Statics.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/RenderFrame.h"
#include "engine/render/Shader.h"
#include "engine/uikit/Canvas.h"
#include "engine/uikit/CanvasGroup.h"
#include "engine/uikit/ClippableGraphic.h"
#include "engine/uikit/Graphic.h"

namespace engine::CanvasDrawing {
namespace {

// Draws canvases by hooking two passes into the frame: DrawOverlays for the screen and
// DrawForCamera for a camera's render. Both collect root canvases by render mode, sort them and
// pass them one at a time to DrawCanvas, which rebuilds each graphic and issues a draw call for
// those that have vertices and some opacity. The passes are registered through EnsureInstalled,
// and g_player remembers the player that has them.
uint64_t g_player = 0;
// Zeroing the id makes the next EnsureInstalled register the passes again; without it, a later
// player that had the same id would be taken as already served.
StaticReset g_reset{[] { g_player = 0; }};

std::vector<Canvas*> RootCanvases(RenderMode mode) {
    std::vector<Canvas*> out;
    for (Canvas* c : Canvas::RootCanvases()) {
        if (c->renderMode == mode) {
            out.push_back(c);
        }
    }
    // The stable sort keeps canvases with equal layer and order in the order they were enabled, so
    // ties do not swap from frame to frame.
    std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) {
        if (a->sortingLayerID != b->sortingLayerID) {
            return a->sortingLayerID < b->sortingLayerID;
        }
        return a->sortingOrder < b->sortingOrder;
    });
    return out;
}

// Draws one root canvas's graphics; `toPixels` maps world points to the target's pixels for clipping
// (null: no clipping is possible, as for canvases seen in perspective).
void DrawCanvas(Canvas& root, RenderDevice& device, Camera* camera, const Matrix4x4* toPixels) {
    static const int mainTex = Shader::PropertyToID("_MainTex");
    static const int color = Shader::PropertyToID("_Color");
    auto graphics = root.GraphicsInDrawOrder(false);
    // The list also holds the graphics of nested canvases. One that overrides its sorting is moved
    // by its own layer and order, while graphics with equal keys keep their hierarchy order. With
    // a root at order 0 and a nested override at 5, the nested graphics come last and cover the
    // rest.
    std::stable_sort(graphics.begin(), graphics.end(), [](Graphic* a, Graphic* b) {
        const Canvas* ca = a->GetCanvas()->SortingCanvas();
        const Canvas* cb = b->GetCanvas()->SortingCanvas();
        if (ca->sortingLayerID != cb->sortingLayerID) {
            return ca->sortingLayerID < cb->sortingLayerID;
        }
        return ca->sortingOrder < cb->sortingOrder;
    });
    for (Graphic* g : graphics) {
        // The rebuild comes before the mesh is read, so the vertex count and the draw call see
        // current geometry.
        g->Rebuild();
        const Mesh& mesh = g->GetMesh();
        if (mesh.VertexCount() == 0) {
            continue;
        }
        const float alpha = CanvasGroup::EffectiveAlpha(g->GetSceneObject()) * g->RenderAlpha();
        if (alpha <= 0.0f) {
            continue;
        }
        DrawCall call;
        call.camera = camera;
        call.mesh = &mesh;
        call.material = g->MaterialForRendering();
        call.objectToWorld = g->GetTransform()->LocalToWorldMatrix();
        call.properties.emplace_back(mainTex, g->MainTexture());
        call.properties.emplace_back(color, Vector4(1.0f, 1.0f, 1.0f, alpha));
        Rect clipLocal;
        if (auto* maskable = dynamic_cast<ClippableGraphic*>(g);
            maskable && toPixels && maskable->ClipRect(clipLocal)) {
            // The clip rectangle is in the root canvas's space.
            const Matrix4x4 m = *toPixels * root.GetTransform()->LocalToWorldMatrix();
            const Vector3 a = Matrix::MultiplyPoint3x4(m, Vector3(clipLocal.Min(), 0.0f));
            const Vector3 b = Matrix::MultiplyPoint3x4(m, Vector3(clipLocal.Max(), 0.0f));
            // The transform may flip an axis, so the two mapped corners are put back into minimum
            // and maximum order before they form the scissor rectangle.
            call.scissor =
                Rect::MinMax(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
        }
        device.Draw(call);
    }
}

}  // namespace

void EnsureInstalled() {
    Player* p = Player::Current();
    // Without a running player nothing is recorded, so a later call can still install the passes.
    if (p == nullptr || g_player == p->Id()) {
        return;
    }
    g_player = p->Id();
    RenderFrame::AddOverlay(&DrawOverlays);
    RenderFrame::AddCameraPass(&DrawForCamera);
}

void DrawOverlays(RenderDevice& device) {
    auto canvases = RootCanvases(RenderMode::ScreenSpaceOverlay);
    // Camera canvases without a camera draw as overlays.
    for (Canvas* c : RootCanvases(RenderMode::ScreenSpaceCamera)) {
        if (IsNull(c->worldCamera)) {
            canvases.push_back(c);
        }
    }
    if (canvases.empty()) {
        return;
    }
    device.SetRenderTarget(nullptr);
    // Overlay canvases stand in screen pixels.
    ViewState view;
    const float w = static_cast<float>(Screen::Width()), h = static_cast<float>(Screen::Height());
    // One world unit is one pixel with the origin at the bottom left, which is why DrawCanvas can
    // be given an identity matrix as its pixel mapping.
    view.projection = Matrix::Ortho(0.0f, w, 0.0f, h, -10000.0f, 10000.0f);
    view.viewport = Rect(0, 0, w, h);
    device.SetView(view);
    const Matrix4x4 identity(1.0f);
    for (Canvas* c : canvases) {
        DrawCanvas(*c, device, nullptr, &identity);
    }
}

void DrawForCamera(Camera& camera, RenderDevice& device) {
    for (RenderMode mode : {RenderMode::ScreenSpaceCamera, RenderMode::WorldSpace}) {
        for (Canvas* c : RootCanvases(mode)) {
            // Camera canvases without a camera are left out here because DrawOverlays draws them;
            // the others draw only in their own camera's pass.
            if (mode == RenderMode::ScreenSpaceCamera &&
                (IsNull(c->worldCamera) || c->worldCamera.get() != &camera)) {
                continue;
            }
            SceneObject* o = c->GetSceneObject();
            if (mode == RenderMode::WorldSpace &&
                (o == nullptr || (camera.cullingMask & LayerMask::Bit(o->Layer())) == 0)) {
                continue;
            }
            DrawCanvas(*c, device, &camera, nullptr);
        }
    }
}

}  // namespace engine::CanvasDrawing
