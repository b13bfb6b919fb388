// What scripts see of the audio clip functions: this subsystem's part of `GameUtils`. Sample arrays are Lua
// arrays of numbers, byte arrays Lua strings. The script API reference is generated from these
// registrations.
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
        .Function("GetClipFloats", &GameUtils::GetClipFloats,
                  "(clip, start, finish) The clip's values `start` to `finish` - 1 (an empty array when "
                  "`finish` <= `start`; an error when the range leaves the clip's sample count)")
        .Function("GetClip", &GameUtils::GetClip,
                  "(name, channels, frequency, samples) A new clip of `#samples` sample frames holding the "
                  "samples, each repeated on every channel.")
        .Function("GetWav", &GameUtils::GetWav,
                  "(samples, wavHz, soundHz) A WAV file (mono, 16-bit PCM, 44-byte header with the rate "
                  "`wavHz`) of samples recorded at `soundHz`, resampled by picking the sample at each step "
                  "of `soundHz / wavHz`; an error for a rate below 1.")
        .Function("GetClipByte", &GameUtils::GetClipByte,
                  "(samples) The samples as 16-bit PCM, two bytes each.")
        .Function(
            "GetFloatByByte",
            [](const std::vector<std::uint8_t>& bytes) { return GameUtils::GetFloatByByte(bytes); },
            "(bytes) The samples of 16-bit PCM bytes; a last odd byte is ignored.");
}

}  // namespace engine::script::bindings
