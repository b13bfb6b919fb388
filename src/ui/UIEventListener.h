// The scripts' pointer listener: every pointer and selection event of the toolkit on its object becomes a
// call of a script function, which receives the object (and, for pointer events with a position, the
// pointer record). Scripts attach it with `UIEventListener.Get(object)` and assign functions to its
// fields; an absent function is skipped.
//
// A listener laid transparently over other elements can pass events on to what lies underneath it:
// with `IsPassEvent` clicks (as a submit, which a button treats as a press), presses and releases; with
// `IsPassDragEvent` drag begins and drag movements. The pass casts a ray under the pointer and gives the
// event to the nearest object that is not itself passing on: objects whose listener has `IsPassEvent`
// set are skipped, and so, for drags, are the listener's own object and objects whose listener passes
// drags, so a pass never comes back to a listener that would pass it again. When nothing is left under
// the pointer the event goes nowhere.
//
// Ownership: a component of its object. The script functions are dropped when it is destroyed (they
// often refer to the object that holds the listener).
#pragma once

#include <functional>
#include <memory>

#include "engine/uikit/EventDispatch.h"
#include "engine/uikit/EventTrigger.h"

namespace engine {
class SceneObject;
}

class UIEventListener : public engine::EventTrigger {
public:
    using VoidDelegate = std::function<void(const std::shared_ptr<engine::SceneObject>&)>;
    using VectorDelegate =
        std::function<void(const std::shared_ptr<engine::SceneObject>&, const engine::PointerEventRecord&)>;

    VoidDelegate onClick;
    // A click whose click count is 2, after onClick.
    VoidDelegate onDoubleClick;
    VectorDelegate onDown;
    VoidDelegate onEnter;
    VoidDelegate onExit;
    VectorDelegate onUp;
    VoidDelegate onSelect;
    VoidDelegate onUpdateSelect;
    VoidDelegate onDeSelect;
    VectorDelegate onDragStart;
    VectorDelegate onDrag;
    VectorDelegate onDragEnd;
    VoidDelegate onDrop;
    VectorDelegate onScroll;
    VoidDelegate onMove;
    // Pass clicks, presses and releases on to what lies underneath.
    bool IsPassEvent = false;
    // Pass drag begins and drag movements on to what lies underneath.
    bool IsPassDragEvent = false;

    // The listener on `go`, added when it has none. std::invalid_argument for a null or destroyed object.
    static std::shared_ptr<UIEventListener> Get(const std::shared_ptr<engine::SceneObject>& go);

    void OnPointerClick(engine::PointerEventRecord& eventData) override;
    void OnPointerDown(engine::PointerEventRecord& eventData) override;
    void OnPointerEnter(engine::PointerEventRecord& eventData) override;
    void OnPointerExit(engine::PointerEventRecord& eventData) override;
    void OnPointerUp(engine::PointerEventRecord& eventData) override;
    void OnSelect(engine::EventRecord& eventData) override;
    void OnUpdateSelected(engine::EventRecord& eventData) override;
    void OnDeselect(engine::EventRecord& eventData) override;
    void OnBeginDrag(engine::PointerEventRecord& eventData) override;
    void OnDrag(engine::PointerEventRecord& eventData) override;
    void OnEndDrag(engine::PointerEventRecord& eventData) override;
    void OnDrop(engine::PointerEventRecord& eventData) override;
    void OnScroll(engine::PointerEventRecord& eventData) override;
    void OnMove(engine::AxisEventRecord& eventData) override;

    void OnComponentDestroyed() override;

private:
    std::shared_ptr<engine::SceneObject> Go();
    void Raise(const VoidDelegate& callback);
    void Raise(const VectorDelegate& callback, const engine::PointerEventRecord& eventData);
    // The object under the pointer that a passed event goes to, or null.
    std::shared_ptr<engine::SceneObject> PassTarget(const engine::PointerEventRecord& eventData, bool drag);
    template <class H>
    void Pass(engine::PointerEventRecord& eventData, engine::EventDispatch::EventFunction<H> function,
              bool drag) {
        if (auto target = PassTarget(eventData, drag)) {
            engine::EventDispatch::Execute<H>(target, eventData, function);
        }
    }
};
