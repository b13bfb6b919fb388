// The input module fed by synthetic pointer input (PointerInput). For each queued press, move, release
// and scroll it casts a ray under the pointer and sends the events a pointer causes: enter and exit;
// down on the first object up the hierarchy that takes presses; a click on release over the object that
// took the press (click counts rise for presses on the same object less than 0.3 s of unscaled time
// apart); drags once the pressed pointer has moved `pixelDragThreshold` pixels (which cancels the click
// of a pressed object that is not the one dragged); drop and end of drag on release; scroll. Each frame
// the selected object first gets its update-selected event; submit, cancel and navigation go to it.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "engine/uikit/InputModule.h"
#include "engine/uikit/PointerInput.h"

namespace engine {

class PointerInputModule final : public InputModule {
public:
    // Presses on the same object at most this far apart (unscaled seconds) raise the click count.
    static constexpr double kClickInterval = 0.3;

    void Process() override;
    bool IsPointerOverSceneObject(int pointerId) const override;
    // The record of a pointer, or null when the module has not seen it.
    PointerEventRecord* GetPointerData(int pointerId);

    void OnComponentDisable() override;

private:
    PointerEventRecord& Data(int pointerId);
    void Raycast(PointerEventRecord& data);
    void ProcessPress(PointerEventRecord& data, bool pressed, bool released);
    void ProcessMove(PointerEventRecord& data);
    void ProcessDrag(PointerEventRecord& data);
    void DeselectIfSelectionChanged(SceneObject* currentOverGo, EventRecord& pointerEvent);
    void ProcessEvent(const PointerInputEvent& e);

    std::map<int, std::unique_ptr<PointerEventRecord>> _pointers;
    std::vector<HitResult> _cache;
};

}  // namespace engine
