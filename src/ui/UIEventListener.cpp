// The scripts' pointer listener.
#include "ui/UIEventListener.h"

#include <stdexcept>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/uikit/EventRecord.h"
#include "engine/uikit/EventSystem.h"

using engine::EventDispatch::Execute;

// Turns each toolkit event into a script call through the two Raise overloads and, for clicks,
// presses, releases, drag begins and drag movements, may then hand the same record to another
// object through Pass. The script function runs first and the pass flag is read after it, so a
// function that switches the flag decides about the very event it is handling. PassTarget casts a
// fresh ray for each passed event, so successive movements of one drag can reach different
// objects.
std::shared_ptr<UIEventListener> UIEventListener::Get(const std::shared_ptr<engine::SceneObject>& go) {
    if (engine::IsNull(go)) {
        throw std::invalid_argument("UIEventListener.Get: no object");
    }
    // Reusing the listener keeps the functions that an earlier Get assigned to other fields.
    if (auto listener = go->GetComponent<UIEventListener>()) {
        return listener;
    }
    return go->AddComponent<UIEventListener>();
}

// The functions receive an owning pointer, so the object's memory lasts through the call even if
// they destroy it. It is null when the component has no object.
std::shared_ptr<engine::SceneObject> UIEventListener::Go() {
    engine::SceneObject* o = GetSceneObject();
    return o ? o->Shared() : nullptr;
}

// Each call goes through a copy: the function may destroy the listener, which drops its fields.
void UIEventListener::Raise(const VoidDelegate& callback) {
    // An empty std::function tests false here; calling one would throw std::bad_function_call.
    if (VoidDelegate f = callback) {
        f(Go());
    }
}

void UIEventListener::Raise(const VectorDelegate& callback, const engine::PointerEventRecord& eventData) {
    if (VectorDelegate f = callback) {
        f(Go(), eventData);
    }
}

std::shared_ptr<engine::SceneObject> UIEventListener::PassTarget(const engine::PointerEventRecord& eventData,
                                                                 bool drag) {
    // The record's own event system comes first and the current one is the fallback. With neither
    // there is nothing to cast the ray, hence no target.
    engine::EventSystem* es = eventData.GetEventSystem();
    if (es == nullptr) {
        es = engine::EventSystem::Current();
    }
    if (es == nullptr) {
        return nullptr;
    }
    std::vector<engine::HitResult> hits;
    es->RaycastAll(eventData, hits);
    const engine::SceneObject* own = GetSceneObject();
    for (const auto& hit : hits) {
        const auto& o = hit.sceneObject;
        if (engine::IsNull(o)) {
            continue;
        }
        auto listener = o->GetComponent<UIEventListener>();
        // This applies to drags too: a listener that passes clicks is looked through even if it
        // would keep the drag for itself.
        if (listener && listener->IsPassEvent) {
            continue;
        }
        // A drag passed by a listener that passes drags but not clicks would find that listener first,
        // and any other drag-passing listener would hand it back: both are looked through.
        if (drag && (o.get() == own || (listener && listener->IsPassDragEvent))) {
            continue;
        }
        return o;
    }
    return nullptr;
}

void UIEventListener::OnPointerClick(engine::PointerEventRecord& eventData) {
    Raise(onClick);
    // Exactly 2, so a third quick click, with count 3, raises onClick alone.
    if (eventData.clickCount == 2) {
        Raise(onDoubleClick);
    }
    if (IsPassEvent) {
        Pass(eventData, engine::EventDispatch::submitHandler, false);
    }
}

void UIEventListener::OnPointerDown(engine::PointerEventRecord& eventData) {
    Raise(onDown, eventData);
    if (IsPassEvent) {
        Pass(eventData, engine::EventDispatch::pointerDownHandler, false);
    }
}

void UIEventListener::OnPointerUp(engine::PointerEventRecord& eventData) {
    Raise(onUp, eventData);
    if (IsPassEvent) {
        Pass(eventData, engine::EventDispatch::pointerUpHandler, false);
    }
}

void UIEventListener::OnBeginDrag(engine::PointerEventRecord& eventData) {
    Raise(onDragStart, eventData);
    if (IsPassDragEvent) {
        Pass(eventData, engine::EventDispatch::beginDragHandler, true);
    }
}

void UIEventListener::OnDrag(engine::PointerEventRecord& eventData) {
    Raise(onDrag, eventData);
    if (IsPassDragEvent) {
        Pass(eventData, engine::EventDispatch::dragHandler, true);
    }
}

void UIEventListener::OnEndDrag(engine::PointerEventRecord& eventData) {
    Raise(onDragEnd, eventData);
}

void UIEventListener::OnScroll(engine::PointerEventRecord& eventData) {
    Raise(onScroll, eventData);
}

void UIEventListener::OnPointerEnter(engine::PointerEventRecord&) {
    Raise(onEnter);
}

void UIEventListener::OnPointerExit(engine::PointerEventRecord&) {
    Raise(onExit);
}

void UIEventListener::OnSelect(engine::EventRecord&) {
    Raise(onSelect);
}

void UIEventListener::OnUpdateSelected(engine::EventRecord&) {
    Raise(onUpdateSelect);
}

void UIEventListener::OnDeselect(engine::EventRecord&) {
    Raise(onDeSelect);
}

void UIEventListener::OnDrop(engine::PointerEventRecord&) {
    Raise(onDrop);
}

void UIEventListener::OnMove(engine::AxisEventRecord&) {
    Raise(onMove);
}

void UIEventListener::OnComponentDestroyed() {
    engine::EventTrigger::OnComponentDestroyed();
    // A function that captured its own object's shared pointer could keep object and listener
    // alive in a cycle, so a new function field must be added to this list. Events that arrive
    // later find empty functions and Raise skips them.
    onClick = nullptr;
    onDoubleClick = nullptr;
    onDown = nullptr;
    onEnter = nullptr;
    onExit = nullptr;
    onUp = nullptr;
    onSelect = nullptr;
    onUpdateSelect = nullptr;
    onDeSelect = nullptr;
    onDragStart = nullptr;
    onDrag = nullptr;
    onDragEnd = nullptr;
    onDrop = nullptr;
    onScroll = nullptr;
    onMove = nullptr;
}
