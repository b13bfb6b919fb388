// The desktop client's sound device (SDL2): 48 kHz stereo, its thread pulling the engine mixer's sounds.
// Where no device can be opened (no sound card, a machine without audio) there is none, and the mixer's
// sounds move on with the frames instead.
//
// Ownership: the desktop screen holds it while its window is open; closing it detaches the mixer.
#pragma once

#include <memory>
#include <string>

namespace engine {

class DesktopAudio {
public:
    // The device, or null with the reason in `error`.
    static std::unique_ptr<DesktopAudio> Open(std::string* error = nullptr);
    ~DesktopAudio();
    DesktopAudio(const DesktopAudio&) = delete;
    DesktopAudio& operator=(const DesktopAudio&) = delete;

private:
    explicit DesktopAudio(unsigned device);
    unsigned _device;
};

}  // namespace engine
