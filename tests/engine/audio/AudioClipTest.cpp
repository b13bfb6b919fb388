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
    EXPECT_THROW(AudioClip::Create("x", 2000000000, 8, 8000), std::invalid_argument) << "too long to hold";
}

}  // namespace
}  // namespace engine
