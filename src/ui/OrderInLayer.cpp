// Drawing order of the renderers below a user-interface object.
#include "ui/OrderInLayer.h"

#include "engine/core/Application.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Renderer.h"
#include "engine/uikit/Canvas.h"

// Works out one sorting order from the layout type, the panel and mIndex, and writes it to the
// renderers collected in Awake. Start applies the authored settings; later changes go through
// UpdateSortingOrder, which also stores the result in mIndex.
void OrderInLayer::Awake() {
    if (engine::SceneObject* o = GetSceneObject()) {
        _renders = o->GetComponentsInChildren<engine::Renderer>(true);
    }
}

void OrderInLayer::Start() {
    OnChangeLayoutType();
}

void OrderInLayer::SetLayoutType(LayoutType type) {
    mLayoutType = type;
    OnChangeLayoutType();
}

// With a panel at order 10, Above gives 11 and Below gives 9. Without a panel both fall back to
// mIndex, as Depth does.
void OrderInLayer::OnChangeLayoutType() {
    if ((mLayoutType == LayoutType::Above || mLayoutType == LayoutType::Below) && !engine::IsNull(mPanel)) {
        int order = mPanel->sortingOrder;
        UpdateSortingOrder(mLayoutType == LayoutType::Above ? order + 1 : order - 1);
    } else {
        UpdateSortingOrder(mIndex);
    }
}

void OrderInLayer::OnPanelChange(int value) {
    switch (mLayoutType) {
        case LayoutType::Above:
            UpdateSortingOrder(value + 1);
            break;
        case LayoutType::Below:
            UpdateSortingOrder(value - 1);
            break;
        case LayoutType::Depth:
            UpdateSortingOrder(value);
            break;
    }
}

// The value is a step, not a position: from mIndex 3, two calls with 2 give 5 and then 7.
void OrderInLayer::SetIndex(int value) {
    if (engine::Application::IsPlaying()) {
        UpdateSortingOrder(mIndex + value);
    } else {
        mIndex += value;
    }
}

void OrderInLayer::UpdateSortingOrder(int value) {
    mIndex = value;
    for (const auto& r : _renders) {
        // The list is not refreshed after Awake, so entries that have become null are skipped.
        if (!engine::IsNull(r)) {
            r->SetSortingOrder(value);
        }
    }
}
