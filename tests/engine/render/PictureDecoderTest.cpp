// The picture decoder: every PNG sample layout, JPEG colour, grey, CMYK and progressive files, the BMP
// forms the picker offers, row order and channel choice, and a table of hostile and broken files that are
// refused with their reason, the size limit among them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "PictureSamples.h"
#include "engine/render/PictureDecoder.h"

namespace engine {
namespace {

using testing::PngColor;
using testing::PngSample;
using Rgba = std::vector<uint8_t>;  // width × height × 4, rows from the top

// Feeds encoded pictures to PictureDecoder and compares the pixels, channel count, size or error
// text with known values. Samples come from the writers in engine::testing; Decode packs the
// options and the outcome into a Result, and ToRgba brings any layout and row order to one form,
// so one expected table serves several decodings. The refusal and working-memory tests call the
// decoder directly, because they need control of the output object or of options that Decode does
// not take.
struct Result {
    bool ok = false;
    DecodedPicture picture;
    std::string error;
};

// With channels at 0 the tests expect the layout that suits the file, from 1 to 4 channels; 4 asks
// for RGBA whatever the file holds.
Result Decode(const std::string& bytes, int channels, bool bottomUp = false, bool allowBmp = false,
              int maxDimension = 8192) {
    PictureDecodeOptions o;
    o.channels = channels;
    o.bottomUp = bottomUp;
    o.allowBmp = allowBmp;
    o.maxDimension = maxDimension;
    Result r;
    r.ok = PictureDecoder::Decode(bytes, o, r.picture, r.error);
    return r;
}

// Any decoded picture as RGBA rows from the top.
Rgba ToRgba(const DecodedPicture& p, bool bottomUp = false) {
    Rgba out;
    const std::size_t stride = static_cast<std::size_t>(p.width) * p.channels;
    for (int y = 0; y < p.height; ++y) {
        // Reading a bottom-up picture from its last stored row back to the first restores top-down
        // order, so a flipped decode can be compared with the same expected pixels.
        const int row = bottomUp ? p.height - 1 - y : y;
        for (int x = 0; x < p.width; ++x) {
            const uint8_t* s = p.pixels.data() + stride * row + static_cast<std::size_t>(x) * p.channels;
            // One or two channels mean a single grey sample, which is repeated into red, green and
            // blue.
            const bool grey = p.channels <= 2;
            out.push_back(s[0]);
            out.push_back(grey ? s[0] : s[1]);
            out.push_back(grey ? s[0] : s[2]);
            // Alpha is the second byte of two and the fourth of four; layouts of one or three
            // channels have none and count as opaque.
            out.push_back(p.channels == 2 ? s[1] : p.channels == 4 ? s[3] : 255);
        }
    }
    return out;
}

TEST(PictureDecoder, EveryPngSampleLayoutDecodesExactlyInBothRowOrdersAndChannelChoices) {
    struct Case {
        const char* name;
        PngSample sample;
        // Channel count expected when the decoder is asked for 0, that is, when the file decides.
        int keptChannels;
        Rgba expected;
    };
    // Five columns just reach the second Adam7 pass, which starts at column 4, while three rows
    // leave the third pass, which starts at row 4, without pixels. The decoder has to cope with
    // both.
    PngSample interlaced{5, 3, PngColor::Rgb, 8, true, {}, {}, {}};
    Rgba interlacedRgba;
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            // Each pixel gets its own value, and the largest, 4 × 40 and 2 × 80, are both 160 and
            // fit a byte. A pixel put in the wrong place by the interlacing therefore shows up.
            const uint8_t px[] = {static_cast<uint8_t>(x * 40), static_cast<uint8_t>(y * 80),
                                  static_cast<uint8_t>(x + y)};
            interlaced.rows.insert(interlaced.rows.end(), px, px + 3);
            interlacedRgba.insert(interlacedRgba.end(), {px[0], px[1], px[2], 255});
        }
    }
    // Low bit depths are read from the top bit down: 0b10110010 is white, black, white, white,
    // black, black, white, black. 0x1B is 00 01 10 11, the palette entries 0, 1, 2 and 3 in turn.
    // The transparency list {255, 0} covers entries 0 and 1, so entry 1 is clear and the two
    // entries beyond the list are opaque; having transparency at all makes the kept layout four
    // channels.
    const std::vector<Case> cases = {
        {"RGBA",
         {2,
          2,
          PngColor::Rgba,
          8,
          false,
          {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160}},
         4,
         {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160}},
        {"RGB", {2, 1, PngColor::Rgb, 8, false, {1, 2, 3, 4, 5, 6}}, 3, {1, 2, 3, 255, 4, 5, 6, 255}},
        {"grey, 1 bit",
         {8, 1, PngColor::Grey, 1, false, {0b10110010}},
         1,
         {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255,
          0,   0,   0,   255, 0, 0, 0, 255, 255, 255, 255, 255, 0,   0,   0,   255}},
        {"grey and alpha",
         {1, 2, PngColor::GreyAlpha, 8, false, {7, 200, 9, 0}},
         2,
         {7, 7, 7, 200, 9, 9, 9, 0}},
        {"palette of 2 bits with a transparent entry",
         {4, 1, PngColor::Palette, 2, false, {0x1B}, {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9}, {255, 0}},
         4,
         {255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 255, 9, 9, 9, 255}},
        {"RGB, 16 bits (the high byte counts)",
         {1, 1, PngColor::Rgb, 16, false, {0x12, 0x34, 0xAB, 0xCD, 0x00, 0xFF}},
         3,
         {0x12, 0xAB, 0x00, 255}},
        {"interlaced", interlaced, 3, interlacedRgba},
    };
    for (const auto& c : cases) {
        const std::string png = testing::WritePng(c.sample);
        // Asked for four channels, the decoder's bytes must match the table directly, without
        // going through ToRgba.
        const Result rgba = Decode(png, 4);
        ASSERT_TRUE(rgba.ok) << c.name << ": " << rgba.error;
        EXPECT_EQ(rgba.picture.channels, 4) << c.name;
        EXPECT_EQ(rgba.picture.width, c.sample.width) << c.name;
        EXPECT_EQ(rgba.picture.height, c.sample.height) << c.name;
        EXPECT_EQ(rgba.picture.pixels, c.expected) << c.name;

        // The same file in its own layout; ToRgba widens it, so the table still applies.
        const Result kept = Decode(png, 0);
        ASSERT_TRUE(kept.ok) << c.name << ": " << kept.error;
        EXPECT_EQ(kept.picture.channels, c.keptChannels) << c.name;
        EXPECT_EQ(ToRgba(kept.picture), c.expected) << c.name;

        // Told that the rows are bottom-up, ToRgba undoes the flip. A decoder that ignored the
        // option would come out upside down here.
        const Result flipped = Decode(png, 4, true);
        ASSERT_TRUE(flipped.ok) << c.name;
        EXPECT_EQ(ToRgba(flipped.picture, true), c.expected) << c.name << ": rows from the bottom";
    }
}

