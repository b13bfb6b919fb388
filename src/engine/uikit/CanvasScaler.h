// A canvas scaler: keeps a screen-space root canvas at the size of a reference screen, whatever the real
// screen's size. The canvas's scale factor follows the screen by `screenMatchMode`:
//   MatchWidthOrHeight  screen width over reference width and screen height over reference height,
//                       blended in logarithmic space by `matchWidthOrHeight` (0 follows the width, 1 the
//                       height, 0.5 halfway);
//   Expand              the smaller of the two ratios: the canvas is never smaller than the reference in
//                       either direction, so a layout made for the reference fits whole on every screen
//                       and a screen of another shape adds room on one side (where anchored elements
//                       follow the canvas's edges).
//
// It sits on the canvas's object and sets the scale factor when it is enabled and every frame.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"

namespace engine {

class CanvasScaler final : public Behaviour {
public:
    enum class ScreenMatchMode { MatchWidthOrHeight, Expand };

    ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    Vector2 referenceResolution{1334.0f, 750.0f};
    float matchWidthOrHeight = 0.5f;

    // The scale factor for a screen of `screenWidth` × `screenHeight` pixels.
    float ScaleFor(float screenWidth, float screenHeight) const;
    // Sets the scale factor of the canvas on this object from the current screen.
    void Apply();

    void OnEnable() override;
    void Update() override;
};

}  // namespace engine
