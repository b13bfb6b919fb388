// Scene objects: hierarchy, activation, components, lookup, cloning.
#include "engine/core/SceneObject.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

#include "engine/core/Behaviour.h"
#include "engine/core/Debug.h"
#include "engine/core/Player.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/core/TypeRegistry.h"

namespace engine {

namespace detail {
// A null transform counts as childless, which lets the header's templates loop without a check of
// their own.
int ChildCountOf(const Transform* t) {
    return t ? t->ChildCount() : 0;
}
SceneObject* ChildObjectOf(const Transform* t, int index) {
    return t->GetChild(index)->GetSceneObject();
}
// Null for a root, which is what ends the climb in GetComponentInParent.
SceneObject* ParentObjectOf(const Transform* t) {
    return (t && t->Parent()) ? t->Parent()->GetSceneObject() : nullptr;
}
}  // namespace detail

SceneObject::SceneObject(Token, std::string name) : Object(std::move(name)) {}

SceneObject::~SceneObject() {
    // Components can be held elsewhere and outlive their object; their plain back pointer must not
    // dangle.
    for (auto& c : _components) {
        c->_sceneObject = nullptr;
    }
}

std::shared_ptr<SceneObject> SceneObject::Create(std::string name) {
    return Create(std::move(name), Player::Require().ActiveScene());
}

// The transform is wired by hand instead of through Attach and marked awake directly. It must be
// the first component: BuildClone starts copying at index 1 on the strength of that.
std::shared_ptr<SceneObject> SceneObject::Create(std::string name, Scene& scene) {
    auto obj = std::make_shared<SceneObject>(Token{}, std::move(name));
    auto t = std::make_shared<Transform>();
    t->_sceneObject = obj.get();
    t->_awake = true;
    obj->_transform = t.get();
    obj->_components.push_back(std::move(t));
    obj->_scene = &scene;
    scene.AddRoot(obj);
    return obj;
}

void SceneObject::SetLayer(int layer) {
    if (layer < 0 || layer > 31) {
        throw std::out_of_range("a layer is 0 to 31, not " + std::to_string(layer));
    }
    _layer = layer;
}

void SceneObject::SetActive(bool active) {
    // A torn-down object keeps its last flag, so no activation callback can start from here.
    if (_activeSelf == active || IsTornDown()) {
        return;
    }
    _activeSelf = active;
    Transform* parent = _transform->Parent();
    // The effective state needs both the object's own flag and its parent's effective state; a
    // root has no parent to hold it back. Setting an object active under an inactive parent
    // changes only its own flag, and its components stay asleep until the parent is activated.
    UpdateActiveInHierarchy(parent == nullptr || parent->GetSceneObject()->ActiveInHierarchy());
}

void SceneObject::UpdateActiveInHierarchy(bool parentActive) {
    bool now = parentActive && _activeSelf;
    // An unchanged effective state ends the walk: the children depend on this object only through
    // it, so nothing below can change either.
    if (now == _activeInHierarchy) {
        return;
    }
    // Stored before the components are refreshed, so their callbacks read the new state and a
    // nested SetActive compares against it.
    _activeInHierarchy = now;
    // Components may add components or children from their callbacks: iterate over copies.
    auto components = _components;
    for (auto& c : components) {
        c->RefreshActivity();
    }
    std::vector<SceneObject*> children;
    for (int i = 0; i < _transform->ChildCount(); ++i) {
        children.push_back(_transform->GetChild(i)->GetSceneObject());
    }
    for (SceneObject* child : children) {
        // A callback may have moved a child to another parent since the list was made; its state
        // is then that parent's concern.
        if (child != nullptr && child->_transform->Parent() == _transform) {
            // Passes the member, not `now`: a callback above may have switched this object again,
            // and the children must follow the latest state.
            child->UpdateActiveInHierarchy(_activeInHierarchy);
        }
    }
}

std::shared_ptr<Component> SceneObject::AddComponent(std::string_view typeName) {
    const TypeInfo* type = TypeRegistry::Find(typeName);
    // An unknown name and a type without a factory both give null, with nothing attached.
    if (type == nullptr || !type->create) {
        return nullptr;
    }
    auto c = type->create();
    Attach(c);
    return c;
}

void SceneObject::Attach(const std::shared_ptr<Component>& component) {
    // Null is refused with the same error as a component that already has an owner.
    if (!component || component->_sceneObject != nullptr) {
        throw std::logic_error("a component can be attached to one scene object only");
    }
    if (IsDestroyed()) {
        throw std::logic_error("cannot add a component to the destroyed object \"" + Name() + "\"");
    }
    // Owner, list and player registration come before RefreshActivity, because that may run the
    // component's first callbacks, which can already look it up through its object. Without a
    // current player a behaviour is attached but not registered.
    component->_sceneObject = this;
    _components.push_back(component);
    if (auto* b = dynamic_cast<Behaviour*>(component.get())) {
        if (Player* p = Player::Current()) {
            p->RegisterBehaviour(b);
        }
    }
    component->RefreshActivity();
}

void SceneObject::RemoveComponent(Component* component) {
    auto it = std::find_if(_components.begin(), _components.end(),
                           [&](const auto& c) { return c.get() == component; });
    if (it != _components.end()) {
        auto held = *it;  // the component outlives its removal from the list
        _components.erase(it);
        held->_sceneObject = nullptr;
    }
}

std::shared_ptr<Component> SceneObject::GetComponent(std::string_view typeName) const {
    const TypeInfo* type = TypeRegistry::Find(typeName);
    return type ? GetComponent(*type) : nullptr;
}

// Goes through the components in the order they were attached and skips destroyed ones, so with
// two matches the older living one wins.
std::shared_ptr<Component> SceneObject::GetComponent(const TypeInfo& type) const {
    for (const auto& c : _components) {
        if (!IsNull(c) && type.isInstance(c.get())) {
            return c;
        }
    }
    return nullptr;
}

void SceneObject::VisitHierarchy(const std::function<void(SceneObject&)>& visit, bool includeInactive) {
    // Prunes the whole subtree: nothing below an inactive object is active in the hierarchy.
    if (!includeInactive && !_activeInHierarchy) {
        return;
    }
    // Keeps this object alive should `visit` drop its last other owner.
    auto self = Shared();
    visit(*this);
    // Copied after the visit, so children that `visit` adds to this object are walked too, while
    // changes made during the walk of the children do not disturb the loop.
    std::vector<std::shared_ptr<SceneObject>> children = _transform->_children;
    for (auto& child : children) {
        child->VisitHierarchy(visit, includeInactive);
    }
}

// Objects store their scene individually, so a move or a scene's end must reach every descendant.
// Null means the object belongs to no scene.
void SceneObject::SetSceneRecursive(Scene* scene) {
    _scene = scene;
    for (auto& child : _transform->_children) {
        child->SetSceneRecursive(scene);
    }
}

// Only raises the flags, over the whole hierarchy; the disable and destroy callbacks are run by
// Teardown.
void SceneObject::MarkDestroyed() {
    SetDestroyedFlag();
    for (auto& c : _components) {
        c->SetDestroyedFlag();
    }
    for (auto& child : _transform->_children) {
        child->MarkDestroyed();
    }
}

void SceneObject::Teardown() {
    // Leaving the parent or scene near the end may drop the last owning reference while this
    // method is still running.
    auto self = Shared();
    // Everything below goes: first every enabled component is disabled, then every component is told
    // it is destroyed, parents before children.
    std::vector<std::shared_ptr<SceneObject>> all;
    // Collected once, as owning pointers, so callbacks that rearrange the hierarchy can neither
    // free an object in the middle of a pass nor change the order.
    VisitHierarchy([&](SceneObject& o) { all.push_back(o.Shared()); });
    for (auto& o : all) {
        if (o.get() != this) {
            o->BeginTeardown();
        }
        o->SetDestroyedFlag();
        // The component list is copied, as a callback may add or remove components.
        for (auto& c : std::vector<std::shared_ptr<Component>>(o->_components)) {
            c->SetDestroyedFlag();
            if (c->_enabledCalled) {
                // Cleared before the call, so a callback that leads back here cannot disable the
                // component twice. Components that were never enabled get no disable call.
                c->_enabledCalled = false;
                c->OnComponentDisable();
            }
        }
    }
    // A separate pass, so no component is told it is destroyed while another is still enabled. For
    // a root R with a child C the order is R disabled, C disabled, R destroyed, C destroyed.
    for (auto& o : all) {
        for (auto& c : std::vector<std::shared_ptr<Component>>(o->_components)) {
            if (c->BeginTeardown()) {
                c->OnComponentDestroyed();
            }
        }
    }
    // A component field that holds a scene object or transform of its own hierarchy (a parent, the root)
    // would keep the torn-down hierarchy alive for ever: once the destroy callbacks have run, fields that
    // hold scene objects or transforms are emptied.
    for (auto& o : all) {
        for (auto& c : o->_components) {
            ReleaseSceneObjectFields(*c);
        }
    }
    // Detached only now, so that the callbacks above still find the parent and the scene. A child
    // is released by its parent's transform, a root by its scene's list; an object without either
    // has no owner to leave.
    Transform* parent = _transform->Parent();
    if (parent != nullptr) {
        parent->ReleaseChild(this);
        _transform->_parent = nullptr;
    } else if (_scene != nullptr) {
        _scene->RemoveRoot(this);
    }
    SetSceneRecursive(nullptr);
}

namespace {

// Scene objects and transforms own what is below them, so a reference to one of them from below is a cycle.
bool HoldsSceneObject(const Value& v) {
    if (const auto* ref = std::get_if<ObjectRef>(&v.v)) {
        return *ref && (dynamic_cast<const SceneObject*>(ref->get()) != nullptr ||
                        dynamic_cast<const Transform*>(ref->get()) != nullptr);
    }
    // Lists are searched to any depth, and one hit is enough: a list of a material and an inner
    // list with a transform counts as holding one.
    if (const auto* list = std::get_if<ValueList>(&v.v)) {
        for (const auto& item : *list) {
            if (HoldsSceneObject(item)) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

void SceneObject::ReleaseSceneObjectFields(Component& component) {
    const TypeInfo* type = TypeRegistry::Of(component);
    // An unregistered type has no known fields, so nothing can be emptied.
    if (type == nullptr) {
        return;
    }
    for (const FieldInfo* f : type->AllFields()) {
        // Only these two kinds can carry a reference; skipping the rest spares their getters and
        // setters.
        if (f->kind != ValueKind::Object && f->kind != ValueKind::List) {
            continue;
        }
        // Guarded per field, so one accessor that throws does not keep the other fields from being
        // emptied.
        try {
            if (HoldsSceneObject(f->get(component))) {
                // The whole value is replaced: a list that holds one transform loses its other
                // items as well.
                f->set(component, Value());
            }
        } catch (const std::exception&) {
            // A setter that refuses an empty value keeps its reference.
        }
    }
}

namespace {

// Depth-first search, parents before children. `found` is both the result and the stop signal, and
// an inactive or destroyed object hides everything below it.
void CollectByName(SceneObject& o, std::string_view name, std::shared_ptr<SceneObject>& found) {
    if (found || !o.ActiveInHierarchy() || o.IsDestroyed()) {
        return;
    }
    if (o.Name() == name) {
        found = o.Shared();
        return;
    }
    Transform* t = o.GetTransform();
    for (int i = 0; i < t->ChildCount() && !found; ++i) {
        CollectByName(*t->GetChild(i)->GetSceneObject(), name, found);
    }
}

std::vector<Scene*> AllScenes() {
    Player* p = Player::Current();
    // Without a player there are no scenes, so the lookups built on this find nothing instead of
    // failing.
    return p ? p->LoadedScenes() : std::vector<Scene*>{};
}

}  // namespace

std::shared_ptr<SceneObject> SceneObject::Find(std::string_view name) {
    auto scenes = AllScenes();
    if (name.find('/') != std::string_view::npos) {
        bool fromRoot = name.front() == '/';
        std::string_view rest = fromRoot ? name.substr(1) : name;
        // Splits off the first name: "/a/b/c" gives first "a" and tail "b/c", looked up among
        // roots only, while "a/b" gives "a" and "b" and may start anywhere. For "/a" the tail is
        // empty.
        auto slash = rest.find('/');
        std::string_view first = rest.substr(0, slash);
        std::string_view tail = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        // Every possible start is gathered because the first may not lead to the tail: of two
        // roots named "a", perhaps only the second has a child "b".
        std::vector<std::shared_ptr<SceneObject>> starts;
        for (Scene* s : scenes) {
            for (auto& root : s->RootObjects()) {
                if (fromRoot) {
                    if (root->Name() == first) {
                        starts.push_back(root);
                    }
                } else {
                    // Inactive objects are visited too; only the object at the end of the path is
                    // tested for activity below.
                    root->VisitHierarchy([&](SceneObject& o) {
                        if (o.Name() == first) {
                            starts.push_back(o.Shared());
                        }
                    });
                }
            }
        }
        for (auto& start : starts) {
            Transform* t = tail.empty() ? start->GetTransform() : start->GetTransform()->Find(tail);
            if (t != nullptr && t->GetSceneObject()->ActiveInHierarchy() &&
                !t->GetSceneObject()->IsDestroyed()) {
                return t->GetSceneObject()->Shared();
            }
        }
        return nullptr;
    }
    std::shared_ptr<SceneObject> found;
    for (Scene* s : scenes) {
        for (auto& root : std::vector<std::shared_ptr<SceneObject>>(s->RootObjects())) {
            CollectByName(*root, name, found);
            if (found) {
                return found;
            }
        }
    }
    return nullptr;
}

std::shared_ptr<SceneObject> SceneObject::FindWithTag(std::string_view tag) {
    // The result is the first in scene order, then root order, then parents before children. The
    // full search runs even though one object is wanted.
    auto all = FindAllWithTag(tag);
    return all.empty() ? nullptr : all.front();
}

std::vector<std::shared_ptr<SceneObject>> SceneObject::FindAllWithTag(std::string_view tag) {
    std::vector<std::shared_ptr<SceneObject>> out;
    for (Scene* s : AllScenes()) {
        for (auto& root : std::vector<std::shared_ptr<SceneObject>>(s->RootObjects())) {
            root->VisitHierarchy(
                [&](SceneObject& o) {
                    if (o.Tag() == tag && !o.IsDestroyed()) {
                        out.push_back(o.Shared());
                    }
                },
                false);
        }
    }
    return out;
}

// --- cloning ---

namespace {

using CloneMap = std::unordered_map<const Object*, std::shared_ptr<Object>>;

// Redirects references in place, including those inside nested lists. A reference that is not in
// the map is left alone, so the clone shares outside objects, such as a material, with the
// original.
void Remap(Value& v, const CloneMap& map) {
    if (auto* ref = std::get_if<ObjectRef>(&v.v)) {
        if (*ref) {
            auto it = map.find(ref->get());
            if (it != map.end()) {
                *ref = it->second;
            }
        }
    } else if (auto* list = std::get_if<ValueList>(&v.v)) {
        for (auto& item : *list) {
            Remap(item, map);
        }
    }
}

// Noted while the hierarchy is built and used afterwards to copy fields: a component on the root
// may refer to a child that is cloned later, so references can be redirected only once the map is
// complete.
struct ClonePair {
    const Component* source;
    std::shared_ptr<Component> clone;
    const TypeInfo* type;
};

std::shared_ptr<SceneObject> BuildClone(const SceneObject& src, Transform* parentClone, bool isRoot,
                                        CloneMap& map, std::vector<ClonePair>& pairs) {
    // A child is created in its parent clone's scene. The root has no parent clone and starts in
    // the active scene, whatever scene the original is in.
    Scene& scene = parentClone && parentClone->GetSceneObject()->GetScene()
                       ? *parentClone->GetSceneObject()->GetScene()
                       : Player::Require().ActiveScene();
    auto clone = SceneObject::Create(src.Name(), scene);
    if (isRoot) {
        clone->SetActive(false);  // nothing wakes up before every field is in place
    } else {
        // Parented before its components are attached, so it already counts as inactive through
        // the root and attaching wakes nothing. SetActive then records just the child's own flag.
        clone->GetTransform()->SetParent(parentClone, false);
        clone->SetActive(src.ActiveSelf());
    }
    clone->SetLayer(src.Layer());
    clone->SetTag(src.Tag());
    Transform* st = src.GetTransform();
    Transform* ct = clone->GetTransform();
    // The local position is left out here; CopyPositions sets it after the fields.
    ct->SetLocalRotation(st->LocalRotation());
    ct->SetLocalScale(st->LocalScale());
    // The object and its transform are entered separately, since a field may refer to either.
    map[&src] = clone;
    map[st] = std::static_pointer_cast<Object>(ct->SharedAs<Transform>());

    const auto& components = src.Components();
    // Index 0 is the transform, which Create has already made.
    for (std::size_t i = 1; i < components.size(); ++i) {
        const auto& c = components[i];
        if (IsNull(c)) {
            continue;
        }
        const TypeInfo* type = TypeRegistry::Of(*c);
        // Such a component never enters the map, so references to it from copied fields keep
        // pointing at the original's component.
        if (type == nullptr || !type->create) {
            const Component& component = *c;
            Debug::LogWarning("Instantiate: component type " + std::string(typeid(component).name()) +
                              " is not registered and was not copied");
            continue;
        }
        auto nc = type->create();
        clone->Attach(nc);
        map[c.get()] = nc;
        pairs.push_back({c.get(), nc, type});
    }
    // Children are cloned in index order, which is what lets CopyPositions pair them by index.
    for (int i = 0; i < st->ChildCount(); ++i) {
        BuildClone(*st->GetChild(i)->GetSceneObject(), ct, false, map, pairs);
    }
    return clone;
}

// The clone's hierarchy mirrors the original's, child for child (a component may have added children of
// its own after them).
void CopyPositions(const Transform& source, Transform& clone) {
    clone.SetLocalPosition(source.LocalPosition());
    // Bounded by both counts, since the two sides need not have equally many children.
    for (int i = 0; i < source.ChildCount() && i < clone.ChildCount(); ++i) {
        CopyPositions(*source.GetChild(i), *clone.GetChild(i));
    }
}

}  // namespace

std::shared_ptr<SceneObject> Instantiate(const SceneObject& original, Transform* parent,
                                         bool worldPositionStays) {
    RequireAlive(&original, "the original given to Instantiate");
    RequireAlive(parent, "the parent given to Instantiate");
    CloneMap map;
    std::vector<ClonePair> pairs;
    // Built without the requested parent: the root stays a separate, inactive hierarchy until
    // fields and positions are in place, and joins `parent` only afterwards.
    auto root = BuildClone(original, nullptr, true, map, pairs);
    for (auto& p : pairs) {
        for (const FieldInfo* f : p.type->AllFields()) {
            Value v = f->get(*p.source);
            Remap(v, map);
            f->set(*p.clone, v);
        }
    }
    // Positions last: a field that reshapes a rectangle moves the objects anchored to it, and the copies
    // stand where the originals stand once every field is in place.
    CopyPositions(*original.GetTransform(), *root->GetTransform());
    if (parent != nullptr) {
        // The clone's local placement is the original's world placement when it keeps the world placement.
        if (worldPositionStays) {
            // The root still carries the original's local position, but has no parent yet. With
            // the original at (1,0,0) under a parent at (10,0,0), unrotated and unscaled, it would
            // stand at x = 1; this puts it at 11, and SetParent is then asked to keep that.
            root->GetTransform()->SetPosition(original.GetTransform()->Position());
            root->GetTransform()->SetRotation(original.GetTransform()->Rotation());
        }
        root->GetTransform()->SetParent(parent, worldPositionStays);
    } else {
        // Same correction for a clone that stays a root: the local values copied from a parented
        // original are not its world placement.
        root->GetTransform()->SetPosition(original.GetTransform()->Position());
        root->GetTransform()->SetRotation(original.GetTransform()->Rotation());
    }
    // Last step, as this is what wakes the components: they start with their fields, positions and
    // parent set. A clone of an inactive original stays inactive.
    root->SetActive(original.ActiveSelf());
    return root;
}

std::shared_ptr<SceneObject> Instantiate(const SceneObject& original, const Vector3& position,
                                         const Quaternion& rotation, Transform* parent) {
    // The world placement need not be kept, since both parts of it are set right after.
    auto clone = Instantiate(original, parent, false);
    clone->GetTransform()->SetPosition(position);
    clone->GetTransform()->SetRotation(rotation);
    return clone;
}

std::shared_ptr<Object> Instantiate(const Object& original) {
    RequireAlive(&original, "the original given to Instantiate");
    // A scene object needs the hierarchy clone even when it is passed as a plain Object; other
    // kinds copy themselves through the virtual CloneObject.
    if (auto* so = dynamic_cast<const SceneObject*>(&original)) {
        return Instantiate(*so);
    }
    return original.CloneObject();
}

std::shared_ptr<Object> SceneObject::CloneObject() const {
    // The static type selects the SceneObject overload, so cloning through the virtual call gives
    // the same result as calling Instantiate directly.
    return Instantiate(*this);
}

void DontDestroyOnLoad(SceneObject* object) {
    if (IsNull(object)) {
        return;
    }
    Player& player = Player::Require();
    Transform* root = object->GetTransform()->Root();
    SceneObject* rootObject = root->GetSceneObject();
    Scene& surviving = player.SurvivingScene();
    // Already there: adding it again would list the root twice.
    if (rootObject->GetScene() == &surviving) {
        return;
    }
    std::shared_ptr<SceneObject> held;
    if (Scene* scene = rootObject->GetScene()) {
        // RemoveRoot hands over the scene's owning pointer, and `held` keeps the object alive
        // between leaving one list and entering the other.
        held = scene->RemoveRoot(rootObject);
    }
    // Covers a root without a scene, or one missing from its scene's list: ownership is then taken
    // from the object itself.
    if (!held) {
        held = rootObject->Shared();
    }
    surviving.AddRoot(held);
    // Objects below the root move with it, so their scene pointers must change too.
    rootObject->SetSceneRecursive(&surviving);
}

}  // namespace engine
