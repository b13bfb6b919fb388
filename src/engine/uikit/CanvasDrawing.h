// Drawing the canvases through the render device: screen-space overlay canvases over the screen after
// the cameras, camera canvases inside their camera's render, world-space canvases inside every camera
// that sees their layer; each in sorting order (sorting layer, then order), each graphic in hierarchy
// order with its material, its texture as _MainTex and its canvas-group alpha as _Color's alpha, clipped
// by its clipping mask. Installed when the first canvas is enabled.
#pragma once

namespace engine {

class Camera;
class RenderDevice;

namespace CanvasDrawing {

// Installs the canvas passes on the running player (once per player).
void EnsureInstalled();
// Draws the overlay canvases into the screen now.
void DrawOverlays(RenderDevice& device);
// Draws the camera and world-space canvases that `camera` shows, with its view.
void DrawForCamera(Camera& camera, RenderDevice& device);

}  // namespace CanvasDrawing

}  // namespace engine
