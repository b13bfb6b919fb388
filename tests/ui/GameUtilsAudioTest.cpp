// The audio clip functions of GameUtils: WAV files with their sizes, rate and picked samples, 16-bit PCM
// both ways at and beyond the extremes, clips from samples and samples out of clips, and reading WAV
// files back, also cut or malformed ones.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "ui/GameUtilsAudio.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Feeds small hand-made sample lists to the audio functions and compares the resulting bytes,
// clips and samples with values worked out by hand. The two readers here take little-endian
// numbers out of a WAV file by offset and check no bounds, so the tests assert the file's size
// before they use them. Each test builds its own input, and the reading tests start from files
// that GetWav has just written.
std::uint32_t U32(const Bytes& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// The samples follow the 44-byte header, two bytes each, low byte first. The cast restores the
// sign: the bytes 0x01 and 0x80 form 0x8001, which is -32767.
int16_t Sample(const Bytes& b, std::size_t i) {
    return static_cast<int16_t>(b[44 + 2 * i] | (b[44 + 2 * i + 1] << 8));
}

// Samples whose 16-bit values are 1000 × their index.
std::vector<float> Ramp(int n) {
    std::vector<float> v;
    for (int i = 0; i < n; ++i) {
        // GetWav multiplies by 32767 again, so a picked value shows which index it came from: 4000
        // is sample 4.
        v.push_back(1000.0f * static_cast<float>(i) / 32767.0f);
    }
    return v;
}

// Going from 16000 to 8000 Hz keeps the samples with even indices, and an odd count rounds up. Of
// 11 samples 6 remain, which makes 12 bytes of data, a RIFF size of 36 + 12 = 48 and a file of 44
// + 12 = 56 bytes.
TEST(GameUtilsAudioTest, GetWavPicksEverySecondSampleAtHalfTheRateAndItsSizesCountThem) {
    struct Case {
        int samples;
        std::size_t fileSize;
        std::uint32_t riffSize, dataSize;
        std::vector<int16_t> picked;
    };
    const Case cases[] = {{10, 54, 46, 10, {0, 2000, 4000, 6000, 8000}},
                          {11, 56, 48, 12, {0, 2000, 4000, 6000, 8000, 10000}},
                          {1, 46, 38, 2, {0}},
                          {0, 44, 36, 0, {}}};
    for (const Case& c : cases) {
        const Bytes wav = GameUtils::GetWav(Ramp(c.samples), 8000, 16000);
        ASSERT_EQ(wav.size(), c.fileSize) << c.samples;
        EXPECT_EQ(U32(wav, 4), c.riffSize) << c.samples;
        EXPECT_EQ(U32(wav, 40), c.dataSize) << c.samples;
        std::vector<int16_t> picked;
        for (std::size_t i = 0; i < c.dataSize / 2; ++i) {
            picked.push_back(Sample(wav, i));
        }
        EXPECT_EQ(picked, c.picked) << c.samples;
    }
}

TEST(GameUtilsAudioTest, TheWavHeaderIsMono16BitPcmWithTheRateOfEachCall) {
    const Bytes wav = GameUtils::GetWav({0.0f, 0.5f, -0.5f}, 16000, 16000);
    // Three samples give 6 bytes of data and a RIFF size of 36 + 6 = 42. The rate bytes 0x80 0x3E
    // are 16000, and the byte rate 0x00 0x7D is 32000, two bytes for each sample of the single
    // channel.
    const Bytes header{'R', 'I', 'F', 'F', 42, 0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
                       ' ', 16,  0,   0,   0,  1, 0,   1,   0,   0x80, 0x3E, 0,   0,   0x00, 0x7D,
                       0,   0,   2,   0,   16, 0, 'd', 'a', 't', 'a',  6,    0,   0,   0};
    ASSERT_EQ(wav.size(), 50u);
    EXPECT_EQ(Bytes(wav.begin(), wav.begin() + 44), header);
    // 0.5 × 32767 is 16383.5, cut towards zero on both sides.
    EXPECT_EQ((std::vector<int16_t>{Sample(wav, 0), Sample(wav, 1), Sample(wav, 2)}),
              (std::vector<int16_t>{0, 16383, -16383}));
    // A later call at another rate carries that rate; the shared constant part is untouched.
    const Bytes other = GameUtils::GetWav({0.0f, 0.5f, -0.5f}, 44100, 16000);
    EXPECT_EQ(U32(other, 24), 44100u);
    // The byte rate has to follow the sample rate: 44100 × 2.
    EXPECT_EQ(U32(other, 28), 88200u);
    // Going back to the first rate shows that nothing of the call at 44100 Hz has stayed behind.
    EXPECT_EQ(U32(GameUtils::GetWav({0.0f}, 16000, 16000), 24), 16000u);
    // Upsampling repeats: 44100 / 16000 Hz turns 3 samples into 9.
    EXPECT_EQ(U32(other, 40), 18u);
    // Output sample i takes the input at i × 16000 / 44100, rounded down. For 2 that is 0.73,
    // still input 0; for 3 it is 1.09, input 1.
    EXPECT_EQ(Sample(other, 2), 0);
    EXPECT_EQ(Sample(other, 3), 16383);
}

TEST(GameUtilsAudioTest, GetWavRefusesRatesBelowOne) {
    // Each pair has one bad rate beside a good one, so both arguments must be checked on their
    // own.
    for (auto [wavHz, soundHz] : {std::pair{0, 16000}, {16000, 0}, {-8000, 16000}}) {
        EXPECT_THROW(GameUtils::GetWav({0.1f}, wavHz, soundHz), std::invalid_argument)
            << wavHz << " " << soundHz;
    }
}

// Each row gives a sample, its two bytes with the low one first, and the value read back. Full
// scale is 32767 on both sides, so -1 becomes 0x8001 and not 0x8000, and larger values are clamped
// to the same limits.
TEST(GameUtilsAudioTest, PcmRoundTripsHoldTheExtremesAndClampBeyondThem) {
    struct Case {
        float sample;
        std::uint8_t lo, hi;
        float back;
    };
    // NaN compares false with both limits, so a plain clamp would let it through; it has to become
    // silence.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {1.0f, 0xFF, 0x7F, 1.0f},
        {-1.0f, 0x01, 0x80, -1.0f},
        {0.0f, 0x00, 0x00, 0.0f},
        {1.5f, 0xFF, 0x7F, 1.0f},
        {-7.0f, 0x01, 0x80, -1.0f},
        {nan, 0x00, 0x00, 0.0f},
        // Truncated towards zero: 0.5 × 32767 = 16383.5.
        {0.5f, 0xFF, 0x3F, 16383.0f / 32767.0f},
        {-0.5f, 0x01, 0xC0, -16383.0f / 32767.0f},
    };
    for (const Case& c : cases) {
        const Bytes b = GameUtils::GetClipByte({c.sample});
        ASSERT_EQ(b.size(), 2u);
        EXPECT_EQ(b[0], c.lo) << c.sample;
        EXPECT_EQ(b[1], c.hi) << c.sample;
        const std::vector<float> back = GameUtils::GetFloatByByte(b);
        ASSERT_EQ(back.size(), 1u);
        EXPECT_FLOAT_EQ(back[0], c.back) << c.sample;
    }
    // The lowest 16-bit value lies just below -1.
    EXPECT_FLOAT_EQ(GameUtils::GetFloatByByte(Bytes{0x00, 0x80})[0], -32768.0f / 32767.0f);
}

