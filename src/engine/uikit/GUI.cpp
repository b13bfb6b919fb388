// Immediate-mode labels.
#include "engine/uikit/GUI.h"

#include "engine/core/Statics.h"
#include "engine/core/Time.h"

namespace engine {
namespace {

// Holds the labels of a single frame, stamped with its number. The first DrawLabel in a new frame
// discards the older list, and DrawnLabels compares the stamp, so a frame without labels yields an
// empty list instead of the previous frame's.
struct Frame {
    int64_t frame = -1;
    std::vector<GUI::Label> labels;
};

Frame& Current() {
    static Frame frame;
    return frame;
}

StaticReset g_reset{[] { Current() = Frame(); }};

}  // namespace

void GUI::DrawLabel(const Rect& position, const std::string& text, const GUIStyle& style) {
    Frame& f = Current();
    int64_t now = Time::FrameCount();
    if (f.frame != now) {
        f.frame = now;
        f.labels.clear();
    }
    f.labels.push_back({position, text, style});
}

std::vector<GUI::Label> GUI::DrawnLabels() {
    const Frame& f = Current();
    return f.frame == Time::FrameCount() ? f.labels : std::vector<Label>{};
}

}  // namespace engine
