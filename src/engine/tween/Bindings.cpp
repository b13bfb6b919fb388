// What scripts see of the tween layer: the tween handle (settings, callbacks, kill with or without
// completion, state), the creators in the static class `Tweens` (positions and their axes, scales,
// rotations, canvas-group fades, a number through script functions), and the enumeration `Ease`.
// docs/script-api/tween.md lists every member.
//
// A script function given as a callback or as a value function is held by the tween until the tween is
// finished or killed. Errors raised in it are logged with the script's traceback; the tween carries on.
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

#include "engine/core/Debug.h"
#include "engine/core/Transform.h"
#include "engine/script/Binder.h"
#include "engine/tween/Ease.h"
#include "engine/tween/Tween.h"
#include "engine/tween/TweenTypes.h"
#include "engine/tween/Tweens.h"
#include "engine/uikit/CanvasGroup.h"

namespace engine::script::bindings {
namespace {

struct EaseName {
    const char* name;
    Ease ease;
};

constexpr EaseName kEases[] = {
    {"Unset", Ease::Unset},           {"Linear", Ease::Linear},
    {"InSine", Ease::InSine},         {"OutSine", Ease::OutSine},
    {"InOutSine", Ease::InOutSine},   {"InQuad", Ease::InQuad},
    {"OutQuad", Ease::OutQuad},       {"InOutQuad", Ease::InOutQuad},
    {"InCubic", Ease::InCubic},       {"OutCubic", Ease::OutCubic},
    {"InOutCubic", Ease::InOutCubic}, {"InQuart", Ease::InQuart},
    {"OutQuart", Ease::OutQuart},     {"InOutQuart", Ease::InOutQuart},
    {"InQuint", Ease::InQuint},       {"OutQuint", Ease::OutQuint},
    {"InOutQuint", Ease::InOutQuint}, {"InExpo", Ease::InExpo},
    {"OutExpo", Ease::OutExpo},       {"InOutExpo", Ease::InOutExpo},
    {"InCirc", Ease::InCirc},         {"OutCirc", Ease::OutCirc},
    {"InOutCirc", Ease::InOutCirc},   {"InElastic", Ease::InElastic},
    {"OutElastic", Ease::OutElastic}, {"InOutElastic", Ease::InOutElastic},
    {"InBack", Ease::InBack},         {"OutBack", Ease::OutBack},
    {"InOutBack", Ease::InOutBack},   {"InBounce", Ease::InBounce},
    {"OutBounce", Ease::OutBounce},   {"InOutBounce", Ease::InOutBounce},
};

using Callback = std::function<void()>;
using Getter = std::function<float()>;
using Setter = std::function<void(float)>;

// Script value functions run inside the tween's frame step, where an error would stop the tweens after
// it: it is logged like a callback's, and the tween carries on (a failed getter reads as 0).
Getter Guarded(Getter getter) {
    return [getter = std::move(getter)]() -> float {
        try {
            return getter();
        } catch (...) {
            Debug::LogCurrentException("Tweens.To getter: ");
            return 0.0f;
        }
    };
}
Setter Guarded(Setter setter, const char* what) {
    return [setter = std::move(setter), what](float value) {
        try {
            setter(value);
        } catch (...) {
            Debug::LogCurrentException(what);
        }
    };
}

void RegisterHandle(LuaEnv& env) {
    Class<Tween, Object>(env, "Tween")
        // The settings return the tween, so that calls chain: t:SetEase(Ease.Linear):SetDelay(1).
        .Method("SetEase", &Tween::SetEase)
        // Scaled seconds before the tween starts (only before it has started).
        .Method("SetDelay", &Tween::SetDelay)
        // The end value counts from the start value (only before the tween has started).
        .Method("SetRelative", [](Tween& t) -> Tween& { return t.SetRelative(true); })
        .Method("SetRelative", [](Tween& t, bool relative) -> Tween& { return t.SetRelative(relative); })
        // Each replaces the tween's one callback of its kind; nil removes it.
        .Method("OnStart", [](Tween& t, Callback f) -> Tween& { return t.OnStart(std::move(f)); })
        .Method("OnUpdate", [](Tween& t, Callback f) -> Tween& { return t.OnUpdate(std::move(f)); })
        .Method("OnComplete", [](Tween& t, Callback f) -> Tween& { return t.OnComplete(std::move(f)); })
        // Stops the tween where it is; with true it first jumps to the end (and completes).
        .Method("Kill", [](Tween& t) { t.Kill(false); })
        .Method("Kill", &Tween::Kill)
        .Method("Complete", &Tween::Complete)
        .Method("Pause", &Tween::Pause)
        .Method("Play", &Tween::Play)
        .Property("isActive", &Tween::IsActive)
        .Property("isPlaying", &Tween::IsPlaying)
        .Property("isComplete", &Tween::IsComplete)
        .Property("hasStarted", &Tween::HasStarted)
        .Property("duration", &Tween::Duration)
        .Property("elapsed", &Tween::Elapsed)
        .Property("delay", &Tween::Delay)
        .Property("ease", &Tween::GetEase)
        .Property("isRelative", &Tween::IsRelative)
        // The object the tween acts on (nil for a number tween).
        .Property("target", &Tween::Target);

    auto eases = Enum<Ease>(env, "Ease");
    for (const EaseName& e : kEases) {
        eases.Value(e.name, e.ease);
    }
}

void RegisterCreators(LuaEnv& env) {
    // Every creator starts its tween at once and returns it; durations are scaled seconds.
    Namespace(env, "Tweens")
        .Function("Move", &Tweens::Move)
        .Function("MoveX", &Tweens::MoveX)
        .Function("MoveY", &Tweens::MoveY)
        .Function("MoveZ", &Tweens::MoveZ)
        .Function("LocalMove", &Tweens::LocalMove)
        .Function("LocalMoveX", &Tweens::LocalMoveX)
        .Function("LocalMoveY", &Tweens::LocalMoveY)
        .Function("LocalMoveZ", &Tweens::LocalMoveZ)
        .Function("Scale", &Tweens::Scale)
        .Function("ScaleX", &Tweens::ScaleX)
        .Function("ScaleY", &Tweens::ScaleY)
        .Function("ScaleZ", &Tweens::ScaleZ)
        // To Euler angles in degrees, the shortest way.
        .Function("Rotate", &Tweens::Rotate)
        .Function("LocalRotate", &Tweens::LocalRotate)
        // A canvas group's alpha.
        .Function("Fade", &Tweens::Fade)
        // A number read by `getter()` when the tween starts and handed to `setter(value)` on every update.
        .Function("To",
                  [](Getter getter, Setter setter, float endValue, float duration) {
                      if (!getter || !setter) {
                          throw std::invalid_argument("needs a getter and a setter function");
                      }
                      return Tweens::To(Guarded(std::move(getter)),
                                        Guarded(std::move(setter), "Tweens.To setter: "), endValue, duration);
                  })
        // A number from `from` to `to`, handed to `setter(value)` on every update.
        .Function("Float",
                  [](float from, float to, float duration, Setter setter) {
                      if (!setter) {
                          throw std::invalid_argument("needs a setter function");
                      }
                      return Tweens::To([from] { return from; },
                                        Guarded(std::move(setter), "Tweens.Float setter: "), to, duration);
                  })
        // Kills every running tween of the object (a transform, a canvas group), completing them with true.
        .Function("Kill", [](const Object& target) { Tweens::Kill(target, false); })
        .Function("Kill", &Tweens::Kill)
        .Function("KillAll", [] { Tweens::KillAll(false); })
        .Function("KillAll", &Tweens::KillAll);
}

}  // namespace

void engine_tween(LuaEnv& env) {
    // The members that the type registry declares become properties of the classes below.
    engine::RegisterTweenTypes();
    RegisterHandle(env);
    RegisterCreators(env);
}

}  // namespace engine::script::bindings
