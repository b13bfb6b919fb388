// What scripts see of the audio clip functions: this subsystem's part of `GameUtils`. Sample arrays are Lua
// arrays of numbers, byte arrays Lua strings. docs/script-api/ui.md lists the functions.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/script/Binder.h"
#include "ui/GameUtilsAudio.h"

namespace engine::script::bindings {

void RegisterAudioClipFunctions(LuaEnv& env) {
    Namespace(env, "GameUtils")
        // GameUtils.GetClipFloats(clip, start, end): the clip's values start .. end - 1 (an empty array
        // when end <= start; an error when the range leaves the clip).
        .Function("GetClipFloats", &GameUtils::GetClipFloats)
        // GameUtils.GetClip(name, channels, frequency, samples): a clip holding the samples, each
        // repeated on every channel.
        .Function("GetClip", &GameUtils::GetClip)
        // GameUtils.GetWav(samples, wavHz, soundHz): a mono 16-bit WAV file of samples recorded at soundHz,
        // resampled to wavHz by picking.
        .Function("GetWav", &GameUtils::GetWav)
        // GameUtils.GetClipByte(samples): 16-bit little-endian PCM, two bytes per sample.
        .Function("GetClipByte", &GameUtils::GetClipByte)
        // GameUtils.GetFloatByByte(bytes): the samples of 16-bit PCM; a last odd byte is ignored.
        .Function("GetFloatByByte",
                  [](const std::vector<std::uint8_t>& bytes) { return GameUtils::GetFloatByByte(bytes); });
}

}  // namespace engine::script::bindings
