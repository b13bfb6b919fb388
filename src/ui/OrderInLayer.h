// Sets the drawing order (order in layer) of the renderers below it: a fixed order, or one above or one
// below the interface panel (canvas) it follows.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/Behaviour.h"

namespace engine {
class Canvas;
class Renderer;
}  // namespace engine

enum class LayoutType { Depth = 0, Above = 1, Below = 2 };

class OrderInLayer final : public engine::Behaviour {
public:
    // The drawing order (authored).
    int mIndex = 0;
    // The panel the order follows (authored).
    std::shared_ptr<engine::Canvas> mPanel;
    LayoutType mLayoutType = LayoutType::Depth;
    // The renderers found below the component when it was created.
    std::vector<std::shared_ptr<engine::Renderer>> _renders;

    LayoutType layoutType() const { return mLayoutType; }
    // Re-applies the order for the new type.
    void SetLayoutType(LayoutType type);
    // While the game runs the order becomes mIndex + value; otherwise mIndex only grows by value.
    void SetIndex(int value);
    // The panel's new drawing order.
    void OnPanelChange(int value);
    // mIndex = value, and every renderer gets the order value.
    void UpdateSortingOrder(int value);
    void OnChangeLayoutType();

    void Awake() override;
    void Start() override;
};
