// The GL tests' fixture and picture comparison: a headless GL device made current for each test (the
// test is skipped, with the reason, where EGL cannot give one), and pictures compared with a committed
// reference under tests/engine/gles/references/ within a tolerance. KESTREL_UPDATE_PICTURES=1 writes the
// references instead; a picture that differs is written beside the build for a look.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/gles/GlesDevice.h"
#include "engine/testing/World.h"

namespace engine {

class Texture2D;

namespace gltest {

class GlesTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 256;
    static constexpr int kHeight = 192;

    void SetUp() override;
    void TearDown() override;
    // One frame of the world, then the screen's picture.
    std::shared_ptr<Texture2D> Frame();

    std::unique_ptr<testing::World> world;
    std::shared_ptr<GlesDevice> device;
};

// How far two pictures are apart: the largest channel difference and how many pixels differ by more
// than `tolerance` in some channel.
struct PictureDifference {
    int largest = 0;
    int pixelsOver = 0;
    bool sizesDiffer = false;
};
PictureDifference Compare(const Texture2D& a, const Texture2D& b, int tolerance);

// Compares with the reference `name`.png: at most `allowedPixels` pixels may differ by more than
// `tolerance` in a channel.
::testing::AssertionResult MatchesReference(const Texture2D& picture, const std::string& name,
                                            int tolerance = 6, int allowedPixels = 24);

}  // namespace gltest
}  // namespace engine