TEST(GameUtilsAudioTest, GetFloatByByteReadsWholePairsOnly) {
    // Five bytes hold two samples, and the odd last byte is dropped.
    EXPECT_EQ(GameUtils::GetFloatByByte(Bytes{0xFF, 0x7F, 0x01, 0x80, 0x42}).size(), 2u);
    EXPECT_TRUE(GameUtils::GetFloatByByte(Bytes{0x42}).empty());
    EXPECT_TRUE(GameUtils::GetFloatByByte(Bytes{}).empty());
}

// The input is mono. The clip's sample count is per channel, so two samples on two channels make
// four interleaved values.
TEST(GameUtilsAudioTest, GetClipRepeatsEachSampleOnEveryChannel) {
    auto stereo = GameUtils::GetClip("voice", 2, 16000, {0.25f, -0.5f});
    EXPECT_EQ(stereo->Name(), "voice");
    EXPECT_EQ(stereo->Samples(), 2);
    EXPECT_EQ(stereo->Channels(), 2);
    EXPECT_EQ(stereo->Frequency(), 16000);
    EXPECT_FALSE(stereo->IsStreamed());
    EXPECT_EQ(stereo->Data(), (std::vector<float>{0.25f, 0.25f, -0.5f, -0.5f}));
    auto mono = GameUtils::GetClip("mono", 1, 8000, {0.25f, -0.5f, 1.0f});
    EXPECT_EQ(mono->Data(), (std::vector<float>{0.25f, -0.5f, 1.0f}));
    EXPECT_THROW(GameUtils::GetClip("none", 0, 8000, {0.1f}), std::invalid_argument);
    EXPECT_THROW(GameUtils::GetClip("slow", 1, 0, {0.1f}), std::invalid_argument);
}

