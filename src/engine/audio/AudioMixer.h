// The engine's mixer: the sounds that audio sources are playing, summed into the frames an audio output
// asks for. Each sound is a copy of its clip's samples taken when it starts (so a script changing the
// clip later does not race the output's thread), resampled to the output's rate, with its volume.
//
// Where there is an output (the desktop window's sound device) its thread pulls frames with Mix and that
// moves the sounds on; without one the sounds move on with the frames' time (Advance), so that a sound
// ends when it would have ended on a device.
//
// Process state (the reset of process state stops every sound and detaches the output). The output's
// thread calls Mix; every other member runs on the main thread. One lock guards the sounds.
#pragma once

#include <cstddef>
#include <memory>

namespace engine {

class AudioClip;

class AudioMixer {
public:
    // Starts `clip` for `owner` (any address that tells owners apart) at `volume` (0 to 1). A clip
    // without samples plays nothing.
    static void Play(const void* owner, const AudioClip& clip, float volume);
    // Stops every sound of `owner`.
    static void Stop(const void* owner);
    // Whether `owner` has a sound still playing.
    static bool IsPlaying(const void* owner);
    // Sounds playing, all owners together.
    static std::size_t Playing();

    // Whether an output pulls the sounds (set by the output when it opens and closes).
    static bool HasOutput();
    static void SetOutput(bool attached);

    // Fills `out` with `frames` frames of `channels` interleaved values at `rate` Hz: the sum of every
    // sound, clamped to -1..1. Sounds that end are dropped. Called by the output's thread.
    static void Mix(float* out, std::size_t frames, int channels, int rate);
    // Moves the sounds of `owner` on by `seconds` without producing samples (no output attached).
    static void Advance(const void* owner, double seconds);
};

}  // namespace engine
