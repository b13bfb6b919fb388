// A canvas snapshot: rasterizes what a canvas draws (every graphic's mesh with its texture, colours,
// canvas-group alpha and clipping, in drawing order) into a picture of the canvas's rectangle. Tests use
// it where a picture shows a fault best; the demo shows the launcher window with it. It is a reference
// drawing on the processor, not a renderer: no materials or shaders take part.
#pragma once

#include <memory>
#include <string>

#include "engine/core/Math.h"

namespace engine {

class Canvas;
class Texture2D;

namespace CanvasSnapshot {

// The root of `canvas`'s hierarchy drawn into a width × height picture over `background`; meshes are
// rebuilt first where dirty.
std::shared_ptr<Texture2D> Render(Canvas& canvas, int width, int height,
                                  const Color& background = Color::Clear());
// The same as a PNG file's bytes.
std::string RenderPNG(Canvas& canvas, int width, int height, const Color& background = Color::Clear());

}  // namespace CanvasSnapshot

}  // namespace engine
