// An animated picture: frames (sprites) shown by one or more image elements, each frame for a constant
// time or for its own time. Its owner (the rich-link text) advances it every frame.
#pragma once

#include <memory>
#include <vector>

namespace engine {
class Image;
class Sprite;
}  // namespace engine

class Sticker {
public:
    std::vector<std::shared_ptr<engine::Image>> images;
    std::vector<std::shared_ptr<engine::Sprite>> sprites;
    // The end time of each frame, cumulative (frame times that vary).
    std::vector<float> frames;
    float currentTime = 0.0f;
    int currentFrame = 0;
    // Greater than 0: every frame lasts this long.
    float constFrameTime = 0.0f;
    // The whole cycle.
    float length = 0.0f;

    void AddImage(std::shared_ptr<engine::Image> image);
    void AddFrame(std::shared_ptr<engine::Sprite> sprite, float frameTime);
    void SetConstFrameTime(float frameTime);
    bool IsConstFrameTime() const { return constFrameTime > 0.0f; }
    // Advances by the frame's time step.
    void Update();
    void Clear();

private:
    void Show();
};
