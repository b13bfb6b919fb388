// Transforms: placement math and the hierarchy.
#include "engine/core/Transform.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/Debug.h"
#include "engine/core/Player.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"

namespace engine {

// Keeps a local placement and a place in the object tree, and derives world values from them on
// demand. Setters change only local values and mark the transform and its descendants dirty; world
// readers then rebuild the cached matrix and rotation from the parent chain. World setters first
// convert their argument into the parent's space. Re-parenting and reordering move the owning
// pointer between a parent's children list and the scene's roots, while the plain parent pointer
// is kept in step.
Transform::Transform() = default;

Transform::~Transform() {
    // Children may outlive this list through other shared pointers, so their plain parent pointers
    // are cleared here before they would dangle.
    for (auto& child : _children) {
        if (child && child->_transform) {
            child->_transform->_parent = nullptr;
        }
    }
}

std::shared_ptr<Object> Transform::CloneObject() const {
    throw std::logic_error("a transform is instantiated with its scene object");
}

void Transform::MarkDestroyed() {
    SceneObject* so = GetSceneObject();
    // Destruction is accepted only when the scene object is already flagged or absent, so the
    // object has to be flagged before its transform.
    if (so != nullptr && !so->IsDestroyed()) {
        Debug::LogError("Destroy: a transform cannot be destroyed on its own; destroy \"" + so->Name() +
                        "\" instead");
        return;
    }
    SetDestroyedFlag();
}

// Applies the same condition as MarkDestroyed: while the scene object is alive, the base teardown
// is not reached.
void Transform::Teardown() {
    SceneObject* so = GetSceneObject();
    if (so != nullptr && !so->IsDestroyed()) {
        return;
    }
    Component::Teardown();
}

void Transform::MarkWorldDirty() {
    ++_version;
    if (_worldDirty) {
        // Descendants of a dirty transform are dirty already (a clean one needs a clean parent).
        for (auto& child : _children) {
            ++child->_transform->_version;
        }
        return;
    }
    // Stays set until UpdateWorld rebuilds the cache, so several setter calls in a row cost a
    // single matrix rebuild at the next read.
    _worldDirty = true;
    for (auto& child : _children) {
        child->_transform->MarkWorldDirty();
    }
}

uint64_t Transform::Version() const {
    return _version;
}

void Transform::UpdateWorld() const {
    if (!_worldDirty) {
        return;
    }
    Matrix4x4 local = Matrix::TRS(_localPosition, _localRotation, _localScale);
    if (_parent != nullptr) {
        // The parent is brought up to date first. This keeps the rule MarkWorldDirty relies on: a
        // transform becomes clean only after everything above it is clean.
        _parent->UpdateWorld();
        // The local matrix is on the right, so a point is placed locally first and by the parent
        // afterwards. The rotation is kept separately, because scale in the matrix would distort
        // one extracted from it.
        _localToWorld = _parent->_localToWorld * local;
        _worldRotation = glm::normalize(_parent->_worldRotation * _localRotation);
    } else {
        _localToWorld = local;
        _worldRotation = _localRotation;
    }
    _worldDirty = false;
}

const Matrix4x4& Transform::LocalToWorldMatrix() const {
    UpdateWorld();
    return _localToWorld;
}

Matrix4x4 Transform::WorldToLocalMatrix() const {
    // Inverted anew on each call; only the forward matrix is cached.
    return glm::inverse(LocalToWorldMatrix());
}

Vector3 Transform::Position() const {
    UpdateWorld();
    // Column 3 of the matrix holds the translation.
    return Vector3(_localToWorld[3]);
}

void Transform::SetPosition(const Vector3& position) {
    if (_parent != nullptr) {
        // Undoes the parent's translation, rotation and scale. With an unrotated parent at (10, 0,
        // 0) scaled by 2, world (14, 0, 0) is stored as local (2, 0, 0).
        SetLocalPosition(_parent->InverseTransformPoint(position));
    } else {
        SetLocalPosition(position);
    }
}

Quaternion Transform::Rotation() const {
    UpdateWorld();
    return _worldRotation;
}

void Transform::SetRotation(const Quaternion& rotation) {
    if (_parent != nullptr) {
        // World rotation is parent * local, so local is inverse(parent) * world.
        SetLocalRotation(glm::normalize(glm::inverse(_parent->Rotation()) * rotation));
    } else {
        SetLocalRotation(glm::normalize(rotation));
    }
}

// Multiplies the scales component by component up to the root and ignores rotations: a local (3,
// 1, 1) under a parent of (2, 1, 1) gives (6, 1, 1).
Vector3 Transform::LossyScale() const {
    Vector3 s = _localScale;
    for (Transform* p = _parent; p != nullptr; p = p->_parent) {
        s *= p->_localScale;
    }
    return s;
}

void Transform::SetLocalPosition(const Vector3& position) {
    _localPosition = position;
    MarkWorldDirty();
}

void Transform::SetLocalRotation(const Quaternion& rotation) {
    _localRotation = rotation;
    MarkWorldDirty();
}

void Transform::SetLocalScale(const Vector3& scale) {
    _localScale = scale;
    MarkWorldDirty();
}

void Transform::SetLocalPositionAndRotation(const Vector3& position, const Quaternion& rotation) {
    _localPosition = position;
    _localRotation = rotation;
    MarkWorldDirty();
}

void Transform::SetPositionAndRotation(const Vector3& position, const Quaternion& rotation) {
    // Each call converts through the parent alone, so setting the rotation does not disturb the
    // position just set.
    SetPosition(position);
    SetRotation(rotation);
}

Vector3 Transform::InverseTransformPoint(const Vector3& p) const {
    return Matrix::MultiplyPoint3x4(WorldToLocalMatrix(), p);
}

Vector3 Transform::InverseTransformVector(const Vector3& v) const {
    return Matrix::MultiplyVector(WorldToLocalMatrix(), v);
}

void Transform::Translate(const Vector3& translation, bool local) {
    // The local case turns the offset by the rotation but does not scale it, so the distance moved
    // is the length of the translation.
    SetPosition(Position() + (local ? TransformDirection(translation) : translation));
}

void Transform::Rotate(const Vector3& eulerDegrees, bool local) {
    Quaternion q = Quat::Euler(eulerDegrees);
    if (local) {
        // Multiplying on the right turns about the object's own axes; the world case below
        // multiplies on the left.
        SetLocalRotation(glm::normalize(_localRotation * q));
    } else {
        SetRotation(glm::normalize(q * Rotation()));
    }
}

void Transform::RotateAround(const Vector3& point, const Vector3& axis, float degrees) {
    Quaternion q = Quat::AngleAxis(degrees, axis);
    Vector3 pos = Position();
    // Turns the offset from the pivot, then adds the pivot back. Half a turn about (0, 1, 0)
    // through the origin takes (1, 0, 0) to (-1, 0, 0). The rotation that follows turns the object
    // by the same amount.
    SetPosition(point + q * (pos - point));
    SetRotation(glm::normalize(q * Rotation()));
}

void Transform::LookAt(const Vector3& worldPosition, const Vector3& worldUp) {
    Vector3 d = worldPosition - Position();
    // A target closer than 1e-6 units gives no usable direction, so the rotation is left as it is.
    if (Vec::SqrMagnitude(d) < 1e-12f) {
        return;
    }
    SetRotation(Quat::LookRotation(d, worldUp));
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    // A destroyed parent would take the child with it at the end of the frame.
    RequireAlive(parent, "the parent given to Transform.SetParent");
    SceneObject* so = GetSceneObject();
    if (so == nullptr || parent == _parent) {
        return;
    }
    // A cycle would keep the loops that follow parent pointers, such as Root and LossyScale, from
    // ending.
    if (parent != nullptr && (parent == this || parent->IsChildOf(this))) {
        Debug::LogError("Transform.SetParent: \"" + so->Name() +
                        "\" cannot become a child of its own descendant");
        return;
    }
    if (parent != nullptr && parent->GetSceneObject() == nullptr) {
        return;
    }
    // The world placement has to be read before any link changes, since afterwards it would be
    // computed from the new parent.
    Vector3 worldPos = Position();
    Quaternion worldRot = Rotation();
    Vector3 worldScale = LossyScale();

    // Keeps the object alive between leaving its old list and entering the new one.
    std::shared_ptr<SceneObject> held;
    if (_parent != nullptr) {
        held = _parent->ReleaseChild(so);
    } else if (so->_scene != nullptr) {
        held = so->_scene->RemoveRoot(so);
    }
    if (!held) {
        held = so->Shared();
    }
    if (parent != nullptr) {
        parent->AdoptChild(held);
        so->SetSceneRecursive(parent->GetSceneObject()->_scene);
    } else {
        Scene* scene = so->_scene;
        if (scene == nullptr && Player::Current() != nullptr) {
            // An object that has no scene yet becomes a root of the active scene, provided a
            // player exists.
            scene = &Player::Current()->ActiveScene();
        }
        _parent = nullptr;
        if (scene != nullptr) {
            scene->AddRoot(held);
            so->SetSceneRecursive(scene);
        }
    }
    _parent = parent;
    // Needed even when the local placement is kept, because the same local values now give a
    // different world placement.
    MarkWorldDirty();
    if (worldPositionStays) {
        if (parent != nullptr) {
            Vector3 ps = parent->LossyScale();
            // Divides out the new parent's scale: world 6 under a parent of 2 becomes local 3. An
            // axis whose parent scale is practically zero keeps the world value instead of
            // dividing.
            auto safeDiv = [](float a, float b) { return std::fabs(b) > 1e-12f ? a / b : a; };
            _localScale = Vector3(safeDiv(worldScale.x, ps.x), safeDiv(worldScale.y, ps.y),
                                  safeDiv(worldScale.z, ps.z));
        } else {
            _localScale = worldScale;
        }
        // The local scale was written directly above; these setters convert the saved world values
        // using the new _parent, so they must come after it is assigned.
        SetRotation(worldRot);
        SetPosition(worldPos);
    }
    // A root has no parent to switch it off, so it counts as having an active one.
    bool parentActive = parent == nullptr || parent->GetSceneObject()->ActiveInHierarchy();
    so->UpdateActiveInHierarchy(parentActive);
}

void Transform::AdoptChild(std::shared_ptr<SceneObject> child, int index) {
    // Any index outside 0..size, including the default -1, appends.
    if (index < 0 || index > static_cast<int>(_children.size())) {
        _children.push_back(std::move(child));
    } else {
        _children.insert(_children.begin() + index, std::move(child));
    }
}

// Moves the owning pointer out before erasing its slot, so the caller decides how long the child
// lives. Returns null when the object is not in the list.
std::shared_ptr<SceneObject> Transform::ReleaseChild(SceneObject* child) {
    auto it =
        std::find_if(_children.begin(), _children.end(), [&](const auto& c) { return c.get() == child; });
    if (it == _children.end()) {
        return nullptr;
    }
    auto held = std::move(*it);
    _children.erase(it);
    return held;
}

Transform* Transform::Root() {
    Transform* t = this;
    while (t->_parent != nullptr) {
        t = t->_parent;
    }
    return t;
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= static_cast<int>(_children.size())) {
        throw std::out_of_range("Transform.GetChild: index " + std::to_string(index) + " out of range");
    }
    return _children[index]->GetTransform();
}

