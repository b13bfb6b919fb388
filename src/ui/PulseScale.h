// Makes its object pulse for as long as it lives: from the moment the component is created the object
// grows to (1, 1, 1) over 0.7 s, shrinks to (0.5, 0.5, 1) over 0.7 s, and so on.
#pragma once

#include "engine/core/Behaviour.h"

class PulseScale final : public engine::Behaviour {
public:
    static constexpr float kDuration = 0.7f;

    void Awake() override;

private:
    void PlayNnlarge();
    void PlayNarow();
};
