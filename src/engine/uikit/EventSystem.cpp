// The event system.
#include "engine/uikit/EventSystem.h"

#include <algorithm>

#include "engine/core/Debug.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Statics.h"
#include "engine/render/Camera.h"
#include "engine/uikit/EventDispatch.h"
#include "engine/uikit/HitTester.h"
#include "engine/uikit/InputModule.h"

namespace engine {
namespace {

// Runs input for one event system at a time: enabled systems join this shared list, the last entry
// is the current one, and the others skip their update. RaycastAll collects hits and orders them
// with NearerFirst, while SetSelectedSceneObject moves the selection and tells both objects
// through EventDispatch. The record methods at the end hold plain pointers to event systems and
// ray casters, and test that these still live before using them.
std::vector<EventSystem*>& Systems() {
    static std::vector<EventSystem*> list;
    return list;
}

StaticReset g_reset{[] { Systems().clear(); }};

// Nearest first: a camera in front, a higher caster priority, a higher sorting layer and order, a
// later drawing position on the same canvas, a shorter distance.
bool NearerFirst(const HitResult& a, const HitResult& b) {
    const HitTester* ma = a.module;
    const HitTester* mb = b.module;
    // Two hits of one caster skip the camera and priority tests, which could not tell them apart.
    if (ma != mb) {
        Camera* ca = ma ? ma->EventCamera() : nullptr;
        Camera* cb = mb ? mb->EventCamera() : nullptr;
        if (ca != nullptr && cb != nullptr && ca->depth != cb->depth) {
            return ca->depth > cb->depth;
        }
        int pa = ma ? ma->SortOrderPriority() : 0, pb = mb ? mb->SortOrderPriority() : 0;
        if (pa != pb) {
            return pa > pb;
        }
        int ra = ma ? ma->RenderOrderPriority() : 0, rb = mb ? mb->RenderOrderPriority() : 0;
        if (ra != rb) {
            return ra > rb;
        }
    }
    if (a.sortingLayer != b.sortingLayer) {
        return a.sortingLayer > b.sortingLayer;
    }
    // Order outranks depth: within one caster and layer, a hit with sortingOrder 2 and depth 1
    // comes before one with sortingOrder 1 and depth 9.
    if (a.sortingOrder != b.sortingOrder) {
        return a.sortingOrder > b.sortingOrder;
    }
    if (a.depth != b.depth) {
        return a.depth > b.depth;
    }
    if (a.distance != b.distance) {
        return a.distance < b.distance;
    }
    return a.index < b.index;
}

}  // namespace

EventSystem::~EventSystem() {
    // Covers destruction without a disable before it; otherwise Current() could return a dangling
    // pointer.
    if (_listed) {
        std::erase(Systems(), this);
    }
}

EventSystem* EventSystem::Current() {
    auto& list = Systems();
    // With A enabled and then B, B is current; disabling B makes A current again.
    return list.empty() ? nullptr : list.back();
}

void EventSystem::OnComponentEnable() {
    Behaviour::OnComponentEnable();
    if (!_listed) {
        Systems().push_back(this);
        _listed = true;
    }
}

void EventSystem::OnComponentDisable() {
    if (_listed) {
        std::erase(Systems(), this);
        _listed = false;
    }
    Behaviour::OnComponentDisable();
}

void EventSystem::Start() {
    if (firstSelectedSceneObject && !_selected) {
        SetSelectedSceneObject(firstSelectedSceneObject);
    }
}

void EventSystem::SetSelectedSceneObject(const std::shared_ptr<SceneObject>& selected, EventRecord* pointer) {
    // A select or deselect handler that tries to change the selection ends up here: its call is
    // logged and ignored.
    if (_selecting) {
        Debug::LogError("Attempting to select " + (selected ? selected->Name() : std::string("nothing")) +
                        " while already selecting an object.");
        return;
    }
    EventRecord base(this);
    EventRecord& data = pointer ? *pointer : base;
    _selecting = true;
    if (selected == _selected) {
        _selecting = false;
        return;
    }
    // The copy keeps the old object alive after `_selected` is overwritten.
    auto old = _selected;
    EventDispatch::Execute(old, data, EventDispatch::deselectHandler);
    _selected = selected;
    EventDispatch::Execute(_selected, data, EventDispatch::selectHandler);
    // Reached even when a handler throws, because Execute catches the exception; with the flag
    // left set, later selections would be refused.
    _selecting = false;
}

void EventSystem::RaycastAll(const PointerEventRecord& eventData, std::vector<HitResult>& results) const {
    results.clear();
    for (HitTester* caster : std::vector<HitTester*>(HitTester::All())) {
        if (caster->IsActiveAndEnabled()) {
            caster->Raycast(eventData, results);
        }
    }
    // Stable, so hits that compare equal stay in the order in which the casters added them.
    std::stable_sort(results.begin(), results.end(), NearerFirst);
}

InputModule* EventSystem::CurrentInputModule() const {
    SceneObject* o = GetSceneObject();
    if (o == nullptr) {
        return nullptr;
    }
    for (const auto& m : o->GetComponents<InputModule>()) {
        if (m->IsActiveAndEnabled()) {
            return m.get();
        }
    }
    return nullptr;
}

bool EventSystem::IsPointerOverSceneObject(int pointerId) const {
    InputModule* module = CurrentInputModule();
    return module != nullptr && module->IsPointerOverSceneObject(pointerId);
}

void EventSystem::Update() {
    if (Current() != this) {
        return;
    }
    // A destroyed selection is dropped without a deselect event, before the input module runs.
    if (IsNull(_selected)) {
        _selected.reset();
    }
    if (InputModule* module = CurrentInputModule()) {
        module->Process();
    }
}

EventRecord::EventRecord(EventSystem* eventSystem) : _eventSystem(eventSystem) {
    if (eventSystem != nullptr) {
        _eventSystemAlive = eventSystem->weak_from_this();
    }
}

EventSystem* EventRecord::GetEventSystem() const {
    // The weak pointer decides whether the plain one may be used: it stops locking once the
    // object's memory is gone, and IsNull also catches an object that is destroyed but still held
    // somewhere.
    if (_eventSystem == nullptr || IsNull(_eventSystemAlive.lock())) {
        return nullptr;
    }
    return _eventSystem;
}

std::shared_ptr<SceneObject> EventRecord::SelectedObject() const {
    EventSystem* es = GetEventSystem();
    return es ? es->CurrentSelectedSceneObject() : nullptr;
}

bool HitResult::IsValid() const {
    return module != nullptr && !IsNull(sceneObject);
}

void PointerEventRecord::SetPointerPress(std::shared_ptr<SceneObject> press) {
    // Setting A, then null, then null again leaves `_lastPress` at A; without this test the third
    // call would overwrite it with null.
    if (press == _pointerPress) {
        return;
    }
    _lastPress = std::move(_pointerPress);
    _pointerPress = std::move(press);
}

Camera* PointerEventRecord::enterEventCamera() const {
    // The hit stores its caster as a plain pointer and may outlive it, so IsLive comes before the
    // call.
    const HitTester* m = currentHit.module;
    return HitTester::IsLive(m) ? m->EventCamera() : nullptr;
}

Camera* PointerEventRecord::pressEventCamera() const {
    const HitTester* m = pressHit.module;
    return HitTester::IsLive(m) ? m->EventCamera() : nullptr;
}

}  // namespace engine
