// Canvas scalers: the scale factor of a canvas from the screen's size.
#include "engine/uikit/CanvasScaler.h"

#include <algorithm>
#include <cmath>

#include "engine/core/SceneObject.h"
#include "engine/core/Screen.h"
#include "engine/uikit/Canvas.h"

namespace engine {

// Apply feeds the screen size to ScaleFor and stores the factor in the canvas beside it, on enable
// and every frame; a size of zero or less gives 1.
float CanvasScaler::ScaleFor(float screenWidth, float screenHeight) const {
    if (screenWidth <= 0.0f || screenHeight <= 0.0f || referenceResolution.x <= 0.0f ||
        referenceResolution.y <= 0.0f) {
        return 1.0f;
    }
    float logWidth = std::log2(screenWidth / referenceResolution.x);
    float logHeight = std::log2(screenHeight / referenceResolution.y);
    if (screenMatchMode == ScreenMatchMode::Expand) {
        return std::exp2(std::min(logWidth, logHeight));
    }
    float match = Mathf::Clamp01(matchWidthOrHeight);
    // A 2668 by 750 screen against 1334 by 750 gives logarithms 1 and 0; a match of 0.5 yields 2
    // to the 0.5, about 1.41.
    return std::exp2(logWidth + (logHeight - logWidth) * match);
}

void CanvasScaler::Apply() {
    auto canvas = GetComponent<Canvas>();
    if (!canvas) {
        return;
    }
    float scale = ScaleFor(static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height()));
    // Placement is redone only when the factor changes.
    if (scale != canvas->scaleFactor) {
        canvas->scaleFactor = scale;
        canvas->UpdateRootPlacement();
    }
}

void CanvasScaler::OnEnable() {
    Apply();
}

void CanvasScaler::Update() {
    Apply();
}

}  // namespace engine
