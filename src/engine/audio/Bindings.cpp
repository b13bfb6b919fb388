// What scripts see of the audio layer: audio clips, the sample data that bundles carry and that the
// system's audio functions cut and rebuild, and audio sources, which play them. Sample values are interleaved
// by channel and read and written as Lua arrays of numbers. docs/script-api/assets.md lists the members.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/script/Binder.h"

namespace engine::script::bindings {

void engine_audio(LuaEnv& env) {
    Class<AudioClip, Object>(env, "AudioClip")
        // AudioClip.Create(name, lengthSamples, channels, frequency[, stream]): a silent clip. A channel
        // count or frequency below 1, a negative length or a clip beyond one hour of 8 channels at 192 kHz
        // raises an error.
        .Function(
            "Create",
            [](std::string name, int lengthSamples, int channels, int frequency, std::optional<bool> stream) {
                return AudioClip::Create(std::move(name), lengthSamples, channels, frequency,
                                         stream.value_or(false));
            })
        .Property("samples", &AudioClip::Samples)
        .Property("channels", &AudioClip::Channels)
        .Property("frequency", &AudioClip::Frequency)
        .Property("length", &AudioClip::Length)
        // clip:GetData(offsetSamples[, valueCount]): `valueCount` values (the whole clip by default) from
        // sample frame `offsetSamples` on, wrapping round at the end; nil for an empty clip or a negative
        // offset.
        .Method("GetData",
                [](const AudioClip& c, int offsetSamples,
                   std::optional<int64_t> valueCount) -> std::optional<std::vector<float>> {
                    const int64_t n = valueCount.value_or(static_cast<int64_t>(c.Samples()) * c.Channels());
                    if (n < 0) {
                        throw std::invalid_argument("a negative number of values");
                    }
                    std::vector<float> data(static_cast<std::size_t>(n));
                    if (!c.GetData(data, offsetSamples)) {
                        return std::nullopt;
                    }
                    return data;
                })
        // clip:SetData(values, offsetSamples): writes from frame `offsetSamples` on, wrapping round; values
        // beyond one clip length are ignored. False for an empty clip or a negative offset.
        .Method("SetData", &AudioClip::SetData);

    Class<AudioSource, Behaviour>(env, "AudioSource")
        .Field("clip", &AudioSource::clip)
        // 0 to 1.
        .Field("volume", &AudioSource::volume)
        // Plays `clip` from its start, stopping what the source played before.
        .Method("Play", &AudioSource::Play)
        // source:PlayOneShot(clip[, volumeScale]): plays the clip once over what is playing.
        .Method("PlayOneShot", [](AudioSource& s, const AudioClip& shot,
                                  std::optional<float> scale) { s.PlayOneShot(shot, scale.value_or(1.0f)); })
        .Method("Stop", &AudioSource::Stop)
        .Property("isPlaying", &AudioSource::IsPlaying);
}

}  // namespace engine::script::bindings
