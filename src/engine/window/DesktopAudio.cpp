// The desktop sound device.
#include "engine/window/DesktopAudio.h"

#include <SDL.h>

#include "engine/audio/AudioMixer.h"

namespace engine {
namespace {

// Opens SDL's default playback device and feeds it from the engine mixer. SDL calls Pull on its
// own audio thread whenever it needs samples, so mixing runs apart from the game's frames. The
// mixer's output flag is raised while a DesktopAudio object lives, and the destructor undoes what
// Open did.
constexpr int kChannels = 2;

void Pull(void* /*user*/, Uint8* stream, int bytes) {
    // SDL counts bytes, the mixer counts frames: 8192 bytes / (4 * 2) gives 1024 frames.
    const auto frames = static_cast<std::size_t>(bytes) / (sizeof(float) * kChannels);
    AudioMixer::Mix(reinterpret_cast<float*>(stream), frames, kChannels, 48000);
}

}  // namespace

std::unique_ptr<DesktopAudio> DesktopAudio::Open(std::string* error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (error != nullptr) {
            *error = SDL_GetError();
        }
        return nullptr;
    }
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = kChannels;
    want.samples = 1024;
    want.callback = &Pull;
    SDL_AudioSpec have{};
    // The last argument allows no format changes, so SDL converts for the hardware and Pull keeps
    // getting 48 kHz stereo floats.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        if (error != nullptr) {
            *error = SDL_GetError();
        }
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    // A device opens paused, so the mixer is switched over before the first Pull can run.
    AudioMixer::SetOutput(true);
    SDL_PauseAudioDevice(device, 0);
    return std::unique_ptr<DesktopAudio>(new DesktopAudio(device));
}

DesktopAudio::DesktopAudio(unsigned device) : _device(device) {}

DesktopAudio::~DesktopAudio() {
    // Closing comes first because it ends the callbacks; only then is the mixer told that its
    // output has gone.
    SDL_CloseAudioDevice(_device);
    AudioMixer::SetOutput(false);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace engine
