// The mixer's sounds and the mixing.
#include "engine/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/core/Statics.h"

namespace engine {
namespace {

// Keeps a list of playing sounds and sums them into interleaved float output. Playing adds an
// entry with its own copy of the clip's samples; mixing or advancing moves its position and drops
// it once it reaches the end. The list and the output flag share one state, and every public
// method locks its mutex. Owners are pointers that are only compared, so one owner may have
// several sounds at once.
struct Sound {
    const void* owner;
    std::shared_ptr<const std::vector<float>> samples;  // interleaved
    int channels;
    int frequency;
    // Fractional, since a clip rarely moves by whole frames: 44100 Hz played at 48000 Hz steps
    // 0.91875 frames per output frame.
    double position = 0.0;  // in the clip's frames
    float volume;

    double Frames() const {
        return static_cast<double>(samples->size() / static_cast<std::size_t>(channels));
    }
};

struct State {
    std::mutex mutex;
    std::vector<Sound> sounds;
    bool output = false;
};

State& S() {
    // Built on first use, so code running during static initialisation can reach it whatever the
    // order of the source files.
    static State s;
    return s;
}

StaticReset g_reset{[] {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().sounds.clear();
    S().output = false;
}};

// The value of channel `c` of the output at clip position `at`, by linear interpolation; a mono clip
// sounds on every channel, a clip with more channels than the output gives its first ones.
float Sample(const Sound& s, double at, int c) {
    // `at` must be at least 0 and below the frame count, or the read of `a` leaves the buffer; the
    // loop in Mix checks the upper bound before calling.
    const std::size_t frames = s.samples->size() / static_cast<std::size_t>(s.channels);
    const auto i = static_cast<std::size_t>(at);
    const float f = static_cast<float>(at - static_cast<double>(i));
    const int ch = s.channels == 1 ? 0 : std::min(c, s.channels - 1);
    const float a = (*s.samples)[i * static_cast<std::size_t>(s.channels) + static_cast<std::size_t>(ch)];
    // The last frame has no successor, so it blends towards silence: a last value of 0.8 at
    // fraction 0.25 gives 0.6.
    const float b =
        i + 1 < frames
            ? (*s.samples)[(i + 1) * static_cast<std::size_t>(s.channels) + static_cast<std::size_t>(ch)]
            : 0.0f;
    return a + (b - a) * f;
}

}  // namespace

void AudioMixer::Play(const void* owner, const AudioClip& clip, float volume) {
    if (clip.Samples() <= 0 || clip.Channels() <= 0) {
        return;
    }
    // The samples are copied before the lock is taken, which keeps the wait for other callers
    // short. Later changes to the clip don't reach a sound already playing.
    Sound s{owner,
            std::make_shared<const std::vector<float>>(clip.Data()),
            clip.Channels(),
            clip.Frequency(),
            0.0,
            std::clamp(volume, 0.0f, 1.0f)};
    std::lock_guard<std::mutex> lock(S().mutex);
    S().sounds.push_back(std::move(s));
}

void AudioMixer::Stop(const void* owner) {
    std::lock_guard<std::mutex> lock(S().mutex);
    auto& v = S().sounds;
    v.erase(std::remove_if(v.begin(), v.end(), [owner](const Sound& s) { return s.owner == owner; }),
            v.end());
}

bool AudioMixer::IsPlaying(const void* owner) {
    std::lock_guard<std::mutex> lock(S().mutex);
    const auto& v = S().sounds;
    return std::any_of(v.begin(), v.end(), [owner](const Sound& s) { return s.owner == owner; });
}

std::size_t AudioMixer::Playing() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().sounds.size();
}

bool AudioMixer::HasOutput() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().output;
}

void AudioMixer::SetOutput(bool attached) {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().output = attached;
}

void AudioMixer::Mix(float* out, std::size_t frames, int channels, int rate) {
    std::fill(out, out + frames * static_cast<std::size_t>(channels), 0.0f);
    std::lock_guard<std::mutex> lock(S().mutex);
    auto& v = S().sounds;
    for (Sound& s : v) {
        const double step = static_cast<double>(s.frequency) / static_cast<double>(rate);
        const double end = s.Frames();
        for (std::size_t f = 0; f < frames && s.position < end; ++f, s.position += step) {
            for (int c = 0; c < channels; ++c) {
                out[f * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] +=
                    s.volume * Sample(s, s.position, c);
            }
        }
    }
    // Finished sounds go only after the loop, because erasing inside it would invalidate the
    // iteration.
    v.erase(std::remove_if(v.begin(), v.end(), [](const Sound& s) { return s.position >= s.Frames(); }),
            v.end());
    // Limits the finished sum, not the single sounds, so opposite values can still cancel: 0.8 +
    // 0.7 - 0.6 gives 0.9, untouched.
    for (std::size_t i = 0; i < frames * static_cast<std::size_t>(channels); ++i) {
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
    }
}

// Moves the owner's sounds on without producing output: 0.5 seconds at 44100 Hz skips 22050
// frames. Mix moves the same positions, so using both for one stretch of time counts it twice.
void AudioMixer::Advance(const void* owner, double seconds) {
    std::lock_guard<std::mutex> lock(S().mutex);
    auto& v = S().sounds;
    for (Sound& s : v) {
        if (s.owner == owner) {
            s.position += seconds * static_cast<double>(s.frequency);
        }
    }
    v.erase(std::remove_if(v.begin(), v.end(),
                           [owner](const Sound& s) { return s.owner == owner && s.position >= s.Frames(); }),
            v.end());
}

}  // namespace engine
