// Effects drawn above their window.
#include "ui/UIEffectOrderInLayer.h"

#include "engine/core/SceneObject.h"
#include "engine/render/Renderer.h"
#include "engine/uikit/Canvas.h"

// Awake looks up the root's canvas and the renderers of the subtree once, and each LateUpdate
// rereads the canvas's order; the order last applied keeps unchanged frames from touching the
// renderers. With the canvas at 5, Awake applies 5 and the first LateUpdate 6.
void UIEffectOrderInLayer::Awake() {
    engine::SceneObject* o = GetSceneObject();
    if (o == nullptr) {
        return;
    }
    _mPanel = o->GetTransform()->Root()->GetSceneObject()->GetComponent<engine::Canvas>();
    _renders = o->GetComponentsInChildren<engine::Renderer>(true);
    if (!engine::IsNull(_mPanel)) {
        SetSortingOrder(_mPanel->sortingOrder);
    }
}

void UIEffectOrderInLayer::LateUpdate() {
    if (!engine::IsNull(_mPanel)) {
        SetSortingOrder(_mPanel->sortingOrder + 1);
    }
}

void UIEffectOrderInLayer::SetSortingOrder(int sortingOrder) {
    if (sortingOrder == _sortingOrder) {
        return;
    }
    for (const auto& r : _renders) {
        // A renderer can be destroyed after Awake collected it, so each is checked again.
        if (!engine::IsNull(r)) {
            r->SetSortingOrder(sortingOrder);
        }
    }
    _sortingOrder = sortingOrder;
}
