// Where a finished frame goes: the desktop window shows it; a GPU device that draws the canvases itself
// takes this place later. The window's frame loop hands each frame's picture to one presenter.
#pragma once

#include "engine/window/FrameBuffer.h"

namespace engine {

class FramePresenter {
public:
    virtual ~FramePresenter() = default;
    // Shows `frame`; its size is the window's drawable size when the frame was drawn.
    virtual void Present(const FrameBuffer& frame) = 0;
};

}  // namespace engine
