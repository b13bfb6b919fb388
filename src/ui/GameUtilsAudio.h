// The audio part of the scripts' utility table `GameUtils`: sound moved between audio clips, float
// sample arrays, 16-bit PCM bytes and WAV files, for recorded voice (cut out of a recording, resampled
// into a WAV file for upload, packed as bytes, and turned back into samples and a playable clip).
//
// Samples are floats from -1 to 1. A 16-bit PCM value is signed little-endian; a sample x becomes the
// integer part of x × 32767 (values beyond -1 and 1 are held at the ends, NaN becomes 0), a value v
// becomes v / 32767.
//
// WAV files are mono 16-bit PCM with the 44-byte header below (integers little-endian):
//   0 "RIFF" | 4 36 + data size | 8 "WAVE" | 12 "fmt " | 16 16 | 20 1 (PCM) | 22 1 (channel)
//   24 sample rate | 28 2 × sample rate | 32 2 (bytes per frame) | 34 16 (bits) | 36 "data" | 40 data size
//   44 the samples
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace engine {
class AudioClip;
}

namespace GameUtils {

// The constant parts of the WAV header: its first four bytes and the 32 bytes from offset 8 (the rate
// fields at offsets 24 to 31 of the file, here 16 to 23, are written per file).
namespace Wav {
inline constexpr std::array<std::uint8_t, 4> Riff{'R', 'I', 'F', 'F'};
inline constexpr std::array<std::uint8_t, 32> Format{
    'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0,  0, 1,   0,   1,   0,  //
    0,   0,   0,   0,   0,   0,   0,   0,   2,  0, 16, 0, 'd', 'a', 't', 'a'};
inline constexpr std::size_t HeaderSize = 44;
}  // namespace Wav

// The clip's sample values from index `start` up to, not including, `end` (empty when end <= start).
// std::invalid_argument for a null clip, std::out_of_range when the range leaves the clip's samples.
std::vector<float> GetClipFloats(const std::shared_ptr<engine::AudioClip>& clip, int start, int end);

// A new clip named `name` with `iRoad` channels at `frequency` Hz and data.size() sample frames, not
// streamed; every sample is repeated on each channel. std::invalid_argument for a channel count or
// frequency below 1 or a clip beyond the engine's largest.
std::shared_ptr<engine::AudioClip> GetClip(const std::string& name, int iRoad, int frequency,
                                           const std::vector<float>& data);

// A WAV file of `data` (recorded at `iSoundHz` Hz) resampled to `iWavHZ` Hz by picking: the sample at
// the integer part of a position that starts at 0 and grows by iSoundHz / iWavHZ (single precision).
// std::invalid_argument for a rate below 1, or when the file would not fit the format's 32-bit sizes or
// the position stops growing (a ratio too small for the length of the input).
std::vector<std::uint8_t> GetWav(const std::vector<float>& data, int iWavHZ, int iSoundHz);

// The samples as 16-bit PCM bytes, two per sample.
std::vector<std::uint8_t> GetClipByte(const std::vector<float>& data);

// The samples of 16-bit PCM bytes; a last odd byte is ignored.
std::vector<float> GetFloatByByte(std::span<const std::uint8_t> bytes);

// A WAV file read back: mono or multi-channel 16-bit PCM (values interleaved by channel).
struct WavSound {
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples;
};

// Reads a RIFF/WAVE file of 16-bit PCM (the format GetWav writes, and other chunk layouts with a "fmt "
// chunk before "data"). std::invalid_argument, naming what is wrong, for a file too short for its
// header, without the RIFF/WAVE/fmt/data marks, or of another encoding. A data size larger than what
// the file holds gives the whole samples that are there; a last odd byte is ignored.
WavSound ReadWav(std::span<const std::uint8_t> bytes);

}  // namespace GameUtils
