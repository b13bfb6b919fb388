// Animated pictures.
#include "ui/Sticker.h"

#include <cmath>

#include "engine/core/Time.h"
#include "engine/uikit/Image.h"

// Plays a sequence of sprites on a set of images. Whether constFrameTime is above 0 selects the
// mode in both AddFrame and Update, so SetConstFrameTime has to be called before the first
// AddFrame. Update collects the time step in currentTime and calls Show only when the current
// frame's time has run out. Clear also resets constFrameTime, which puts the object back in the
// mode with individual frame times.
void Sticker::AddImage(std::shared_ptr<engine::Image> image) {
    images.push_back(std::move(image));
}

// Frame times of 0.5, 0.25 and 0.25 are stored as the ends 0.5, 0.75 and 1.0; length equals the
// last end.
void Sticker::AddFrame(std::shared_ptr<engine::Sprite> sprite, float frameTime) {
    if (IsConstFrameTime()) {
        length += constFrameTime;
    } else {
        length += frameTime;
        frames.push_back(length);
    }
    sprites.push_back(std::move(sprite));
}

void Sticker::SetConstFrameTime(float frameTime) {
    constFrameTime = frameTime;
}

void Sticker::Show() {
    const auto& sprite = sprites[static_cast<std::size_t>(currentFrame)];
    for (const auto& image : images) {
        if (!engine::IsNull(image)) {
            image->SetSprite(sprite);
        }
    }
}

void Sticker::Update() {
    if (sprites.empty()) {
        return;
    }
    currentTime += engine::Time::DeltaTime();
    int count = static_cast<int>(sprites.size());
    if (IsConstFrameTime()) {
        if (currentTime > constFrameTime) {
            // In double precision and reduced by the frame count: a tiny frame time (chat mark-up sets
            // it) makes the number of whole frames passed too large for an int.
            const double n = std::floor(static_cast<double>(currentTime) / constFrameTime);
            // Only the part of a frame left over is kept: 1.25 s at 0.5 s a frame is two whole
            // frames and 0.25 s. The max stops rounding from leaving a negative time.
            currentTime = static_cast<float>(std::max(0.0, currentTime - n * constFrameTime));
            currentFrame =
                static_cast<int>((currentFrame + static_cast<long long>(std::fmod(n, count))) % count);
            Show();
        }
        return;
    }
    if (frames.empty() || currentFrame >= static_cast<int>(frames.size())) {
        return;
    }
    if (currentTime > frames[static_cast<std::size_t>(currentFrame)]) {
        // Whole cycles are dropped: with length 1.0, a time of 2.25 becomes 0.25. The test for
        // length above 0 guards the division.
        if (currentTime > length && length > 0.0f) {
            currentTime -= std::floor(currentTime / length) * length;
        }
        int next = currentFrame;
        // The first end beyond currentTime marks the frame: with ends 0.5, 0.75 and 1.0, a time of
        // 0.6 gives index 1. A long step can skip frames; without a match the frame stays.
        for (int i = 0; i < static_cast<int>(frames.size()); ++i) {
            if (frames[static_cast<std::size_t>(i)] > currentTime) {
                next = i;
                break;
            }
        }
        currentFrame = next % count;
        Show();
    }
}

void Sticker::Clear() {
    for (const auto& image : images) {
        if (!engine::IsNull(image)) {
            image->SetSprite(nullptr);
        }
    }
    images.clear();
    sprites.clear();
    frames.clear();
    currentTime = 0.0f;
    currentFrame = 0;
    constFrameTime = 0.0f;
    length = 0.0f;
}
