// What scripts see of the tween layer: the tween handle (settings, callbacks, kill with or without
// completion, state), the creators in the static class `Tweens` (positions and their axes, scales,
// rotations, canvas-group fades, a number through script functions), and the enumeration `Ease`.
// The script API reference is generated from
// these registrations.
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
#include "engine/tween/ScriptNumberTween.h"
#include "engine/tween/ScriptTweenBatch.h"
#include "engine/tween/Tween.h"
#include "engine/tween/TweenTypes.h"
#include "engine/tween/Tweens.h"
#include "engine/uikit/CanvasGroup.h"

namespace engine::script::bindings {
namespace {

// Publishes the tween layer to a Lua state: a table of easing names becomes an enumeration, the
// native tween becomes a script class, and the creators become functions of a namespace. Script
// functions take different routes. Callbacks and getters arrive as std::function, the getter with
// a guard against exceptions around it, while setters keep their own type and go to
// ScriptNumberTween. An update callback that holds a script function is registered together with
// the batch of its Lua state. The entry point at the end registers the native types before the
// bindings that build on them.
struct EaseName {
    // Points to a string literal, so it stays valid for the whole run.
    const char* name;
    Ease ease;
};

// RegisterHandle walks this table in order, so a row is what makes an easing reachable by name
// from scripts. A new enumerator needs a row here as well as its equation.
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
// A number tween's setter stays a script function, so that its state's batch can call it (see
// ScriptNumberTween).
using ScriptSetter = detail::ScriptNumberTween::Setter;

// Script value functions run inside the tween's frame step, where an error would stop the tweens after
// it: it is logged like a callback's, and the tween carries on (a failed getter reads as 0; a failing
// setter is logged by the tween itself).
Getter Guarded(Getter getter) {
    // The closure owns the getter, so the script function lives as long as the tween holds this
    // wrapper. The wrapper itself is never empty, even around an empty getter, which is why `To`
    // tests its arguments before it calls Guarded.
    return [getter = std::move(getter)]() -> float {
        try {
            return getter();
        } catch (...) {
            // Must run inside the handler, because it takes no exception argument and reports the
            // one in flight. The handler catches every type, so errors other than Lua's end here
            // too.
            Debug::LogCurrentException("Tweens.To getter: ");
            // The 0 then serves as the start value: a tween to 10 whose getter fails runs from 0
            // to 10.
            return 0.0f;
        }
    };
}

// A script function as update callback: the tween names the batch of the function's state, which calls it
// among the update callbacks of the state's other tweens (see ScriptTweenBatch).
Tween& GiveUpdate(Tween& tween, Callback f) {
    // `target` gives a pointer only when the std::function holds exactly this delegate type. For
    // an empty callback or some other callable it gives null, and the plain registration below is
    // used. The second test covers a delegate that carries no function.
    if (const auto* d = f.target<Stack<Callback>::Delegate>(); d != nullptr && d->fn) {
        const LuaRef& fn = *d->fn;
        // Copied out as a plain int before `f` is handed over in the call below.
        const int slot = fn.RegistrySlot();
        // `f` goes along even though the batch has the slot, so the tween still owns the callback
        // and with it the script function.
        return tween.OnUpdate(std::move(f), detail::ScriptTweenBatch::Of(fn.State()), slot);
    }
    // An empty callback also takes this route, which is how nil from a script removes the update
    // callback.
    return tween.OnUpdate(std::move(f));
}

// SetRelative and Kill are registered twice under one name, because default arguments are lost
// through a member pointer. The lambda supplies the default and the other overload takes the
// explicit value: `t:Kill()` runs Kill(false), `t:SetRelative()` runs SetRelative(true). Removing
// either overload would break one of the two call forms. Of the three callbacks, OnUpdate alone
// goes through GiveUpdate; OnStart and OnComplete hand their function straight to the tween.
void RegisterHandle(LuaEnv& env) {
    // The texts are part of the registration and end up in the generated reference, so they have
    // to change together with the behaviour they describe. Where a name has two overloads, the
    // first carries the text for both, which is why a lambda without parameters can document
    // `(complete)`.
    Class<Tween, Object>(env, "Tween",
                         R"md(The settings return the tween, so that calls chain.

An error raised in a callback is logged with the script's traceback and the tween carries on. A handle
stays usable after its tween has finished or been killed: its state reads as it ended, and settings and
callbacks given then do nothing. A finished or killed tween lets go of its callbacks and value
functions, so a callback that refers to its own tween keeps nothing alive.)md")
        .Method("SetEase", &Tween::SetEase, "(ease) A value of `Ease`")
        .Method("SetDelay", &Tween::SetDelay,
                "(seconds) Scaled seconds before the tween starts; only before it has started.")
        .Method(
            "SetRelative", [](Tween& t) -> Tween& { return t.SetRelative(true); },
            "(relative) The end value counts from the start value (default true); only before it has "
            "started.")
        .Method("SetRelative", [](Tween& t, bool relative) -> Tween& { return t.SetRelative(relative); })
        .Method(
            "OnStart", [](Tween& t, Callback f) -> Tween& { return t.OnStart(std::move(f)); },
            "(f) The tween's one callback of each kind, called without arguments; nil removes it; the update "
            "callback runs after the value is set (after the setter of `To` and `Float`)")
        .Method(
            "OnUpdate", [](Tween& t, Callback f) -> Tween& { return GiveUpdate(t, std::move(f)); },
            "(f) The tween's one callback of each kind, called without arguments; nil removes it; the update "
            "callback runs after the value is set (after the setter of `To` and `Float`)")
        .Method(
            "OnComplete", [](Tween& t, Callback f) -> Tween& { return t.OnComplete(std::move(f)); },
            "(f) The tween's one callback of each kind, called without arguments; nil removes it; the update "
            "callback runs after the value is set (after the setter of `To` and `Float`)")
        .Method(
            "Kill", [](Tween& t) { t.Kill(false); },
            "(complete) Stops the tween where it is, without callbacks; with true it first jumps to the end: "
            "the start callback when it had not started, the end value, the update and completion callbacks.")
        .Method("Kill", &Tween::Kill)
        .Method("Complete", &Tween::Complete, "Jumps to the end with the callbacks of `Kill(true)`")
        .Method("Pause", &Tween::Pause, "A paused tween keeps its place.")
        .Method("Play", &Tween::Play, "A paused tween keeps its place.")
        .Property("isActive", &Tween::IsActive, "Neither finished nor killed.")
        .Property("isPlaying", &Tween::IsPlaying, "Active, started and not paused.")
        .Property("isComplete", &Tween::IsComplete)
        .Property("hasStarted", &Tween::HasStarted)
        .Property("duration", &Tween::Duration)
        .Property("elapsed", &Tween::Elapsed)
        .Property("delay", &Tween::Delay)
        .Property("ease", &Tween::GetEase)
        .Property("isRelative", &Tween::IsRelative)
        .Property("target", &Tween::Target, "The object the tween acts on (nil for number tweens)");

    auto eases = Enum<Ease>(env, "Ease");
    // The row {"InQuad", Ease::InQuad} becomes what a script writes as `Ease.InQuad`, the value
    // that SetEase takes.
    for (const EaseName& e : kEases) {
        eases.Value(e.name, e.ease);
    }
}

// Creators that take only plain values and objects are bound directly to their native functions.
// `To` and `Float` are lambdas because they must check the script functions and adapt them for
// ScriptNumberTween. Kill and KillAll have a short form that passes false for `complete`, so
// `Tweens.KillAll()` stops tweens where they are.
void RegisterCreators(LuaEnv& env) {
    // Every creator starts its tween at once and returns it; durations are scaled seconds.
    Namespace(
        env, "Tweens",
        R"md(Durations are seconds; `target` is a `Transform` (use `.transform` of a rect transform or any other
component); no value is rounded. Each function returns the new `Tween`.

`To` and `Float` refuse a missing function (`Tweens.Float: needs a setter function`). An error raised
in a getter or setter is logged with the script's traceback ("Tweens.To setter: ...") and the tween
carries on (a failed getter reads as 0).)md")
        .Function("Move", &Tweens::Move, "(target, vector3, duration) The world position.")
        .Function("MoveX", &Tweens::MoveX,
                  "One world-position component (the others stay free for other tweens)")
        .Function("MoveY", &Tweens::MoveY,
                  "One world-position component (the others stay free for other tweens)")
        .Function("MoveZ", &Tweens::MoveZ,
                  "(target, endValue, duration) One world-position component (the others stay free for other "
                  "tweens)")
        .Function("LocalMove", &Tweens::LocalMove, "(target, vector3, duration) The local position.")
        .Function("LocalMoveX", &Tweens::LocalMoveX, "One local-position component.")
        .Function("LocalMoveY", &Tweens::LocalMoveY, "One local-position component.")
        .Function("LocalMoveZ", &Tweens::LocalMoveZ,
                  "(target, endValue, duration) One local-position component.")
        .Function("Scale", &Tweens::Scale, "(target, vector3, duration) The local scale.")
        .Function("ScaleX", &Tweens::ScaleX, "One scale component.")
        .Function("ScaleY", &Tweens::ScaleY, "One scale component.")
        .Function("ScaleZ", &Tweens::ScaleZ, "(target, endValue, duration) One scale component.")
        .Function("Rotate", &Tweens::Rotate,
                  "(target, euler, duration) The world or local rotation to Euler angles in degrees, the "
                  "shortest way; relative mode adds the angles to the start rotation's.")
        .Function("LocalRotate", &Tweens::LocalRotate,
                  "(target, euler, duration) The world or local rotation to Euler angles in degrees, the "
                  "shortest way; relative mode adds the angles to the start rotation's.")
        .Function("Fade", &Tweens::Fade, "(canvasGroup, endValue, duration) A canvas group's alpha.")
        .Function(
            "To",
            [](Getter getter, ScriptSetter setter, float endValue, float duration) -> std::shared_ptr<Tween> {
                // Has to come before Guarded, which would hide an empty getter inside a callable
                // wrapper; the mistake would then show up only as logged errors and a start value
                // of 0. One missing function is enough to refuse the call, and no tween has been
                // created at that point.
                if (!getter || !setter) {
                    throw std::invalid_argument("needs a getter and a setter function");
                }
                // Only the getter is wrapped. The setter stays a script function, and the last
                // argument is the prefix under which the tween logs the setter's errors.
                return detail::ScriptNumberTween::Create(Guarded(std::move(getter)), std::move(setter),
                                                         endValue, duration, "Tweens.To setter: ");
            },
            "(getter, setter, endValue, duration) A number: `getter()` is read when the tween starts, "
            "`setter(value)` is called on every update.")
        .Function(
            "Float",
            [](float from, float to, float duration, ScriptSetter setter) -> std::shared_ptr<Tween> {
                // Only the setter can be missing here, since the start value is a number and not a
                // function.
                if (!setter) {
                    // The message leaves out the function name; scripts see it as `Tweens.Float:
                    // needs a setter function`, which the namespace text above quotes.
                    throw std::invalid_argument("needs a setter function");
                }
                // A constant getter lets `Float` share the path of `To`: for `Tweens.Float(0, 100,
                // 2, f)` it answers 0. It captures `from` by value because the tween can read it
                // after this call has returned, and it needs no guard because it cannot throw.
                // Mind the order of arguments: scripts pass the setter last, while Create takes it
                // second, before the end value and duration.
                return detail::ScriptNumberTween::Create([from] { return from; }, std::move(setter), to,
                                                         duration, "Tweens.Float setter: ");
            },
            "(from, to, duration, setter) A number from `from` to `to`, handed to `setter(value)` on every "
            "update.")
        .Function(
            "Kill", [](const Object& target) { Tweens::Kill(target, false); },
            "(object, complete) Kills every running tween of the object (a transform, a canvas group), "
            "jumping to their ends with `complete` true.")
        .Function("Kill", &Tweens::Kill)
        .Function(
            "KillAll", [] { Tweens::KillAll(false); },
            "(complete) Kills every running tween; a tween already being completed (the call comes "
            "from its own setter or callback) is left to that completion.")
        .Function("KillAll", &Tweens::KillAll);
}

}  // namespace