// 16 × 16 in four solid quadrants: red, green (top), blue, white (bottom).
std::vector<uint8_t> Quadrants(int components) {
    std::vector<uint8_t> s;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // Integer division gives 0 or 1 for each half: x 12, y 4 gives 0 × 2 + 1 = 1, the
            // green quadrant.
            const int q = (y / 8) * 2 + x / 8;
            if (components == 4) {
                // Inverted CMYK: 255 is no ink. Red is no cyan ink, full magenta and yellow, no black.
                const uint8_t cmyk[4][4] = {
                    {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
                s.insert(s.end(), cmyk[q], cmyk[q] + 4);
            } else {
                const uint8_t rgb[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
                s.insert(s.end(), rgb[q], rgb[q] + 3);
            }
        }
    }
    return s;
}

// Looks at one pixel in the middle of each quadrant and allows a difference of 8 per colour
// channel, since JPEG does not give samples back exactly. Alpha has to be exactly 255.
void ExpectQuadrants(const Rgba& rgba, const std::string& name) {
    const int centres[4][2] = {{4, 4}, {12, 4}, {4, 12}, {12, 12}};
    const int colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    // The indexing below relies on this size. A failed ASSERT leaves just this helper, and the
    // calling test goes on.
    ASSERT_EQ(rgba.size(), 16u * 16u * 4u) << name;
    for (int q = 0; q < 4; ++q) {
        // Row times 16 plus column, times 4 bytes: the centre of the last quadrant is (12 × 16 +
        // 12) × 4 = 816.
        const uint8_t* p = &rgba[(static_cast<std::size_t>(centres[q][1]) * 16 + centres[q][0]) * 4];
        for (int i = 0; i < 3; ++i) {
            EXPECT_LE(std::abs(p[i] - colours[q][i]), 8) << name << ", quadrant " << q << ", channel " << i;
        }
        EXPECT_EQ(p[3], 255) << name;
    }
}

TEST(PictureDecoder, JpegColourGreyCmykAndProgressiveFilesDecodeToTheirColours) {
    for (bool progressive : {false, true}) {
        // Each quadrant is exactly one 8 × 8 JPEG block, and WriteJpeg does not subsample the
        // colours, so every block is of one colour and no edge blurs into its neighbour.
        const std::string jpeg = testing::WriteJpeg(16, 16, 3, Quadrants(3), progressive);
        const std::string name = progressive ? "progressive" : "baseline";
        const Result kept = Decode(jpeg, 0);
        ASSERT_TRUE(kept.ok) << name << ": " << kept.error;
        EXPECT_EQ(kept.picture.channels, 3) << name;
        ExpectQuadrants(ToRgba(kept.picture), name);
        const Result flipped = Decode(jpeg, 4, true);
        ASSERT_TRUE(flipped.ok) << name;
        EXPECT_EQ(flipped.picture.channels, 4);
        ExpectQuadrants(ToRgba(flipped.picture, true), name + " from the bottom");
    }

    // Four ink components go in and three channels must come out: the decoder turns CMYK into RGB
    // even when asked to keep the file's layout. The samples are inverted, so reading them the
    // other way round would give wrong colours.
    const Result cmyk = Decode(testing::WriteJpeg(16, 16, 4, Quadrants(4), false), 0);
    ASSERT_TRUE(cmyk.ok) << cmyk.error;
    EXPECT_EQ(cmyk.picture.channels, 3);
    ExpectQuadrants(ToRgba(cmyk.picture), "CMYK");

    const Result grey = Decode(testing::WriteJpeg(8, 8, 1, std::vector<uint8_t>(64, 128), false), 0);
    ASSERT_TRUE(grey.ok) << grey.error;
    EXPECT_EQ(grey.picture.channels, 1);
    // Index 27 is row 3, column 3 of the 8 × 8 picture, as one channel means one byte per pixel.
    EXPECT_LE(std::abs(grey.picture.pixels[27] - 128), 2);
    const Result greyRgba = Decode(testing::WriteJpeg(8, 8, 1, std::vector<uint8_t>(64, 128), false), 4);
    ASSERT_TRUE(greyRgba.ok) << greyRgba.error;
    EXPECT_EQ(greyRgba.picture.pixels.size(), 8u * 8u * 4u);
    // Byte 3 is the alpha of the first pixel, which a grey JPEG does not have and the decoder must
    // fill in.
    EXPECT_EQ(greyRgba.picture.pixels[3], 255);
}

TEST(PictureDecoder, BmpFormsDecodeWhenAllowed) {
    // BMP stores colours as blue, green, red, so the file bytes 3, 2, 1 are expected as 1, 2, 3.
    // Packed pixels start at the high end of a byte: 0x10 at 4 bits is index 1 and then 0, and a
    // 9-pixel row at 1 bit ends in the top bit of its second byte. 16-bit values are
    // little-endian: the bytes 00 7C make 0x7C00, whose five red bits are all set and widen to
    // 255.
    struct Case {
        const char* name;
        std::string file;
        // Three for palette and 16-bit files as well; four is expected for the 32-bit ones, even
        // when their fourth bytes are all zero.
        int keptChannels;
        Rgba expected;  // 2 × 2 or wider, rows from the top
    };
    // File rows are stored from the bottom unless the height is negative.
    const std::vector<Case> cases = {
        {"24 bits, rows from the bottom",
         testing::WriteBmp(2, 2, 24, {{3, 2, 1, 6, 5, 4}, {9, 8, 7, 12, 11, 10}}),
         3,
         {7, 8, 9, 255, 10, 11, 12, 255, 1, 2, 3, 255, 4, 5, 6, 255}},
        {"24 bits, rows from the top",
         testing::WriteBmp(2, -2, 24, {{3, 2, 1, 6, 5, 4}, {9, 8, 7, 12, 11, 10}}),
         3,
         {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}},
        {"1 bit across a byte",
         testing::WriteBmp(9, 1, 1, {{0b10000001, 0b10000000}}, {0, 0, 0, 255, 255, 255}),
         3,
         {255, 255, 255, 255, 0, 0,   0, 255, 0, 0,   0,   255, 0,   0,   0,   255, 0,   0,
          0,   255, 0,   0,   0, 255, 0, 0,   0, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        {"4 bits",
         testing::WriteBmp(2, 1, 4, {{0x10}}, {0, 0, 0, 30, 20, 10}),
         3,
         {10, 20, 30, 255, 0, 0, 0, 255}},
        {"8 bits, an index past the palette is black",
         testing::WriteBmp(2, 1, 8, {{1, 7}}, {1, 1, 1, 255, 0, 0}),
         3,
         {0, 0, 255, 255, 0, 0, 0, 255}},
        {"16 bits, 5-5-5",
         testing::WriteBmp(2, 1, 16, {{0x00, 0x7C, 0x1F, 0x00}}),
         3,
         {255, 0, 0, 255, 0, 0, 255, 255}},
        {"16 bits, 5-6-5 masks",
         testing::WriteBmp(1, 1, 16, {{0xE0, 0x07}}, {}, {0xF800, 0x07E0, 0x001F}),
         3,
         {0, 255, 0, 255}},
        {"32 bits with alpha", testing::WriteBmp(1, 1, 32, {{30, 20, 10, 128}}), 4, {10, 20, 30, 128}},
        {"32 bits, fourth bytes all zero: opaque",
         testing::WriteBmp(2, 1, 32, {{30, 20, 10, 0, 3, 2, 1, 0}}),
         4,
         {10, 20, 30, 255, 1, 2, 3, 255}},
    };
    for (const auto& c : cases) {
        // BMP has to be allowed explicitly; a later test checks that it is refused otherwise.
        const Result kept = Decode(c.file, 0, false, true);
        ASSERT_TRUE(kept.ok) << c.name << ": " << kept.error;
        EXPECT_EQ(kept.picture.channels, c.keptChannels) << c.name;
        EXPECT_EQ(ToRgba(kept.picture), c.expected) << c.name;
        const Result flipped = Decode(c.file, 4, true, true);
        ASSERT_TRUE(flipped.ok) << c.name;
        EXPECT_EQ(ToRgba(flipped.picture, true), c.expected) << c.name << ": rows from the bottom";
    }
}

// The JPEG that overran the Huffman tables of the decoder used before: a table whose counts add up to
// more than 256, cut off after 20 bytes; and the same with every count present.
const std::string kHuffmanJpeg20(
    "\xFF\xD8\xFF\xC4\x00\x13\x00\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 20);
// The segment length 0x0013 is 19 bytes: two for the length itself, one for the table's number and
// 16 counts. The 20-byte file holds 13 of those counts, and these three complete them. Their sum
// is 16 × 255 = 4080.
const std::string kHuffmanJpeg23 = kHuffmanJpeg20 + "\xFF\xFF\xFF";

TEST(PictureDecoder, HostileAndBrokenFilesAreRefusedWithTheirReasonLeavingTheOutputAlone) {
    // Uneven samples give the files a pixel part larger than their headers, so that cutting them
    // in half lands in the pixel data.
    std::vector<uint8_t> noise(64 * 64 * 3);
    for (std::size_t i = 0; i < noise.size(); ++i) {
        noise[i] = static_cast<uint8_t>((i * 7919) >> 3);
    }
    const std::string png = testing::WritePng({64, 64, PngColor::Rgb, 8, false, noise});
    const std::string jpeg = testing::WriteJpeg(64, 64, 3, noise, false);
    std::string sofTooWide = jpeg;
    // The frame header's height and width (after FF C0, length and precision).
    const auto sof = sofTooWide.find("\xFF\xC0");
    // Without the marker the offsets below would be counted from npos, so the test has to stop
    // here.
    ASSERT_NE(sof, std::string::npos);
    sofTooWide[sof + 7] = '\x23';  // width 0x2328 = 9000
    sofTooWide[sof + 8] = '\x28';
    std::string rle = testing::WriteBmp(2, 1, 8, {{0, 0}}, {0, 0, 0});
    // The compression field is byte 16 of the info header, which follows a 14-byte file header: 14
    // + 16 = 30.
    rle[30] = 1;  // compression: 8-bit run lengths
    std::string wideBmp = testing::WriteBmp(1, 1, 24, {{0, 0, 0}});
    // The width starts at 14 + 4 = 18, lowest byte first. A0 86 01 and the untouched zero byte
    // make 0x000186A0.
    wideBmp[18] = '\xA0';  // width 100000
    wideBmp[19] = '\x86';
    wideBmp[20] = '\x01';
    // Three palette entries, where one bit per pixel can tell just two apart.
    std::string bigPalette = testing::WriteBmp(1, 1, 1, {{0}}, {0, 0, 0, 1, 1, 1, 2, 2, 2});

    struct Case {
        const char* name;
        std::string bytes;
        bool allowBmp;
        // Part of the expected message; the check looks for it anywhere in the error.
        const char* error;
    };
    // In the damaged PNG, byte 16 is the first byte of the width, after the 8-byte signature and
    // the chunk's length and name. Changing it makes the width huge and also breaks the chunk's
    // checksum, and the file must be reported as broken, not as too large. The cut BMP has 54
    // header bytes and 12 bytes a row, so 70 bytes leave one row and 4 bytes of the next. The last
    // BMP ends after 22 of its 54 header bytes.
    const std::vector<Case> cases = {
        {"no bytes", "", false, "not a picture: no bytes"},
        {"text", "hello, not a picture", false, "not a picture: neither PNG nor JPEG"},
        {"a BMP where only PNG and JPEG are taken", testing::WriteBmp(1, 1, 24, {{0, 0, 0}}), false,
         "neither PNG nor JPEG"},
        {"Huffman counts above 256, cut at 20 bytes", kHuffmanJpeg20, false, "broken JPEG data"},
        {"Huffman counts above 256", kHuffmanJpeg23, false, "Bogus Huffman table"},
        {"PNG cut in its pixel data", png.substr(0, png.size() / 2), false, "broken PNG data"},
        {"PNG with a damaged header", png.substr(0, 16) + "\x7F" + png.substr(17), false, "broken PNG data"},
        {"PNG wider than the limit",
         testing::WritePng({9000, 1, PngColor::Grey, 8, false, std::vector<uint8_t>(9000)}), false,
         "picture too large: 9000x1 (at most 8192 on each side)"},
        {"JPEG cut in its scan", jpeg.substr(0, jpeg.size() / 2), false, "broken JPEG data"},
        {"JPEG wider than the limit", sofTooWide, false, "picture too large: 9000x64"},
        {"BMP with run lengths", rle, true, "compressed pixel data is not supported"},
        {"BMP cut in its pixels", testing::WriteBmp(4, 4, 24, {{0}, {0}, {0}, {0}}).substr(0, 70), true,
         "the pixel data ends early"},
        {"BMP wider than the limit", wideBmp, true, "picture too large: 100000x1"},
        {"BMP palette larger than its bits allow", bigPalette, true, "palette larger"},
        {"BMP header cut", std::string("BM") + std::string(20, '\0'), true, "the header ends early"},
    };
    for (const auto& c : cases) {
        PictureDecodeOptions o;
        o.channels = 4;
        o.allowBmp = c.allowBmp;
        DecodedPicture out;
        // Marks that no decode of these files would produce; finding them unchanged afterwards
        // shows that a failed call did not write to the output.
        out.width = 7;
        out.pixels = {1, 2, 3};
        std::string error;
        EXPECT_FALSE(PictureDecoder::Decode(c.bytes, o, out, error)) << c.name;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(out.width, 7) << c.name;
        EXPECT_EQ(out.pixels, (std::vector<uint8_t>{1, 2, 3})) << c.name;
    }
}

// Uses one picture and one limit for both kinds of JPEG. 64 × 64 × 3 coefficients at 2 bytes each
// are 24576 bytes, above the 16384 allowed, and a progressive file needs them all held until its
// last scan.
TEST(PictureDecoder, AProgressiveJpegNeedingMoreWorkingMemoryThanAllowedIsRefused) {
    std::vector<uint8_t> samples(64 * 64 * 3, 90);
    PictureDecodeOptions o;
    o.maxWorkingMemory = 16 << 10;  // a 64 × 64 progressive colour file keeps 24 KiB of coefficients
    DecodedPicture out;
    std::string error;
    EXPECT_FALSE(PictureDecoder::Decode(testing::WriteJpeg(64, 64, 3, samples, true), o, out, error));
    EXPECT_EQ(error, "picture too large: 64x64 needs more than 16384 bytes to decode");
    // Same samples, same options: the encoding alone makes the difference.
    EXPECT_TRUE(PictureDecoder::Decode(testing::WriteJpeg(64, 64, 3, samples, false), o, out, error))
        << "a baseline file is decoded row by row: " << error;
}

TEST(PictureDecoder, TheSizeLimitHoldsAtItsValueOnEachSide) {
    // The limit itself is still accepted and one more is not, for width and height alike. Small
    // limits show that the option is obeyed and not a fixed 8192.
    for (auto [w, h, limit, ok] : std::vector<std::tuple<int, int, int, bool>>{{8192, 1, 8192, true},
                                                                               {1, 8192, 8192, true},
                                                                               {8193, 1, 8192, false},
                                                                               {9, 9, 8, false},
                                                                               {8, 8, 8, true}}) {
        const std::string png = testing::WritePng(
            {w, h, PngColor::Grey, 8, false, std::vector<uint8_t>(static_cast<std::size_t>(w) * h, 5)});
        // One grey byte per pixel keeps even the longest strip, 8193 × 1, small.
        const std::string jpeg =
            testing::WriteJpeg(w, h, 1, std::vector<uint8_t>(static_cast<std::size_t>(w) * h, 5), false);
        for (const std::string* file : {&png, &jpeg}) {
            // Both formats go through the same check, so a limit enforced for PNG alone would fail
            // here.
            const Result r = Decode(*file, 0, false, false, limit);
            EXPECT_EQ(r.ok, ok) << w << "x" << h << " at " << limit << ": " << r.error;
            if (!ok) {
                EXPECT_NE(r.error.find("picture too large"), std::string::npos) << r.error;
            }
        }
    }
}

}  // namespace
}  // namespace engine
