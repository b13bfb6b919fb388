// The client's button. A click raises `OnClick` (then blocks further clicks for `_clickDelay` seconds)
// and asks the script host to play the button's sound; a second click in quick succession raises
// `OnDoubleClick` (also while clicks are blocked). With the press effect the target shrinks while the
// pointer is down and returns to its size on release; with the diverge effect each click leaves a copy
// of the target that grows and fades for 4 × `_divergeDuration` seconds, after which `OnDelay` is raised.
// With `isActive` false the button ignores everything.
//
// The underscore fields are authored with the interface templates; the rest is the button's state.
#pragma once

#include <memory>

#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"
#include "engine/uikit/EventHandlers.h"
#include "ui/BrindleButtonEvent.h"
#include "ui/PressEffect.h"

namespace engine {
class RectTransform;
class Transform;
class Tween;
}  // namespace engine

namespace Brindle::UI {

class BrindleButton : public engine::Behaviour,
                      public engine::PointerDownHandler,
                      public engine::PointerUpHandler,
                      public engine::PointerClickHandler {
public:
    bool isActive = true;
    int soundId = 50005;

    std::shared_ptr<engine::RectTransform> _tweenTarget;
    bool _showPressed = false;
    engine::Vector3 _pressed{0.97f, 0.97f, 0.97f};
    float _pressedDuration = 0.2f;
    bool _showDiverge = false;
    engine::Vector3 _diverge{1.15f, 1.4f, 1.1f};
    float _divergeDuration = 0.2f;
    float _clickDelay = 0.5f;
    BrindleButtonEvent _onClick;
    BrindleButtonEvent _onDoubleClick;
    BrindleButtonEvent _onDelay;

    BrindleButtonEvent& OnClick() { return _onClick; }
    void SetOnClick(BrindleButtonEvent e) { _onClick = std::move(e); }
    BrindleButtonEvent& OnDoubleClick() { return _onDoubleClick; }
    void SetOnDoubleClick(BrindleButtonEvent e) { _onDoubleClick = std::move(e); }
    BrindleButtonEvent& OnDelay() { return _onDelay; }
    void SetOnDelay(BrindleButtonEvent e) { _onDelay = std::move(e); }
    void RemoveAllListeners();

    void OnPointerDown(engine::PointerEventRecord& eventData) override;
    void OnPointerUp(engine::PointerEventRecord& eventData) override;
    void OnPointerClick(engine::PointerEventRecord& eventData) override;

    void Start() override;
    void OnEnable() override;
    // Listeners may hold what holds this button (a script function that refers to it): they go at teardown.
    void OnComponentDestroyed() override;

    bool CanClick() const { return _canClick; }

private:
    void StartUp();
    engine::Transform* Target() const;
    void Press(bool pressed);
    void Diverge();
    engine::Routine ClickRoutine();
    // Raises `e` with this button; a listener's failure is logged and does not stop the click.
    void Raise(const BrindleButtonEvent& e, const char* what);

    bool _mStarted = false;
    PressEffect _press;
    bool _canClick = true;
};

}  // namespace Brindle::UI