// Has the signature of ScriptTest's Bindings, so a test can name it in its list of bindings to
// install.
void engine_tween(LuaEnv& env) {
    // The members that the type registry declares become properties of the classes below.
    engine::RegisterTweenTypes();
    // The timing rules in this text are carried out by the tween layer, not here, so a change to
    // the order of steps there must be copied into it by hand.
    Page(
        env, "Tweens for scripts",
        R"md(What scripts see of the tween layer (`src/engine/tween/Bindings.cpp`): the creators in the static
class `Tweens`, the tween handle `Tween` they return, and the enumeration `Ease`. See `engine-script.md` for how
values, objects and errors behave in general.

```lua
local group = window:AddComponent("CanvasGroup")
Tweens.Fade(group, 0, 0.3):SetEase(Ease.InQuad):OnComplete(function() Object.Destroy(window) end)

local panel = window.transform
Tweens.LocalMoveY(panel, 40, 0.5):SetRelative():SetDelay(0.2)

Tweens.Float(0, 100, 2, function(v) label.text = string.format("%d%%", v) end):SetEase(Ease.Linear)
```

## Timing

A tween starts at once and runs in scaled time (`Time.timeScale`), driven once per frame after the
updates, routines and delayed calls. When a script makes a tween during a frame, that frame does not
count towards it. In each frame a tween first starts when its delay is over (it reads its start value,
adds it to the end value in relative mode, and calls its start callback), then sets the value for its
progress and calls its update callback, and on reaching the end sets the end value and calls its
completion callback. A tween whose target object is destroyed stops without callbacks.)md");
    // The handle goes first, so that Tween is already a script class when the creators that return
    // it are registered.
    RegisterHandle(env);
    RegisterCreators(env);
}

}  // namespace engine::script::bindings
