// The placement of a scene object: local position, rotation and scale relative to its parent, the
// parent and the ordered children.
//
// Ownership: a transform belongs to its scene object; the children list holds the child scene objects
// (that is where they are owned). The parent pointer is plain and cleared when the parent goes away.
// World values are computed from the parent chain and cached until something above changes.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

class SceneObject;

class Transform final : public Component {
public:
    Transform();
    ~Transform() override;

    // World placement.
    Vector3 Position() const;
    void SetPosition(const Vector3& position);
    Quaternion Rotation() const;
    void SetRotation(const Quaternion& rotation);
    Vector3 EulerAngles() const { return Quat::EulerAngles(Rotation()); }
    void SetEulerAngles(const Vector3& degrees) { SetRotation(Quat::Euler(degrees)); }
    // The world scale, ignoring skew.
    Vector3 LossyScale() const;

    // Local placement.
    const Vector3& LocalPosition() const { return _localPosition; }
    void SetLocalPosition(const Vector3& position);
    const Quaternion& LocalRotation() const { return _localRotation; }
    void SetLocalRotation(const Quaternion& rotation);
    Vector3 LocalEulerAngles() const { return Quat::EulerAngles(_localRotation); }
    void SetLocalEulerAngles(const Vector3& degrees) { SetLocalRotation(Quat::Euler(degrees)); }
    const Vector3& LocalScale() const { return _localScale; }
    void SetLocalScale(const Vector3& scale);
    void SetLocalPositionAndRotation(const Vector3& position, const Quaternion& rotation);
    void SetPositionAndRotation(const Vector3& position, const Quaternion& rotation);

    // World axes.
    Vector3 Forward() const { return Rotation() * Vec::Forward; }
    Vector3 Right() const { return Rotation() * Vec::Right; }
    Vector3 Up() const { return Rotation() * Vec::Up; }
    // Rotates so that the forward axis points along `forward`.
    void SetForward(const Vector3& forward) { SetRotation(Quat::LookRotation(forward, Vec::Up)); }

    const Matrix4x4& LocalToWorldMatrix() const;
    Matrix4x4 WorldToLocalMatrix() const;

    Vector3 TransformPoint(const Vector3& p) const {
        return Matrix::MultiplyPoint3x4(LocalToWorldMatrix(), p);
    }
    Vector3 InverseTransformPoint(const Vector3& p) const;
    // Rotation only.
    Vector3 TransformDirection(const Vector3& d) const { return Rotation() * d; }
    Vector3 InverseTransformDirection(const Vector3& d) const { return glm::inverse(Rotation()) * d; }
    // Rotation and scale.
    Vector3 TransformVector(const Vector3& v) const {
        return Matrix::MultiplyVector(LocalToWorldMatrix(), v);
    }
    Vector3 InverseTransformVector(const Vector3& v) const;

    // Moves by `translation` in world space, or in local axes when `local` is true.
    void Translate(const Vector3& translation, bool local = false);
    // Rotates by Euler angles, about local axes (default) or world axes.
    void Rotate(const Vector3& eulerDegrees, bool local = true);
    void RotateAround(const Vector3& point, const Vector3& axis, float degrees);
    void LookAt(const Vector3& worldPosition, const Vector3& worldUp = Vec::Up);

    // Hierarchy.
    Transform* Parent() const { return _parent; }
    // Re-parents; null makes the object a root of its scene. With `worldPositionStays` the world
    // placement is kept, otherwise the local one. A destroyed parent throws DestroyedObjectError.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    Transform* Root();
    int ChildCount() const { return static_cast<int>(_children.size()); }
    Transform* GetChild(int index) const;
    // A child by name, or a path of names separated by "/" ("a/b/c"); null when not found.
    Transform* Find(std::string_view path) const;
    bool IsChildOf(const Transform* ancestor) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    void DetachChildren();

    std::shared_ptr<Object> CloneObject() const override;

    // Bumped whenever this transform's world placement may have changed; renderers compare it.
    uint64_t Version() const;

protected:
    // A transform goes only together with its scene object.
    void MarkDestroyed() override;
    void Teardown() override;

private:
    friend class SceneObject;
    friend class Scene;

    void MarkWorldDirty();
    void UpdateWorld() const;
    // Moves `child` (owned) into this transform's children at `index` (-1: last).
    void AdoptChild(std::shared_ptr<SceneObject> child, int index = -1);
    // Removes `child` from the children and returns the owning pointer.
    std::shared_ptr<SceneObject> ReleaseChild(SceneObject* child);

    Vector3 _localPosition{0.0f};
    Quaternion _localRotation{1.0f, 0.0f, 0.0f, 0.0f};
    Vector3 _localScale{1.0f};
    Transform* _parent = nullptr;
    std::vector<std::shared_ptr<SceneObject>> _children;

    mutable Matrix4x4 _localToWorld{1.0f};
    mutable Quaternion _worldRotation{1.0f, 0.0f, 0.0f, 0.0f};
    mutable bool _worldDirty = true;
    mutable uint64_t _version = 1;
};

}  // namespace engine

#include "engine/core/SceneObject.h"
