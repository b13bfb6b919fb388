// The runner of tweens: the list of running tweens and the frame hook that drives them, installed on the
// running player with the first tween.
#pragma once

#include <memory>
#include <vector>

namespace engine {

class Tween;

namespace TweenRunner {

// Takes a new tween; needs a running player.
void Add(const std::shared_ptr<Tween>& tween);
// The tweens still running.
std::vector<std::shared_ptr<Tween>> Running();

}  // namespace TweenRunner

}  // namespace engine
