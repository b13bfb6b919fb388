// Nested scroll views.
#include "ui/NestedScrollRect.h"

#include <cmath>

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/uikit/EventRecord.h"
#include "engine/uikit/ScrollRect.h"

// Hands drags on to an outer scroll view and lets each movement decide which of the two views is
// enabled. Awake caches the own view and, unless an outer one is authored, walks up from this very
// object and takes the first scroll view that is not the own one. HasOuter gates the three drag
// handlers, so without an outer view the enabled flags are never touched. OnDrag sets the two
// flags to opposite values, and OnEndDrag sets both back to true.
void NestedScrollRect::Awake() {
    engine::SceneObject* o = GetSceneObject();
    if (o == nullptr) {
        return;
    }
    thisScrollRect = o->GetComponent<engine::ScrollRect>();
    if (anotherScrollRect) {
        return;
    }
    for (engine::SceneObject* up = o; up != nullptr;) {
        for (const auto& s : up->GetComponents<engine::ScrollRect>()) {
            if (s != thisScrollRect) {
                anotherScrollRect = s;
                return;
            }
        }
        engine::Transform* parent = up->GetTransform()->Parent();
        up = parent ? parent->GetSceneObject() : nullptr;
    }
}

bool NestedScrollRect::HasOuter() const {
    return !engine::IsNull(anotherScrollRect);
}

void NestedScrollRect::OnBeginDrag(engine::PointerEventRecord& eventData) {
    if (HasOuter()) {
        anotherScrollRect->OnBeginDrag(eventData);
    }
}

void NestedScrollRect::OnDrag(engine::PointerEventRecord& eventData) {
    if (!HasOuter()) {
        return;
    }
    // The outer view gets this movement in the enabled state that the previous one left; the
    // switch below comes afterwards.
    anotherScrollRect->OnDrag(eventData);
    // More than 45 and less than 135 degrees from up is more sideways than up or down: |dx| > |dy|,
    // compared exactly so that a movement at 45 degrees counts as vertical whatever the rounding.
    const engine::Vector2 d = eventData.delta;
    const bool sideways = std::fabs(d.x) > std::fabs(d.y);
    // With thisIsUpAndDown true, a delta of (5, -3) is sideways, so ownMoves is false and the
    // outer view takes over; (4, 4) is not sideways and stays with the own view.
    const bool ownMoves = sideways ? !thisIsUpAndDown : thisIsUpAndDown;
    if (!engine::IsNull(thisScrollRect)) {
        thisScrollRect->SetEnabled(ownMoves);
    }
    anotherScrollRect->SetEnabled(!ownMoves);
}

void NestedScrollRect::OnEndDrag(engine::PointerEventRecord& eventData) {
    if (!HasOuter()) {
        return;
    }
    anotherScrollRect->OnEndDrag(eventData);
    // The own view is null when this object has none; the outer one must still be enabled again.
    if (!engine::IsNull(thisScrollRect)) {
        thisScrollRect->SetEnabled(true);
    }
    anotherScrollRect->SetEnabled(true);
}
