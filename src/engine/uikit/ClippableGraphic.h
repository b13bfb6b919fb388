// A graphic that rectangular clipping masks above it can clip.
#pragma once

#include "engine/uikit/Graphic.h"

namespace engine {

class ClippableGraphic : public Graphic {
public:
    bool Maskable() const { return _maskable; }
    void SetMaskable(bool maskable) { _maskable = maskable; }

    // The rectangle this graphic is clipped to, in the local space of its root canvas: the overlap of
    // every enabled clipping mask above it. False when nothing clips it.
    bool ClipRect(Rect& clip) const;

protected:
    bool _maskable = true;
};

}  // namespace engine