Transform* Transform::Find(std::string_view path) const {
    const Transform* t = this;
    while (!path.empty()) {
        auto slash = path.find('/');
        std::string_view name = path.substr(0, slash);
        // Cuts off one name per pass: "a/b/c" leaves "b/c". Empty names are skipped, so "a//b"
        // equals "a/b", and an empty path returns this transform.
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (name.empty()) {
            continue;
        }
        const Transform* next = nullptr;
        for (const auto& c : t->_children) {
            // Children already flagged destroyed are passed over, so a live sibling with the same
            // name can still be found.
            if (c->Name() == name && !c->IsDestroyed()) {
                next = c->GetTransform();
                break;
            }
        }
        if (next == nullptr) {
            return nullptr;
        }
        t = next;
    }
    return const_cast<Transform*>(t);
}

bool Transform::IsChildOf(const Transform* ancestor) const {
    for (const Transform* t = this; t != nullptr; t = t->_parent) {
        if (t == ancestor) {
            return true;
        }
    }
    return false;
}

int Transform::GetSiblingIndex() const {
    SceneObject* so = GetSceneObject();
    if (so == nullptr) {
        return 0;
    }
    // The conditional yields a temporary vector, which the const reference keeps alive for the
    // loop.
    const auto& list =
        _parent ? _parent->_children
                : (so->_scene ? so->_scene->RootObjects() : std::vector<std::shared_ptr<SceneObject>>{});
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].get() == so) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

void Transform::SetSiblingIndex(int index) {
    SceneObject* so = GetSceneObject();
    if (so == nullptr) {
        return;
    }
    if (_parent != nullptr) {
        auto held = _parent->ReleaseChild(so);
        // Counted after the removal, so n is the last valid position: with three siblings, two
        // remain and the index is clamped to 0..2.
        int n = static_cast<int>(_parent->_children.size());
        _parent->AdoptChild(std::move(held), std::clamp(index, 0, n));
    } else if (so->_scene != nullptr) {
        auto held = so->_scene->RemoveRoot(so);
        int n = so->_scene->RootCount();
        so->_scene->AddRoot(std::move(held), std::clamp(index, 0, n));
    }
}

void Transform::SetAsLastSibling() {
    // Relies on SetSiblingIndex clamping the large index down to the end.
    SetSiblingIndex(1 << 30);
}

void Transform::DetachChildren() {
    // Iterates over a copy, because SetParent removes each child from _children during the loop.
    auto children = _children;
    for (auto& c : children) {
        c->GetTransform()->SetParent(nullptr, true);
    }
}

}  // namespace engine
