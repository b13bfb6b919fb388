// A toggle: an on/off switch that a click (or a submit while selected) flips. Its check-mark graphic is
// fully visible while it is on and invisible while it is off; `onValueChanged` receives the new value.
#pragma once

#include <memory>

#include "engine/uikit/Selectable.h"
#include "engine/uikit/UIEvent.h"

namespace engine {

class Toggle : public Selectable, public PointerClickHandler, public SubmitHandler {
public:
    // The check mark.
    std::shared_ptr<Graphic> graphic;
    UIEvent<bool> onValueChanged;

    bool IsOn() const { return _isOn; }
    // Raises onValueChanged when the value changes.
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on);

    void OnPointerClick(PointerEventRecord& eventData) override;
    void OnSubmit(EventRecord& eventData) override;
    void OnComponentEnable() override;
    // Listeners may hold what holds this element (a script function that refers to it): they go at teardown.
    void OnComponentDestroyed() override;

private:
    void Set(bool on, bool notify);
    void PlayEffect();
    void InternalToggle();

    bool _isOn = true;
};

}  // namespace engine
