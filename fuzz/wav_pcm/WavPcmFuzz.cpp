// The WAV and PCM readers of GameUtils on arbitrary bytes: voice messages come from other players. A WAV
// file may only be refused with std::invalid_argument; what is read never exceeds what the bytes hold;
// PCM bytes read and written again give the same bytes (the lowest value -32768 comes back as -32767,
// samples being held within -1 and 1); a file read back is written again at its rate without failing.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <vector>

#include "ui/GameUtilsAudio.h"

namespace {

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);

    const std::vector<float> samples = GameUtils::GetFloatByByte(bytes);
    Check(samples.size() == size / 2);
    const std::vector<std::uint8_t> again = GameUtils::GetClipByte(samples);
    Check(again.size() == size / 2 * 2);
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        const bool lowest = data[i] == 0x00 && data[i + 1] == 0x80;
        Check(lowest ? (again[i] == 0x01 && again[i + 1] == 0x80)
                     : (again[i] == data[i] && again[i + 1] == data[i + 1]));
    }

    try {
        const GameUtils::WavSound sound = GameUtils::ReadWav(bytes);
        Check(sound.channels >= 1 && sound.sampleRate >= 1);
        Check(sound.samples.size() * 2 + GameUtils::Wav::HeaderSize <= size);
        Check(sound.samples.size() % static_cast<std::size_t>(sound.channels) == 0);
        // Written again mono at its own rate: one value per sample.
        const std::vector<std::uint8_t> wav =
            GameUtils::GetWav(sound.samples, sound.sampleRate, sound.sampleRate);
        Check(wav.size() == GameUtils::Wav::HeaderSize + 2 * sound.samples.size());
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
