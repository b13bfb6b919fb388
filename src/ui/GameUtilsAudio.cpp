// GameUtils: the audio clip functions.
#include "ui/GameUtilsAudio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "engine/audio/AudioClip.h"

namespace GameUtils {
namespace {

// Converts between audio clips, float samples and 16-bit little-endian PCM, either bare or inside
// a WAV file. GetWav and GetClipByte write samples through PutPcm, and ReadWav decodes its data
// chunk through GetFloatByByte, so both directions share this one scale. The functions keep no
// state between calls, and arguments or files they cannot handle are reported by exceptions.
constexpr float kPcmScale = 32767.0f;
// The largest data chunk a WAV file can describe: its RIFF size (36 + data) is a 32-bit number.
constexpr std::uint64_t kMaxWavData = std::numeric_limits<std::uint32_t>::max() - 36u;

std::int16_t ToPcm(float x) {
    // Only NaN differs from itself. It becomes silence here, because clamp would let it through
    // and converting it to an integer is undefined.
    if (!(x == x)) {
        return 0;
    }
    x = std::clamp(x, -1.0f, 1.0f);
    // The cast cuts toward zero: 0.5 gives 16383.5 and so 16383. The clamp bounds the result to
    // -32767 to 32767, so -32768 is never written.
    return static_cast<std::int16_t>(x * kPcmScale);
}

float FromPcm(std::uint8_t lo, std::uint8_t hi) {
    // Going through 16 unsigned bits and then to signed restores the sign. Bytes 00 80 give
    // -32768, which comes out slightly below -1 after the division.
    auto v = static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
    return static_cast<float>(v) / kPcmScale;
}

void PutPcm(std::vector<std::uint8_t>& out, float x) {
    auto v = static_cast<std::uint16_t>(ToPcm(x));
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Writes the least significant byte first by shifting, whatever the host's byte order; the caller
// must have four bytes of room at the address.
void PutU32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// Does no bounds check: the caller must know that four bytes exist at the offset. Each byte is
// widened before its shift so that a high top byte does not run into a sign bit.
std::uint32_t GetU32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

std::uint16_t GetU16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

bool HasMark(std::span<const std::uint8_t> b, std::size_t at, std::string_view mark) {
    // The length test comes first, so a mark that would run past the end is a mismatch and not a
    // read out of bounds.
    return at + mark.size() <= b.size() && std::memcmp(b.data() + at, mark.data(), mark.size()) == 0;
}

// Being noreturn, it lets ReadWav end in a call to it without a return value.
[[noreturn]] void BadWav(const std::string& why) {
    throw std::invalid_argument("GameUtils.ReadWav: " + why);
}

}  // namespace

std::vector<float> GetClipFloats(const std::shared_ptr<engine::AudioClip>& clip, int start, int end) {
    if (engine::IsNull(clip)) {
        throw std::invalid_argument("GameUtils.GetClipFloats: no clip");
    }
    // An empty or reversed range yields an empty result before the bounds are looked at, even when
    // start is negative.
    if (end <= start) {
        return {};
    }
    const int count = clip->Samples();
    if (start < 0 || end > count) {
        throw std::out_of_range("GameUtils.GetClipFloats: samples " + std::to_string(start) + " to " +
                                std::to_string(end) + " lie outside the clip's " + std::to_string(count));
    }
    std::vector<float> all(static_cast<std::size_t>(count));
    clip->GetData(all, 0);
    // The end is exclusive: 2 to 5 returns the three values at 2, 3 and 4.
    return std::vector<float>(all.begin() + start, all.begin() + end);
}

std::shared_ptr<engine::AudioClip> GetClip(const std::string& name, int iRoad, int frequency,
                                           const std::vector<float>& data) {
    if (iRoad < 1) {
        throw std::invalid_argument("GameUtils.GetClip: a clip needs at least one channel");
    }
    // The first test makes the later cast of the size to int valid. The product is taken in 64
    // bits so that it cannot wrap and slip under the limit.
    if (data.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
        static_cast<std::uint64_t>(data.size()) * static_cast<std::uint64_t>(iRoad) >
            static_cast<std::uint64_t>(engine::AudioClip::kMaxSampleValues)) {
        throw std::invalid_argument("GameUtils.GetClip: too many samples for one clip");
    }
    auto clip = engine::AudioClip::Create(name, static_cast<int>(data.size()), iRoad, frequency, false);
    if (data.empty()) {
        return clip;
    }
    if (iRoad == 1) {
        clip->SetData(data, 0);
        return clip;
    }
    // Channels are interleaved, so each input value is repeated once per channel: a, b with two
    // channels becomes a, a, b, b.
    std::vector<float> spread;
    spread.reserve(data.size() * static_cast<std::size_t>(iRoad));
    for (float x : data) {
        spread.insert(spread.end(), static_cast<std::size_t>(iRoad), x);
    }
    clip->SetData(spread, 0);
    return clip;
}

std::vector<std::uint8_t> GetWav(const std::vector<float>& data, int iWavHZ, int iSoundHz) {
    if (iWavHZ < 1 || iSoundHz < 1) {
        throw std::invalid_argument("GameUtils.GetWav: the sample rates must be at least 1 Hz");
    }
    // The rate is written as 2 × iWavHZ bytes per second, a 32-bit field.
    if (iWavHZ > std::numeric_limits<int>::max() / 2) {
        throw std::invalid_argument("GameUtils.GetWav: the target rate is too high");
    }
    // The step through the input for one output sample. From 44100 to 16000 Hz it is 2.75625, so
    // the loop takes the samples at 0, 2, 5, 8 and so on, without interpolating between them.
    const float r = static_cast<float>(iSoundHz) / static_cast<float>(iWavHZ);
    const float n = static_cast<float>(data.size());
    // At most one sample per step of r below n (a little more for rounding).
    const double expected = std::ceil(static_cast<double>(data.size()) / static_cast<double>(r)) + 2.0;
    if (expected * 2.0 > static_cast<double>(kMaxWavData)) {
        throw std::invalid_argument("GameUtils.GetWav: the file would exceed the 4 GiB a WAV file can hold");
    }
    // The header's room is set aside at the front and filled in after the loop, when the data size
    // is known.
    std::vector<std::uint8_t> out(Wav::HeaderSize);
    out.reserve(Wav::HeaderSize + static_cast<std::size_t>(expected) * 2);
    for (float p = 0.0f; p < n;) {
        // n may round up past the last index once the input outgrows a float's exact integers.
        const auto i = static_cast<std::size_t>(p);
        if (i >= data.size()) {
            break;
        }
        PutPcm(out, data[i]);
        const float next = p + r;
        // Far into a long input a small step is lost to float rounding: 16777216 + 0.5 is 16777216
        // again. Without this test the loop would append the same sample forever.
        if (!(next > p)) {
            throw std::invalid_argument("GameUtils.GetWav: the rate ratio is too small for " +
                                        std::to_string(data.size()) + " samples");
        }
        p = next;
    }
    const auto dataSize = static_cast<std::uint32_t>(out.size() - Wav::HeaderSize);
    std::copy(Wav::Riff.begin(), Wav::Riff.end(), out.begin());
    // Three samples make 6 data bytes and a RIFF size of 42. The rates and the data size are
    // written after the format block is copied, so that the copy cannot overwrite them.
    PutU32(out.data() + 4, 36u + dataSize);
    std::copy(Wav::Format.begin(), Wav::Format.end(), out.begin() + 8);
    PutU32(out.data() + 24, static_cast<std::uint32_t>(iWavHZ));
    PutU32(out.data() + 28, static_cast<std::uint32_t>(iWavHZ) * 2u);
    PutU32(out.data() + 40, dataSize);
    return out;
}

// The samples alone, two bytes each, with no header; the sample rate and channel count have to
// travel separately.
std::vector<std::uint8_t> GetClipByte(const std::vector<float>& data) {
    std::vector<std::uint8_t> out;
    out.reserve(data.size() * 2);
    for (float x : data) {
        PutPcm(out, x);
    }
    return out;
}

std::vector<float> GetFloatByByte(std::span<const std::uint8_t> bytes) {
    // The halving drops an odd last byte: five bytes give two samples.
    std::vector<float> out(bytes.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = FromPcm(bytes[2 * i], bytes[2 * i + 1]);
    }
    return out;
}

WavSound ReadWav(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < Wav::HeaderSize) {
        BadWav(std::to_string(bytes.size()) + " bytes are too short for a WAV header");
    }
    if (!HasMark(bytes, 0, "RIFF") || !HasMark(bytes, 8, "WAVE")) {
        BadWav("not a RIFF/WAVE file");
    }
    // The RIFF size may disagree with the length (a cut download, or extra bytes after it): the chunks
    // are read from what is there.
    WavSound sound;
    bool haveFormat = false;
    // The first chunk follows the RIFF mark, its size and the WAVE mark, four bytes each. The loop
    // condition guarantees the eight bytes of a chunk header that are read next.
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::uint32_t size = GetU32(bytes, at + 4);
        const std::size_t body = at + 8;
        const std::size_t available = bytes.size() - body;
        if (HasMark(bytes, at, "fmt ")) {
            // Both the declared and the present length must cover the 16 bytes, as the fields read
            // below reach up to body + 15.
            if (size < 16 || available < 16) {
                BadWav("the format chunk is too short");
            }
            const std::uint16_t encoding = GetU16(bytes, body);
            const std::uint16_t channels = GetU16(bytes, body + 2);
            const std::uint32_t rate = GetU32(bytes, body + 4);
            const std::uint16_t bits = GetU16(bytes, body + 14);
            if (encoding != 1 || bits != 16) {
                BadWav("only 16-bit PCM is read (encoding " + std::to_string(encoding) + ", " +
                       std::to_string(bits) + " bits)");
            }
            // A zero channel count would make the remainder below divide by zero, and the rate has
            // to fit the int it is stored in.
            if (channels == 0 || rate == 0 ||
                rate > static_cast<std::uint32_t>(std::numeric_limits<int>::max())) {
                BadWav("a channel count or sample rate of 0 or out of range");
            }
            sound.channels = channels;
            sound.sampleRate = static_cast<int>(rate);
            haveFormat = true;
        } else if (HasMark(bytes, at, "data")) {
            if (!haveFormat) {
                BadWav("the data chunk comes before the format chunk");
            }
            // A chunk that declares more than is there is cut to the bytes present, so a shortened
            // file still yields its samples.
            const std::size_t length = std::min<std::size_t>(size, available);
            sound.samples = GetFloatByByte(bytes.subspan(body, length));
            // Whole sample frames only.
            sound.samples.resize(sound.samples.size() -
                                 sound.samples.size() % static_cast<std::size_t>(sound.channels));
            return sound;
        }
        // Chunks are padded to an even length.
        const std::uint64_t next = static_cast<std::uint64_t>(body) + size + (size & 1u);
        if (next > bytes.size()) {
            break;
        }
        at = static_cast<std::size_t>(next);
    }
    // Reached when the chunks run out before a data chunk was found; haveFormat tells which of the
    // two to report.
    BadWav(haveFormat ? "no data chunk" : "no format chunk");
}

}  // namespace GameUtils
