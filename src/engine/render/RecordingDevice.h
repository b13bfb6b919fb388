// The recording device: draws nothing and records every call in its frame log. It is the current device
// wherever no GPU device was set (tests that check what was drawn in which order, headless runs).
#pragma once

#include "engine/render/RenderDevice.h"

namespace engine {

class RecordingDevice final : public RenderDevice {
public:
    RecordingDevice() : RenderDevice(true) {}
    std::string Description() const override { return "recording"; }
    bool DrawsPixels() const override { return false; }
};

}  // namespace engine
