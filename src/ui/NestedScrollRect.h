// A scroll view inside another one (a vertical list in a horizontal pager): drags over it also go to the
// outer scroll view, and each drag movement decides which of the two follows it. A movement more
// sideways than up or down (between 45 and 135 degrees from the screen's up direction) moves only the
// one that scrolls sideways, any other movement only the one that scrolls up and down; both scroll
// again once the drag ends.
//
// `anotherScrollRect` is authored or, when not, the nearest scroll view above this object's own. Without
// one the component does nothing and the own scroll view scrolls as usual.
#pragma once

#include <memory>

#include "engine/core/Behaviour.h"
#include "engine/uikit/EventHandlers.h"

namespace engine {
class ScrollRect;
}

class NestedScrollRect : public engine::Behaviour,
                         public engine::BeginDragHandler,
                         public engine::DragHandler,
                         public engine::EndDragHandler {
public:
    // The outer scroll view.
    std::shared_ptr<engine::ScrollRect> anotherScrollRect;
    // The own scroll view scrolls up and down (the outer one sideways).
    bool thisIsUpAndDown = false;
    // The scroll view on this object, found when the component is created.
    std::shared_ptr<engine::ScrollRect> thisScrollRect;

    void Awake() override;
    void OnBeginDrag(engine::PointerEventRecord& eventData) override;
    void OnDrag(engine::PointerEventRecord& eventData) override;
    void OnEndDrag(engine::PointerEventRecord& eventData) override;

private:
    bool HasOuter() const;
};
