// A ticker of lines: the component's direct children rise one after another by `doLocalMoveY` over
// `duration` seconds; as the next one rises, the previous one moves back down to the start height. The
// cycle runs for as long as the component is enabled; disabling it puts every child back at the start
// height and stops the moves where they are.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/Behaviour.h"

namespace engine {
class Transform;
class Tween;
}  // namespace engine

class TextAnimation final : public engine::Behaviour {
public:
    int playIndex = -1;
    int lastIndex = -1;
    bool isStart = true;
    bool playing = true;
    float duration = 1.0f;
    // How far a child rises (authored).
    float doLocalMoveY = 0.0f;
    std::vector<std::shared_ptr<engine::Transform>> childs;
    float startYPos = 0.0f;
    float endYPos = 0.0f;
    std::vector<std::shared_ptr<engine::Tween>> tweenList;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void Play();
    void Stop();
    void Track(const std::shared_ptr<engine::Tween>& tween);
};