// The range includes its start and excludes its end: 1 to 4 gives three samples, and an end equal
// to the clip's length of 5 is allowed.
TEST(GameUtilsAudioTest, GetClipFloatsCutsARangeOutOfTheClip) {
    auto clip = GameUtils::GetClip("c", 1, 8000, {0.0f, 0.1f, 0.2f, 0.3f, 0.4f});
    EXPECT_EQ(GameUtils::GetClipFloats(clip, 1, 4), (std::vector<float>{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(GameUtils::GetClipFloats(clip, 0, 5).size(), 5u);
    EXPECT_TRUE(GameUtils::GetClipFloats(clip, 3, 3).empty());
    // A start behind the end gives an empty result, not an error, as long as both lie within the
    // clip.
    EXPECT_TRUE(GameUtils::GetClipFloats(clip, 4, 2).empty());
    EXPECT_THROW(GameUtils::GetClipFloats(clip, 2, 6), std::out_of_range);
    EXPECT_THROW(GameUtils::GetClipFloats(clip, -1, 2), std::out_of_range);
    EXPECT_THROW(GameUtils::GetClipFloats(nullptr, 0, 1), std::invalid_argument);
}

// Full scale comes back exactly, while 0.5 comes back as 16383 / 32767, because writing cut off
// the fraction.
TEST(GameUtilsAudioTest, ReadWavGivesBackWhatGetWavWrote) {
    const Bytes wav = GameUtils::GetWav({0.0f, 0.5f, -1.0f, 1.0f}, 22050, 22050);
    const GameUtils::WavSound sound = GameUtils::ReadWav(wav);
    EXPECT_EQ(sound.sampleRate, 22050);
    EXPECT_EQ(sound.channels, 1);
    EXPECT_EQ(sound.samples, (std::vector<float>{0.0f, 16383.0f / 32767.0f, -1.0f, 1.0f}));
}

TEST(GameUtilsAudioTest, ReadWavRefusesMalformedFilesAndReadsOnlyTheSamplesThatAreThere) {
    const Bytes good = GameUtils::GetWav({0.1f, 0.2f, 0.3f}, 8000, 8000);  // 50 bytes
    // Each call changes a fresh copy of the good file at one offset, so a case fails for a single
    // reason. The offsets used are 0 for the RIFF mark, 8 for WAVE, 12 for the format chunk's
    // name, 16 for its size, 20 for the sample format, 22 for the channels, 34 for the bits, 36
    // for the data chunk's name and 40 for its size.
    auto with = [&](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
        Bytes b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    // Refused, each with its reason.
    const std::pair<Bytes, const char*> bad[] = {
        {Bytes(good.begin(), good.begin() + 43), "too short"},
        {Bytes{}, "too short"},
        {with(0, {'R', 'I', 'F', 'X'}), "RIFF/WAVE"},
        {with(8, {'A', 'V', 'I', ' '}), "RIFF/WAVE"},
        {with(20, {3, 0}), "16-bit PCM"},                       // floating-point samples
        {with(34, {8, 0}), "16-bit PCM"},                       // 8 bits
        {with(22, {0, 0}), "channel count"},                    // no channels
        {with(12, {'j', 'u', 'n', 'k'}), "before the format"},  // the format chunk renamed: skipped
        {with(36, {'l', 'i', 's', 't'}), "no data"},            // the data chunk renamed
        {with(16, {8, 0, 0, 0}), "format chunk is too short"},
        {with(16, {0xFF, 0xFF, 0xFF, 0xFF}), "no data"},  // a format chunk that runs past the end
    };
    for (const auto& [bytes, why] : bad) {
        // The exception is caught by hand because its message matters too: a file refused for the
        // wrong reason must fail the test.
        try {
            GameUtils::ReadWav(bytes);
            ADD_FAILURE() << "accepted a file that should fail with: " << why;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(why), std::string::npos) << e.what();
        }
    }
    // Sizes that disagree with the length: what is there is read, nothing beyond the end.
    EXPECT_EQ(GameUtils::ReadWav(with(40, {0xFF, 0xFF, 0xFF, 0x7F})).samples.size(),
              3u);                                                             // data size too large
    EXPECT_EQ(GameUtils::ReadWav(with(4, {0, 0, 0, 0})).samples.size(), 3u);   // RIFF size 0
    // A data size of 4 holds two samples, although six bytes are there.
    EXPECT_EQ(GameUtils::ReadWav(with(40, {4, 0, 0, 0})).samples.size(), 2u);  // data size smaller
    // Of the six data bytes five remain, which are two whole samples and one stray byte.
    EXPECT_EQ(GameUtils::ReadWav(Bytes(good.begin(), good.end() - 1)).samples.size(), 2u);  // cut in a sample
    EXPECT_TRUE(GameUtils::ReadWav(Bytes(good.begin(), good.begin() + 44)).samples.empty());
    // A stereo file keeps whole frames.
    Bytes stereo = with(22, {2, 0});
    EXPECT_EQ(GameUtils::ReadWav(stereo).channels, 2);
    // A stereo frame takes 4 bytes, so the 6 bytes of data hold one whole frame, which is two
    // samples; the remaining 2 bytes are left out.
    EXPECT_EQ(GameUtils::ReadWav(stereo).samples.size(), 2u);
}

}  // namespace
