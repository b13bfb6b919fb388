// Audio clips.
#include "engine/audio/AudioClip.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace engine {

// Holds samples in a buffer sized once at construction and treats it as a ring for reading and
// writing. The copying methods turn a frame offset into an index of interleaved values and wrap at
// the end of the buffer. Cloning goes through the same checked construction, then replaces the
// silence with the source's samples.
std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int lengthSamples, int channels, int frequency,
                                             bool stream) {
    return std::make_shared<AudioClip>(std::move(name), lengthSamples, channels, frequency, stream);
}

AudioClip::AudioClip(std::string name, int lengthSamples, int channels, int frequency, bool stream)
    : Object(std::move(name)),
      _samples(lengthSamples),
      _channels(channels),
      _frequency(frequency),
      _stream(stream) {
    if (channels < 1 || frequency < 1 || lengthSamples < 0) {
        throw std::invalid_argument(
            "AudioClip: channels and frequency must be positive, the length not negative");
    }
    // Multiplied in 64 bits because the product can exceed an int: 1,500,000,000 frames of 2
    // channels make 3,000,000,000 values. The limit must be tested before the buffer is allocated
    // below.
    const int64_t values = static_cast<int64_t>(lengthSamples) * channels;
    if (values > kMaxSampleValues) {
        throw std::invalid_argument("AudioClip: " + std::to_string(lengthSamples) + " frames of " +
                                    std::to_string(channels) + " channels are more than the " +
                                    std::to_string(kMaxSampleValues) + " sample values one clip may hold");
    }
    _data.assign(static_cast<std::size_t>(lengthSamples) * static_cast<std::size_t>(channels), 0.0f);
}

bool AudioClip::GetData(std::vector<float>& data, int offsetSamples) const {
    if (_data.empty() || offsetSamples < 0) {
        return false;
    }
    // The offset wraps in frames before it is scaled, so copying starts on channel 0: with 4
    // stereo frames, offset 5 becomes frame 1, value index 2. The empty check above also rules out
    // a zero divisor.
    std::size_t start = (static_cast<std::size_t>(offsetSamples) % static_cast<std::size_t>(_samples)) *
                        static_cast<std::size_t>(_channels);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = _data[(start + i) % _data.size()];
    }
    return true;
}

bool AudioClip::SetData(const std::vector<float>& data, int offsetSamples) {
    if (_data.empty() || offsetSamples < 0) {
        return false;
    }
    std::size_t start = (static_cast<std::size_t>(offsetSamples) % static_cast<std::size_t>(_samples)) *
                        static_cast<std::size_t>(_channels);
    // Without this cap, a longer input would wrap round and overwrite values written earlier in
    // the same call.
    std::size_t n = std::min(data.size(), _data.size());
    for (std::size_t i = 0; i < n; ++i) {
        _data[(start + i) % _data.size()] = data[i];
    }
    return true;
}

std::shared_ptr<Object> AudioClip::CloneObject() const {
    auto c = Create(Name(), _samples, _channels, _frequency, _stream);
    c->_data = _data;
    return c;
}

}  // namespace engine
