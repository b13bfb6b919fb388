// Pictures: PNG round trip, orientation, and refusal of what is not a picture.
#include <gtest/gtest.h>

#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"

namespace engine {
namespace {

// Encodes a small texture to PNG and decodes it again, feeds broken pictures to a texture that
// already has content, and checks how a sprite turns a pixel rectangle into texture coordinates.
// Pixels are addressed from the bottom-left, so marking two opposite corners differently exposes a
// flipped or mirrored result.
TEST(Texture2D, PngRoundTripKeepsPixelsAndOrientation) {
    Texture2D t(3, 2);
    t.SetPixel(0, 0, Color::Red());          // bottom-left
    t.SetPixel(2, 1, Color(0, 0, 1, 0.5f));  // top-right
    std::string png = t.EncodeToPNG();
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    auto back = Texture2D::Decode(png);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Width(), 3);
    EXPECT_EQ(back->Height(), 2);
    EXPECT_EQ(back->GetPixel(0, 0), Color::Red());
    uint8_t b[4];
    // Compared as bytes because half alpha has no exact 8-bit value: 0.5 × 255 = 127.5, which must
    // come back as 128.
    back->GetPixel(2, 1).ToBytes(b);
    EXPECT_EQ(b[2], 255);
    EXPECT_EQ(b[3], 128);
    EXPECT_EQ(back->GetPixel(1, 0), Color::Clear());
}

TEST(Texture2D, RefusesWhatIsNotAPictureAndKeepsItsContent) {
    Texture2D t(2, 2);
    t.SetPixel(1, 1, Color::Green());
    std::string good = t.EncodeToPNG();
    // A PNG header claiming 100000 × 100000 pixels: refused before any pixel memory is taken.
    std::string huge = good;
    // PNG stores integers big-endian, so the highest byte goes first.
    auto put32 = [&](std::size_t at, uint32_t v) {
        huge[at] = static_cast<char>(v >> 24);
        huge[at + 1] = static_cast<char>(v >> 16);
        huge[at + 2] = static_cast<char>(v >> 8);
        huge[at + 3] = static_cast<char>(v);
    };
    // Width sits at byte 16, after the 8-byte signature and the header chunk's 4-byte length and
    // 4-byte type; height follows at 20.
    put32(16, 100000);
    put32(20, 100000);
    const std::vector<std::pair<const char*, std::string>> bad = {
        {"empty", ""},
        {"text", "hello, not a picture"},
        {"truncated", good.substr(0, good.size() / 2)},
        {"huge", huge},
    };
    for (const auto& [name, bytes] : bad) {
        std::string error;
        EXPECT_FALSE(t.LoadImage(bytes, &error)) << name;
        EXPECT_FALSE(error.empty()) << name;
        EXPECT_EQ(t.Width(), 2) << name;
        EXPECT_EQ(t.GetPixel(1, 1), Color::Green()) << name;
    }
}

TEST(Sprite, TextureCoordinatesOfItsRectangle) {
    auto tex = std::make_shared<Texture2D>(200, 100);
    auto s = Sprite::Create(tex, Rect(50, 25, 100, 50));
    // The lower corner is 50/200 and 25/100, the upper one (50 + 100)/200 and (25 + 50)/100.
    EXPECT_EQ(s->UV(), Vector4(0.25f, 0.25f, 0.75f, 0.75f));
}

}  // namespace
}  // namespace engine
