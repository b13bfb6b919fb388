// What scripts see of the audio layer: audio clips, the sample data that bundles carry and that the
// system's audio functions cut and rebuild, and audio sources, which play them. Sample values are
// interleaved by channel and read and written as Lua arrays of numbers. The script API reference is
// generated from these registrations.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioTypes.h"
#include "engine/script/Binder.h"

namespace engine::script::bindings {

// Fills the environment with the audio layer for scripts. The type registration has to come first,
// because the classes below take over the members declared there. Most entries bind a C++ member
// directly; lambdas stand where an optional argument needs a default or a script's number needs
// checking.
void engine_audio(LuaEnv& env) {
    // The members that the type registry declares become properties of the classes below.
    engine::RegisterAudioTypes();
    Page(env, "Audio clips for scripts",
         "What scripts see of the audio layer: `AudioClip`, sample data in memory, and `AudioSource`, which "
         "plays clips.");
    Class<AudioClip, Object>(
        env, "AudioClip",
        R"md(Sample data in memory, values interleaved by channel (for two channels: left, right, left, right, …).)md")
        .Function(
            "Create",
            [](std::string name, int lengthSamples, int channels, int frequency, std::optional<bool> stream) {
                // A script that leaves out the last argument gets false for it.
                return AudioClip::Create(std::move(name), lengthSamples, channels, frequency,
                                         stream.value_or(false));
            },
            "(name, lengthSamples, channels, frequency, stream) A silent clip of `lengthSamples` frames; a "
            "channel count or frequency below 1, a negative length or more than 33554432 sample values "
            "(frames × channels, 128 MiB) raises an error.")
        .Property("samples", &AudioClip::Samples, "Frames, channels, frames per second.")
        .Property("channels", &AudioClip::Channels, "Frames, channels, frames per second.")
        .Property("frequency", &AudioClip::Frequency, "Frames, channels, frames per second.")
        .Property("length", &AudioClip::Length, "Seconds.")
        .Method(
            "GetData",
            [](const AudioClip& c, int offsetSamples,
               std::optional<int64_t> valueCount) -> std::optional<std::vector<float>> {
                // The frame count is widened to 64 bits before the multiplication, so the product
                // cannot overflow an int. A clip of 48000 frames and 2 channels gives a default of
                // 96000 values, which is values and not frames.
                const int64_t n = valueCount.value_or(static_cast<int64_t>(c.Samples()) * c.Channels());
                // Tested before the conversion to size_t further down, where -1 would turn into an
                // enormous length.
                if (n < 0) {
                    throw std::invalid_argument("a negative number of values");
                }
                // The count comes from the script and may exceed the clip, since reading wraps
                // round, so the clip's own size does not bound it. This limit keeps the allocation
                // below at 128 MiB or less.
                if (n > AudioClip::kMaxSampleValues) {
                    throw std::invalid_argument("more values than the " +
                                                std::to_string(AudioClip::kMaxSampleValues) +
                                                " one clip may hold");
                }
                // The vector's length tells GetData how many values to fill.
                std::vector<float> data(static_cast<std::size_t>(n));
                // A refused read becomes nil and not an array of zeros, which a script could not
                // tell from silence.
                if (!c.GetData(data, offsetSamples)) {
                    return std::nullopt;
                }
                return data;
            },
            "(offsetSamples, valueCount) An array of `valueCount` values (default: the whole clip) from "
            "frame `offsetSamples` on, wrapping round at the end; nil for an empty clip or a negative "
            "offset; a negative count or one above 33554432 raises an error.")
        .Method("SetData", &AudioClip::SetData,
                "(values, offsetSamples) Writes from frame `offsetSamples` on, wrapping round; values beyond "
                "one clip length are ignored; false for an empty clip or a negative offset.");

    // clip and volume are missing from this chain because they come from RegisterAudioTypes;
    // listing them here too would declare them twice.
    Class<AudioSource, Behaviour>(
        env, "AudioSource",
        R"md(A component that plays clips through the engine's mixer: its own `clip` (`Play`) or any clip once over
what it is playing (`PlayOneShot`). Disabling or destroying the source stops its sounds. Without a sound
device (headless) sounds take as long as they would on one.)md")
        .Method("Play", &AudioSource::Play,
                "Plays `clip` from its start, stopping what the source played before.")
        .Method(
            "PlayOneShot",
            [](AudioSource& s, const AudioClip& shot, std::optional<float> scale) {
                // The C++ default argument does not apply to an empty optional, so 1 is put in
                // here. A scale of 0.5 on a source with volume 0.5 plays at 0.25.
                s.PlayOneShot(shot, scale.value_or(1.0f));
            },
            "(clip, volumeScale) Plays the clip once at `volumeScale` (default 1) times the source's volume, "
            "over what is playing.")
        .Method("Stop", &AudioSource::Stop, "Stops every sound of the source.")
        .Property("isPlaying", &AudioSource::IsPlaying, "Whether a sound of the source is still playing.");
}

}  // namespace engine::script::bindings
