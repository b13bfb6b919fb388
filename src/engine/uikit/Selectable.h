// The base of interactive elements (buttons, toggles, drop-downs): an interactable switch, a target
// graphic, and the pointer and selection state. Pressing an interactable element selects it in the
// event system. Canvas groups that are not interactable switch off everything below them.
#pragma once

#include <memory>

#include "engine/core/Behaviour.h"
#include "engine/uikit/EventHandlers.h"

namespace engine {

class Graphic;

class Selectable : public Behaviour,
                   public PointerDownHandler,
                   public PointerUpHandler,
                   public PointerEnterHandler,
                   public PointerExitHandler,
                   public SelectHandler,
                   public DeselectHandler {
public:
    bool Interactable() const { return _interactable; }
    void SetInteractable(bool interactable) { _interactable = interactable; }
    std::shared_ptr<Graphic> targetGraphic;

    // Interactable itself and not switched off by a canvas group above it.
    bool IsInteractable() const;
    bool IsPressed() const { return _pointerDown && _pointerInside; }
    bool IsHighlighted() const { return _pointerInside; }
    bool HasSelection() const { return _hasSelection; }
    // Makes this element the event system's selected object.
    void Select();

    void OnPointerDown(PointerEventRecord& eventData) override;
    void OnPointerUp(PointerEventRecord& eventData) override;
    void OnPointerEnter(PointerEventRecord& eventData) override;
    void OnPointerExit(PointerEventRecord& eventData) override;
    void OnSelect(EventRecord& eventData) override;
    void OnDeselect(EventRecord& eventData) override;

    void OnComponentDisable() override;

protected:
    bool _interactable = true;

private:
    bool _pointerDown = false;
    bool _pointerInside = false;
    bool _hasSelection = false;
};

}  // namespace engine
