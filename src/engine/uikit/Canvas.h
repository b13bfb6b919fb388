// A canvas: the root of a drawing of user-interface graphics. It decides where its rectangle lies
// (covering the screen, in front of a camera, or placed in the world), the drawing order against other
// canvases (sorting layer and order), and which extra vertex channels its shaders receive.
//
// Graphics belong to the nearest enabled canvas above them (their own object included). A canvas on an
// object below another canvas draws as part of it unless it overrides the sorting. Graphics are drawn in
// hierarchy order (parents before children, earlier siblings first); that order is their depth.
//
// The graphics' meshes are rebuilt once per frame, after the late updates, for every graphic marked
// dirty; `ForceUpdateCanvases` does the same at once.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"

namespace engine {

class Camera;
class Graphic;
class RectTransform;

enum class RenderMode { ScreenSpaceOverlay, ScreenSpaceCamera, WorldSpace };

// Extra vertex channels given to the canvas's shaders (flags).
enum AdditionalCanvasShaderChannels : int {
    kShaderChannelNone = 0,
    kShaderChannelTexCoord1 = 1,
    kShaderChannelTexCoord2 = 2,
    kShaderChannelTexCoord3 = 4,
    kShaderChannelNormal = 8,
    kShaderChannelTangent = 16,
};

class Canvas final : public Behaviour {
public:
    Canvas();
    ~Canvas() override;

    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    // The camera of a camera-space canvas, and the event camera of a world-space one.
    std::shared_ptr<Camera> worldCamera;
    // Distance of a camera-space canvas in front of its camera.
    float planeDistance = 100.0f;
    // Canvas units per screen pixel of a screen-space canvas.
    float scaleFactor = 1.0f;
    int sortingLayerID = 0;
    int sortingOrder = 0;
    // A nested canvas with its own sorting draws on its own, in its own order.
    bool overrideSorting = false;
    // AdditionalCanvasShaderChannels flags.
    int additionalShaderChannels = kShaderChannelNone;

    bool IsRootCanvas() const;
    // The topmost enabled canvas of this canvas's hierarchy (this one when it is a root).
    Canvas* RootCanvas() const;
    // The camera through which screen points reach this canvas: null for an overlay (and for a camera
    // canvas without a camera).
    Camera* EventCamera() const;
    // The canvas that decides this canvas's drawing order: itself when it is a root or overrides the
    // sorting, otherwise the one above.
    const Canvas* SortingCanvas() const;

    // Graphics of this canvas's drawing, in drawing order (active and enabled only); with
    // `ownOnly` only those whose nearest canvas is this one.
    std::vector<Graphic*> GraphicsInDrawOrder(bool ownOnly) const;
    // The drawing position of `graphic` among everything drawn under the root canvas; -1 when not drawn.
    static int DepthOf(const Graphic& graphic);

    // Places a screen-space root canvas over the screen (or in front of its camera) with the screen's size.
    void UpdateRootPlacement();
    // Rebuilds every dirty graphic now.
    static void ForceUpdateCanvases();
    // The enabled root canvases, in the order they were enabled.
    static std::vector<Canvas*> RootCanvases();
    // The nearest enabled canvas on `object` or above it.
    static Canvas* FindFor(const SceneObject* object);

    void OnComponentEnable() override;
    void OnComponentDisable() override;

private:
    bool _listed = false;
};

}  // namespace engine
