// The press and diverge effects of the client's button on their own: the target shrinks while the
// pointer is down, and each click leaves a growing, fading copy of it; `onDelayClick` is raised when a
// copy has finished growing (never without the diverge effect).
#pragma once

#include <memory>

#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"
#include "engine/uikit/EventHandlers.h"
#include "engine/uikit/UIEvent.h"
#include "ui/PressEffect.h"

namespace engine {
class Transform;
class Tween;
}  // namespace engine

namespace Brindle::UI {

class UIButtonScale : public engine::Behaviour,
                      public engine::PointerDownHandler,
                      public engine::PointerUpHandler,
                      public engine::PointerClickHandler {
public:
    std::shared_ptr<engine::Transform> tweenTarget;
    bool showPressed = false;
    engine::Vector3 pressed{0.97f, 0.97f, 0.97f};
    float pressedDuration = 0.2f;
    bool showDiverge = false;
    engine::Vector3 diverge{1.15f, 1.4f, 1.1f};
    float divergeDuration = 0.2f;
    engine::UIEvent<> _onDelayClick;

    engine::UIEvent<>& onDelayClick() { return _onDelayClick; }

    void OnPointerDown(engine::PointerEventRecord& eventData) override;
    void OnPointerUp(engine::PointerEventRecord& eventData) override;
    void OnPointerClick(engine::PointerEventRecord& eventData) override;
    void Start() override;

private:
    void StartUp();
    engine::Transform* Target() const;
    void Press(bool isPressed);
    void Diverge();

    bool _mStarted = false;
    PressEffect _press;
};

}  // namespace Brindle::UI
