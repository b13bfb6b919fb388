// Keeps the renderers below it (effects inside a window) drawn just above the interface panel (canvas)
// on the root of its hierarchy: the panel's order + 1, applied after all frame updates of every frame.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/Behaviour.h"

namespace engine {
class Canvas;
class Renderer;
}  // namespace engine

class UIEffectOrderInLayer final : public engine::Behaviour {
public:
    std::shared_ptr<engine::Canvas> _mPanel;
    std::vector<std::shared_ptr<engine::Renderer>> _renders;
    // The order last applied.
    int _sortingOrder = 0;

    // Gives every renderer `sortingOrder` unless that is the order last applied.
    void SetSortingOrder(int sortingOrder);

    void Awake() override;
    void LateUpdate() override;
};
