// Immediate-mode drawing from OnGUI: labels at screen rectangles (pixels from the top-left corner, as
// immediate-mode drawing counts them). The headless player keeps what was drawn in the current frame,
// which tests and tools read; a window backend would draw it.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/uikit/Font.h"
#include "engine/uikit/TextGenerator.h"

namespace engine {

struct GUIStyleState {
    Color textColor = Color::White();
};

struct GUIStyle {
    // 0: the default size.
    int fontSize = 0;
    FontStyle fontStyle = FontStyle::Normal;
    TextAlign alignment = TextAlign::UpperLeft;
    bool wordWrap = false;
    GUIStyleState normal;
};

class GUI {
public:
    struct Label {
        Rect position;
        std::string text;
        GUIStyle style;
    };

    static void DrawLabel(const Rect& position, const std::string& text, const GUIStyle& style = {});
    // The labels drawn in the current frame, in order.
    static std::vector<Label> DrawnLabels();
};

}  // namespace engine
