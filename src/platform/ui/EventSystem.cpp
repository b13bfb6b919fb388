// The event system.
#include "platform/ui/EventSystem.h"

#include <algorithm>

#include "platform/core/Debug.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Statics.h"
#include "platform/render/Camera.h"
#include "platform/ui/BaseInputModule.h"
#include "platform/ui/BaseRaycaster.h"
#include "platform/ui/ExecuteEvents.h"

namespace engine {
namespace {

// Keeps the enabled event systems in one shared list and lets only the last of them run its input
// module in Update. The pointer module calls back into RaycastAll to learn what lies under a
// pointer, best hit first, and into SetSelectedGameObject to move the selection, which sends the
// deselect and select events. The event data defined at the end refers back to its system and
// checks that the system still exists before handing it out.
std::vector<EventSystem*>& Systems() {
    static std::vector<EventSystem*> list;
    return list;
}

StaticReset g_reset{[] { Systems().clear(); }};

// Nearest first: a camera in front, a higher caster priority, a higher sorting layer and order, a
// later drawing position on the same canvas, a shorter distance.
bool NearerFirst(const RaycastResult& a, const RaycastResult& b) {
    const BaseRaycaster* ma = a.module;
    const BaseRaycaster* mb = b.module;
    // Hits from one caster share camera and priorities, so they go straight to the sorting fields
    // below.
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
    if (a.sortingOrder != b.sortingOrder) {
        return a.sortingOrder > b.sortingOrder;
    }
    if (a.depth != b.depth) {
        return a.depth > b.depth;
    }
    if (a.distance != b.distance) {
        return a.distance < b.distance;
    }
    // Hits that tie even here keep the order in which the casters added them, because RaycastAll
    // sorts stably.
    return a.index < b.index;
}

}  // namespace

EventSystem::~EventSystem() {
    if (_listed) {
        std::erase(Systems(), this);
    }
}

// The system enabled last wins. Enable A, then B, and B is current; disable B and A takes over
// again.
EventSystem* EventSystem::Current() {
    auto& list = Systems();
    return list.empty() ? nullptr : list.back();
}

void EventSystem::OnComponentEnable() {
    Behaviour::OnComponentEnable();
    // The flag keeps a system in the list at most once, even if this is called twice.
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
    // A selection made before Start is kept; the configured first object only fills an empty one.
    if (firstSelectedGameObject && !_selected) {
        SetSelectedGameObject(firstSelectedGameObject);
    }
}

void EventSystem::SetSelectedGameObject(const std::shared_ptr<SceneObject>& selected,
                                        BaseEventData* pointer) {
    // A select or deselect handler that calls back into this method is refused here, so the two
    // events of one change are not interleaved with those of another.
    if (_selecting) {
        Debug::LogError("Attempting to select " + (selected ? selected->Name() : std::string("nothing")) +
                        " while already selecting an object.");
        return;
    }
    BaseEventData base(this);
    // The caller's event data is passed on to the handlers when given, otherwise a plain one made
    // here.
    BaseEventData& data = pointer ? *pointer : base;
    _selecting = true;
    if (selected == _selected) {
        _selecting = false;
        return;
    }
    auto old = _selected;
    // The old object is still the selected one while its deselect handlers run; _selected changes
    // only afterwards, before the select handlers run.
    ExecuteEvents::Execute(old, data, ExecuteEvents::deselectHandler);
    _selected = selected;
    ExecuteEvents::Execute(_selected, data, ExecuteEvents::selectHandler);
    _selecting = false;
}

void EventSystem::RaycastAll(const PointerEventData& eventData, std::vector<RaycastResult>& results) const {
    results.clear();
    for (BaseRaycaster* caster : std::vector<BaseRaycaster*>(BaseRaycaster::All())) {
        if (caster->IsActiveAndEnabled()) {
            caster->Raycast(eventData, results);
        }
    }
    std::stable_sort(results.begin(), results.end(), NearerFirst);
}

BaseInputModule* EventSystem::CurrentInputModule() const {
    SceneObject* o = GetSceneObject();
    if (o == nullptr) {
        return nullptr;
    }
    // The first enabled module on this object wins, so a second enabled one gets no Process call
    // from Update.
    for (const auto& m : o->GetComponents<BaseInputModule>()) {
        if (m->IsActiveAndEnabled()) {
            return m.get();
        }
    }
    return nullptr;
}

bool EventSystem::IsPointerOverGameObject(int pointerId) const {
    BaseInputModule* module = CurrentInputModule();
    return module != nullptr && module->IsPointerOverGameObject(pointerId);
}

void EventSystem::Update() {
    if (Current() != this) {
        return;
    }
    // IsNull can hold for a pointer that is still set. Such a selection is dropped before the
    // module runs, and no deselect event is sent for it.
    if (IsNull(_selected)) {
        _selected.reset();
    }
    if (BaseInputModule* module = CurrentInputModule()) {
        module->Process();
    }
}

BaseEventData::BaseEventData(EventSystem* eventSystem) : _eventSystem(eventSystem) {
    if (eventSystem != nullptr) {
        // The weak pointer does not keep the system alive; it only lets GetEventSystem notice that
        // the system has gone and return null.
        _eventSystemAlive = eventSystem->weak_from_this();
    }
}

EventSystem* BaseEventData::GetEventSystem() const {
    if (_eventSystem == nullptr || IsNull(_eventSystemAlive.lock())) {
        return nullptr;
    }
    return _eventSystem;
}

std::shared_ptr<SceneObject> BaseEventData::SelectedObject() const {
    EventSystem* es = GetEventSystem();
    return es ? es->CurrentSelectedGameObject() : nullptr;
}

bool RaycastResult::IsValid() const {
    return module != nullptr && !IsNull(gameObject);
}

void PointerEventData::SetPointerPress(std::shared_ptr<SceneObject> press) {
    // Setting the same object again must leave _lastPress alone. Press A, then release with null,
    // and _lastPress is A, which is what the next press compares with to count a double click.
    if (press == _pointerPress) {
        return;
    }
    _lastPress = std::move(_pointerPress);
    _pointerPress = std::move(press);
}

Camera* PointerEventData::enterEventCamera() const {
    const BaseRaycaster* m = pointerCurrentRaycast.module;
    // The raycast result holds a bare caster pointer, so it is checked with IsLive before it is
    // used.
    return BaseRaycaster::IsLive(m) ? m->EventCamera() : nullptr;
}

Camera* PointerEventData::pressEventCamera() const {
    const BaseRaycaster* m = pointerPressRaycast.module;
    return BaseRaycaster::IsLive(m) ? m->EventCamera() : nullptr;
}

}  // namespace engine
