// The pulsing object.
#include "ui/PulseScale.h"

#include "engine/core/Transform.h"
#include "engine/tween/Tweens.h"

// Pulses the object with two tweens that start each other: the completion of PlayNnlarge calls
// PlayNarow and the other way round, so a full cycle takes 1.4 s. The callbacks hold the component
// only weakly, so the chain ends once it is destroyed.
void PulseScale::Awake() {
    PlayNnlarge();
}

void PulseScale::PlayNnlarge() {
    engine::Transform* t = GetTransform();
    if (engine::IsNull(t)) {
        return;
    }
    std::weak_ptr<PulseScale> self = SharedAs<PulseScale>();
    engine::Tweens::Scale(*t, engine::Vector3(1.0f, 1.0f, 1.0f), kDuration)->OnComplete([self] {
        if (auto me = self.lock(); me && !me->IsDestroyed()) {
            me->PlayNarow();
        }
    });
}

void PulseScale::PlayNarow() {
    engine::Transform* t = GetTransform();
    if (engine::IsNull(t)) {
        return;
    }
    std::weak_ptr<PulseScale> self = SharedAs<PulseScale>();
    engine::Tweens::Scale(*t, engine::Vector3(0.5f, 0.5f, 1.0f), kDuration)->OnComplete([self] {
        if (auto me = self.lock(); me && !me->IsDestroyed()) {
            me->PlayNnlarge();
        }
    });
}
