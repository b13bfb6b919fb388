// The mixer and audio sources: what an output pulls (volume, resampling, channels, the sum clamped, ended
// sounds dropped) and sounds that end with the frames' time where no output is attached.
#include <gtest/gtest.h>

#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/SceneObject.h"
#include "engine/testing/World.h"

namespace {

using engine::AudioClip;
using engine::AudioMixer;

std::shared_ptr<AudioClip> Clip(int frames, int channels, int frequency, std::vector<float> frame) {
    auto clip = AudioClip::Create("c", frames, channels, frequency);
    std::vector<float> data;
    for (int i = 0; i < frames; ++i) {
        data.insert(data.end(), frame.begin(), frame.end());
    }
    clip->SetData(data, 0);
    return clip;
}

TEST(AudioMixerTest, MixesSoundsAtTheirVolumeAndRateIntoTheOutputsChannels) {
    engine::testing::World world;
    int a = 0, b = 0;
    // Mono at the output's rate: on both channels, for its 100 frames.
    AudioMixer::Play(&a, *Clip(100, 1, 48000, {0.5f}), 0.5f);
    // Stereo at half the rate: twice as many output frames, left and right kept apart.
    AudioMixer::Play(&b, *Clip(100, 2, 24000, {0.2f, -0.4f}), 1.0f);
    std::vector<float> out(2 * 300, 9.0f);
    AudioMixer::Mix(out.data(), 300, 2, 48000);
    EXPECT_FLOAT_EQ(out[2 * 50], 0.25f + 0.2f);
    EXPECT_FLOAT_EQ(out[2 * 50 + 1], 0.25f - 0.4f);
    EXPECT_FLOAT_EQ(out[2 * 150], 0.2f) << "the mono sound has ended";
    EXPECT_FLOAT_EQ(out[2 * 250], 0.0f) << "both have ended; the buffer is filled with silence";
    EXPECT_EQ(AudioMixer::Playing(), 0u) << "ended sounds are dropped";

    // Loud sounds add up to no more than full scale.
    AudioMixer::Play(&a, *Clip(10, 1, 48000, {0.9f}), 1.0f);
    AudioMixer::Play(&b, *Clip(10, 1, 48000, {0.9f}), 1.0f);
    AudioMixer::Mix(out.data(), 1, 2, 48000);
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    AudioMixer::Stop(&a);
    EXPECT_FALSE(AudioMixer::IsPlaying(&a));
    EXPECT_TRUE(AudioMixer::IsPlaying(&b));
}

TEST(AudioSourceTest, WithoutAnOutputASoundEndsWhenItsTimeHasPassed) {
    engine::testing::World world;
    auto source = engine::SceneObject::Create("s")->AddComponent<engine::AudioSource>();
    auto clip = Clip(4800, 1, 48000, {0.1f});  // 0.1 s
    source->PlayOneShot(*clip, 0.5f);
    EXPECT_TRUE(source->IsPlaying());
    world.Step(0.05);
    EXPECT_TRUE(source->IsPlaying());
    world.Step(0.06);
    EXPECT_FALSE(source->IsPlaying());

    source->clip = clip;
    source->Play();
    EXPECT_TRUE(source->IsPlaying());
    source->SetEnabled(false);
    EXPECT_FALSE(source->IsPlaying()) << "disabling a source stops its sounds";
    source->PlayOneShot(*clip);
    EXPECT_FALSE(source->IsPlaying()) << "a disabled source plays nothing";
}

}  // namespace
