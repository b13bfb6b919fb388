// The tween makers.
#include "engine/tween/Tweens.h"

#include "engine/core/Transform.h"
#include "engine/tween/TweenRunner.h"
#include "engine/uikit/CanvasGroup.h"

namespace engine::Tweens {
namespace {

// The tween keeps this pointer only weakly, so a running tween does not keep its component in
// memory. Passing it as the target is what ends the tween once the component is destroyed.
std::shared_ptr<Object> Holder(Component& c) {
    return c.SharedAs<Object>();
}

// `t` is not clamped, so an overshooting ease passes the end: from 0 to 10, a `t` of 1.1 gives 11.
Vector3 LerpV(const Vector3& a, const Vector3& b, float t) {
    return a + (b - a) * t;
}
// Gives the end value in relative mode; Startup calls it once, after any delay, with the start
// value just read.
Vector3 AddV(const Vector3& a, const Vector3& b) {
    return a + b;
}
float LerpF(const float& a, const float& b, float t) {
    return a + (b - a) * t;
}
float AddF(const float& a, const float& b) {
    return a + b;
}

// Each step writes the whole vector, blended from the stored start, so changes made to it
// elsewhere between steps are overwritten.
std::shared_ptr<Tween> Vector(Transform& target, std::function<Vector3()> get,
                              std::function<void(const Vector3&)> set, const Vector3& end, float duration) {
    return Tweener<Vector3>::Create(std::move(get), std::move(set), end, duration, Holder(target), LerpV,
                                    AddV);
}

std::shared_ptr<Tween> Axis(Transform& target, std::function<Vector3()> get,
                            std::function<void(const Vector3&)> set, int axis, float end, float duration) {
    auto getter = [get, axis] { return get()[axis]; };
    // Reads the vector afresh at each step and replaces one component, keeping what others did to
    // the rest: with (1, 2, 3), axis 1 and v = 5 it sets (1, 5, 3).
    auto setter = [get, set, axis](const float& v) {
        Vector3 p = get();
        p[axis] = v;
        set(p);
    };
    return Tweener<float>::Create(getter, setter, end, duration, Holder(target), LerpF, AddF);
}

std::shared_ptr<Tween> Rotation(Transform& target, std::function<Quaternion()> get,
                                std::function<void(const Quaternion&)> set, const Vector3& euler,
                                float duration) {
    // In relative mode the end rotation is worked out at the start, from the start rotation.
    auto lerp = [](const Quaternion& a, const Quaternion& b, float t) {
        // Unclamped, so that overshooting eases can turn past the end rotation.
        return Quat::SlerpUnclamped(a, b, t);
    };
    // The second argument, the end as a quaternion, goes unused because the sum is made in Euler
    // angles: a start of (0, 30, 0) and `euler` (0, 90, 0) end at (0, 120, 0). A relative 360
    // degrees about one axis ends at the start orientation, so it makes no full turn.
    auto offset = [euler](const Quaternion& start, const Quaternion&) {
        return Quat::Euler(Quat::EulerAngles(start) + euler);
    };
    return Tweener<Quaternion>::Create(std::move(get), std::move(set), Quat::Euler(euler), duration,
                                       Holder(target), lerp, offset);
}

}  // namespace

std::shared_ptr<Tween> Move(Transform& t, const Vector3& end, float duration) {
    // The functions capture a plain pointer, valid only while the target lives; a shared one would
    // let the tween keep its own target alive.
    Transform* p = &t;
    return Vector(
        t, [p] { return p->Position(); }, [p](const Vector3& v) { p->SetPosition(v); }, end, duration);
}

// `Get` and `Set` are member function names pasted into the lambdas; `AxisIndex` picks the
// component, 0 to 2 for x to z.
#define ENGINE_AXIS_TWEEN(Name, Get, Set, AxisIndex)                                                    \
    std::shared_ptr<Tween> Name(Transform& t, float end, float duration) {                              \
        Transform* p = &t;                                                                              \
        return Axis(                                                                                    \
            t, [p] { return Vector3(p->Get()); }, [p](const Vector3& v) { p->Set(v); }, AxisIndex, end, \
            duration);                                                                                  \
    }
ENGINE_AXIS_TWEEN(MoveX, Position, SetPosition, 0)
ENGINE_AXIS_TWEEN(MoveY, Position, SetPosition, 1)
ENGINE_AXIS_TWEEN(MoveZ, Position, SetPosition, 2)
ENGINE_AXIS_TWEEN(LocalMoveX, LocalPosition, SetLocalPosition, 0)
ENGINE_AXIS_TWEEN(LocalMoveY, LocalPosition, SetLocalPosition, 1)
ENGINE_AXIS_TWEEN(LocalMoveZ, LocalPosition, SetLocalPosition, 2)
ENGINE_AXIS_TWEEN(ScaleX, LocalScale, SetLocalScale, 0)
ENGINE_AXIS_TWEEN(ScaleY, LocalScale, SetLocalScale, 1)
ENGINE_AXIS_TWEEN(ScaleZ, LocalScale, SetLocalScale, 2)
#undef ENGINE_AXIS_TWEEN

std::shared_ptr<Tween> LocalMove(Transform& t, const Vector3& end, float duration) {
    Transform* p = &t;
    return Vector(
        t, [p] { return p->LocalPosition(); }, [p](const Vector3& v) { p->SetLocalPosition(v); }, end,
        duration);
}

std::shared_ptr<Tween> Scale(Transform& t, const Vector3& end, float duration) {
    Transform* p = &t;
    return Vector(
        t, [p] { return p->LocalScale(); }, [p](const Vector3& v) { p->SetLocalScale(v); }, end, duration);
}

std::shared_ptr<Tween> Rotate(Transform& t, const Vector3& euler, float duration) {
    Transform* p = &t;
    return Rotation(
        t, [p] { return p->Rotation(); }, [p](const Quaternion& q) { p->SetRotation(q); }, euler, duration);
}

std::shared_ptr<Tween> LocalRotate(Transform& t, const Vector3& euler, float duration) {
    Transform* p = &t;
    return Rotation(
        t, [p] { return p->LocalRotation(); }, [p](const Quaternion& q) { p->SetLocalRotation(q); }, euler,
        duration);
}

// Alpha is read from the field but written through SetAlpha, which also receives values outside
// the range between start and end when the ease overshoots.
std::shared_ptr<Tween> Fade(CanvasGroup& group, float end, float duration) {
    CanvasGroup* g = &group;
    return Tweener<float>::Create([g] { return g->alpha; }, [g](const float& a) { g->SetAlpha(a); }, end,
                                  duration, group.SharedAs<Object>(), LerpF, AddF);
}

// With no target, no object's destruction ends this tween and Kill by target never matches it;
// whatever the two functions use must outlive it, or the caller must kill it.
std::shared_ptr<Tween> To(std::function<float()> getter, std::function<void(float)> setter, float end,
                          float duration) {
    // Calling an empty std::function throws, so without a setter the tween just runs its time and
    // callbacks.
    auto set = [setter = std::move(setter)](const float& v) {
        if (setter) {
            setter(v);
        }
    };
    // Without a getter the start value is 0.
    auto get = [getter = std::move(getter)] { return getter ? getter() : 0.0f; };
    return Tweener<float>::Create(get, set, end, duration, nullptr, LerpF, AddF);
}

// Running returns its own list, so callbacks run by Kill may make or end tweens without upsetting
// the loop; tweens they make are not visited. The match is by address with the component the tween
// was made for, not with the object that carries it.
void Kill(const Object& target, bool complete) {
    for (const auto& t : TweenRunner::Running()) {
        if (t->Target().get() == &target) {
            t->Kill(complete);
        }
    }
}

// Also reaches the tweens made by To, which have no target.
void KillAll(bool complete) {
    for (const auto& t : TweenRunner::Running()) {
        t->Kill(complete);
    }
}

}  // namespace engine::Tweens
