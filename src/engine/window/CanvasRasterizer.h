// The canvas rasterizer: draws what the user-interface canvases show into a frame buffer on the
// processor, in their drawing order, with textures, vertex colours, canvas-group alpha and clipping. It is
// what the desktop window shows until a GPU device draws the canvases.
//
// Quads that lie along the screen's axes (images, sliced and filled bars, glyphs) take a span loop with
// integer blending, and a texture drawn at its own size onto whole pixels is copied texel for texel;
// everything else (radial fills, rotated or skewed meshes) takes a general triangle loop. Textures are
// sampled bilinearly with clamped edges, or at the nearest texel when their filter mode says so.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/Math.h"
#include "engine/window/FrameBuffer.h"

namespace engine {

class Canvas;
class Graphic;
class Texture;
class Texture2D;

class CanvasRasterizer {
public:
    // Clears `target` to `background`, then draws every enabled root canvas, ordered by sorting layer
    // and order (the canvas drawn last is on top). Dirty graphics are rebuilt first.
    void DrawScreen(FrameBuffer& target, const Color& background = Color(0.0f, 0.0f, 0.0f, 1.0f));
    // Draws one root canvas over what `target` holds, its rectangle filling the target.
    void DrawCanvas(Canvas& canvas, FrameBuffer& target);

private:
    // Whether every texel of `texture` has full alpha, remembered per texture and revision.
    bool IsOpaque(const std::shared_ptr<Texture>& texture, const Texture2D& pixels);

    struct Opacity {
        std::weak_ptr<Texture> texture;
        uint64_t revision = 0;
        bool opaque = false;
    };
    std::vector<Graphic*> _graphics;
    std::unordered_map<const Texture*, Opacity> _opacity;
};

}  // namespace engine
