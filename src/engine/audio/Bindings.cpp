// What scripts see of the audio layer: audio clips, the sample data that bundles carry and that the
// system's audio functions cut and rebuild. Sample values are interleaved by channel and read and written
// as Lua arrays of numbers. docs/script-api/assets.md lists the members.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/script/Binder.h"

namespace engine::script::bindings {

void engine_audio(LuaEnv& env) {
    Class<AudioClip, Object>(env, "AudioClip")
        // AudioClip.Create(name, lengthSamples, channels, frequency[, stream]): a silent clip. A channel
        // count or frequency below 1, a negative length or more than AudioClip::kMaxSampleValues values
        // (frames × channels, 128 MiB) raises an error.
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
        // offset. A negative count or one above what a clip may hold raises an error.
        .Method("GetData",
                [](const AudioClip& c, int offsetSamples,
                   std::optional<int64_t> valueCount) -> std::optional<std::vector<float>> {
                    const int64_t n = valueCount.value_or(static_cast<int64_t>(c.Samples()) * c.Channels());
                    if (n < 0) {
                        throw std::invalid_argument("a negative number of values");
                    }
                    if (n > AudioClip::kMaxSampleValues) {
                        throw std::invalid_argument("more values than the " +
                                                    std::to_string(AudioClip::kMaxSampleValues) +
                                                    " one clip may hold");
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
}

}  // namespace engine::script::bindings
