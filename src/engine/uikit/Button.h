// A push button of the toolkit: a click (or a submit while selected) on an interactable button raises
// `onClick`. The client's own buttons are system classes; this one serves what lies under a pass-through
// listener and the drop-down's blocker.
#pragma once

#include "engine/uikit/Selectable.h"
#include "engine/uikit/UIEvent.h"

namespace engine {

class Button : public Selectable, public PointerClickHandler, public SubmitHandler {
public:
    UIEvent<> onClick;

    void OnPointerClick(PointerEventRecord& eventData) override;
    void OnSubmit(EventRecord& eventData) override;
    // Listeners may hold what holds this element (a script function that refers to it): they go at teardown.
    void OnComponentDestroyed() override;

private:
    void Press();
};

}  // namespace engine
