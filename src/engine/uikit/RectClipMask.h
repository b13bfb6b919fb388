// A rectangular clipping mask: the maskable graphics below its object draw only inside its rectangle and
// are hit by the pointer only there.
//
// Disabling and enabling the mask again makes it clip whatever was placed below it since (clipping is
// worked out when a canvas is drawn, so this only matters to callers that expect it).
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/uikit/UIInterfaces.h"

namespace engine {

class RectTransform;

class RectClipMask final : public Behaviour, public HitTestFilter {
public:
    // The mask's rectangle in the local space of its root canvas (the box around it when rotated).
    Rect CanvasRect() const;
    RectTransform* GetRectTransform() const;

    bool IsHitLocationValid(const Vector2& screenPoint, const Camera* eventCamera) const override;
};

}  // namespace engine
