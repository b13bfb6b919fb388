// Audio clips: interleaved data in and out with wrap-around offsets, and refusal of impossible shapes.
#include <gtest/gtest.h>

#include "engine/audio/AudioClip.h"

namespace engine {
namespace {

TEST(AudioClip, DataGoesInAndOutInterleavedAndWrapsAtTheEnd) {
    auto clip = AudioClip::Create("voice", 3, 2, 8000);
    EXPECT_FLOAT_EQ(clip->Length(), 3.0f / 8000.0f);
    ASSERT_TRUE(clip->SetData({1, 2, 3, 4, 5, 6}, 0));
    std::vector<float> out(4);
    ASSERT_TRUE(clip->GetData(out, 2));
    EXPECT_EQ(out, (std::vector<float>{5, 6, 1, 2})) << "from frame 2, wrapping to the start";
    ASSERT_TRUE(clip->SetData({9, 9}, 4));  // frame 4 is frame 1
    EXPECT_EQ(clip->Data(), (std::vector<float>{1, 2, 9, 9, 5, 6}));
    EXPECT_FALSE(clip->GetData(out, -1));
    EXPECT_FALSE(AudioClip::Create("empty", 0, 1, 8000)->GetData(out, 0));
}

TEST(AudioClip, ImpossibleShapesAreRefused) {
    EXPECT_THROW(AudioClip::Create("x", 10, 0, 8000), std::invalid_argument);
    EXPECT_THROW(AudioClip::Create("x", 10, 1, 0), std::invalid_argument);
    EXPECT_THROW(AudioClip::Create("x", -1, 1, 8000), std::invalid_argument);
    // One value more than a clip may hold, and an hour of 8 channels at 192 kHz (22 GiB): refused with the
    // reason before any memory is taken.
    for (auto [frames, channels] :
         {std::pair{int(AudioClip::kMaxSampleValues) + 1, 1}, std::pair{192000 * 3600, 8}}) {
        try {
            AudioClip::Create("x", frames, channels, 192000);
            ADD_FAILURE() << frames << " × " << channels << " accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find("more than the 33554432 sample values one clip may hold"),
                      std::string::npos)
                << e.what();
        }
    }
    EXPECT_EQ(AudioClip::Create("x", 1 << 20, 2, 48000)->Data().size(), std::size_t{2} << 20);
}

}  // namespace
}  // namespace engine
