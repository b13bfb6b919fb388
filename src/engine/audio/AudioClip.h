// An audio clip: sample data in memory, interleaved by channel, with its channel count and frequency.
// Clips are data that bundles carry and that the system's audio functions cut, convert and rebuild; audio
// sources play them (AudioSource.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Object.h"

namespace engine {

class AudioClip final : public Object {
public:
    // The most sample values (frames × channels) one clip may hold: 2^25 floats, 128 MiB, as much as a
    // phone can spare for one sound (six minutes of stereo at 48 kHz). Bigger requests, from scripts or
    // from bundles, are refused before any memory is taken.
    static constexpr int64_t kMaxSampleValues = int64_t{1} << 25;

    // A silent clip of `lengthSamples` sample frames; std::invalid_argument for a channel count below 1,
    // a frequency below 1, a negative length or one above kMaxSampleValues values.
    static std::shared_ptr<AudioClip> Create(std::string name, int lengthSamples, int channels, int frequency,
                                             bool stream = false);

    AudioClip(std::string name, int lengthSamples, int channels, int frequency, bool stream);

    // Sample frames (one value per channel each).
    int Samples() const { return _samples; }
    int Channels() const { return _channels; }
    int Frequency() const { return _frequency; }
    // Seconds.
    float Length() const { return static_cast<float>(_samples) / static_cast<float>(_frequency); }
    bool IsStreamed() const { return _stream; }

    // Copies interleaved values into `data`, starting at sample frame `offsetSamples` and wrapping round
    // at the end of the clip; false (data untouched) when the clip is empty or the offset is negative.
    bool GetData(std::vector<float>& data, int offsetSamples) const;
    // Writes interleaved values from `data` starting at frame `offsetSamples`, wrapping round; values
    // beyond one clip length are ignored. False when the clip is empty or the offset is negative.
    bool SetData(const std::vector<float>& data, int offsetSamples);
    const std::vector<float>& Data() const { return _data; }

    std::shared_ptr<Object> CloneObject() const override;

private:
    int _samples;
    int _channels;
    int _frequency;
    bool _stream;
    std::vector<float> _data;  // _samples × _channels values
};

}  // namespace engine
