// What scripts see of the animation layer: keyframes, value curves and their wrap modes, and animation
// clips made of named curves. Keyframes and curves are values (a read gives a copy: change it, then assign
// it back); clips are objects. The script API reference is generated from
// these registrations.
#include <optional>
#include <string>
#include <vector>

#include "engine/animation/AnimationClip.h"
#include "engine/animation/AnimationCurve.h"
#include "engine/animation/AnimationTypes.h"
#include "engine/script/Binder.h"

namespace engine::script::bindings {

// Publishes the animation types to a Lua environment through chained builder calls. The layer's
// types go into the type registry first, then the wrap mode enum and the keyframe, curve and clip
// classes are declared with their constructors, members and help texts. Keyframe and curve
// factories return plain values, while clip factories return shared pointers. Lambdas stand in for
// member pointers where a script call has several forms or where nil has to be translated.
void engine_animation(LuaEnv& env) {
    // The members that the type registry declares become properties of the classes below.
    engine::RegisterAnimationTypes();
    Page(env, "Animation data for scripts",
         "What scripts see of the animation layer: keyframes, curves and clips (see engine-assets.md for how "
         "they arrive in bundles).");
    // Once and Clamp are the same mode.
    Enum<WrapMode>(env, "WrapMode")
        .Value("Default", WrapMode::Default)
        .Value("Once", WrapMode::Once)
        .Value("Clamp", WrapMode::Clamp)
        .Value("Loop", WrapMode::Loop)
        .Value("PingPong", WrapMode::PingPong)
        .Value("ClampForever", WrapMode::ClampForever);

    // The three factories spell out the optional constructor arguments. With two arguments both
    // slopes are 0, which eases in and out instead of drawing a line: between keys (0, 0) and (1,
    // 1), time 0.25 gives about 0.156. Equality compares all four numbers exactly, without a
    // tolerance.
    Class<Keyframe>(
        env, "Keyframe",
        R"md(`Keyframe()`, `Keyframe(time, value)`, `Keyframe(time, value, inTangent, outTangent)`; fields `time`,
`value`, `inTangent`, `outTangent` (slopes in value per second; an infinite slope holds the value until the
next key); `==`.)md")
        .Factory([] { return Keyframe(); })
        .Factory([](float time, float value) { return Keyframe(time, value); })
        .Factory([](float time, float value, float in, float out) { return Keyframe(time, value, in, out); })
        .Field("time", &Keyframe::time)
        .Field("value", &Keyframe::value)
        .Field("inTangent", &Keyframe::inTangent)
        .Field("outTangent", &Keyframe::outTangent)
        .Meta("__eq", [](const Keyframe& a, const Keyframe& b) { return a == b; });

    // Assigning keys goes through SetKeys, so a script may pass them in any order, and duplicates
    // in time are kept. AddKey has two forms, one taking a keyframe and one building it with flat
    // slopes; the index it returns counts from 0 on the C++ side. length has no setter, as it
    // follows from the keys. Equality includes both wrap modes, so curves with the same keys can
    // still differ.
    Class<AnimationCurve>(env, "AnimationCurve")
        .Factory([] { return AnimationCurve(); }, "From an array of keyframes, sorted by time.")
        .Factory([](std::vector<Keyframe> keys) { return AnimationCurve(std::move(keys)); },
                 "(keys) From an array of keyframes, sorted by time.")
        .Function("Linear", &AnimationCurve::Linear, "(t0, v0, t1, v1) ")
        .Function("Constant", &AnimationCurve::Constant, "(t0, t1, v) ")
        .Property("keys", &AnimationCurve::Keys, &AnimationCurve::SetKeys,
                  "Array of keyframes, sorted by time.")
        .Property("length", &AnimationCurve::Length, "The number of keys.")
        .Field("preWrapMode", &AnimationCurve::preWrapMode,
               "What the curve does before its first and after its last key.")
        .Field("postWrapMode", &AnimationCurve::postWrapMode,
               "What the curve does before its first and after its last key.")
        .Method("Evaluate", &AnimationCurve::Evaluate, "(time) 0 for a curve without keys.")
        .Method(
            "AddKey", [](AnimationCurve& c, const Keyframe& k) { return c.AddKey(k); },
            "(keyframe) Inserts in time order; the key's index, or -1 when a key at that time exists.")
        .Method(
            "AddKey",
            [](AnimationCurve& c, float time, float value) { return c.AddKey(Keyframe(time, value)); },
            "(time, value) Inserts in time order; the key's index, or -1 when a key at that time exists.")
        .Meta("__eq", [](const AnimationCurve& a, const AnimationCurve& b) { return a == b; });

    // A new clip starts with the C++ defaults: 30 frames per second, the Default wrap mode and
    // legacy true. Assigning length fixes it even if keys are added later; assigning a negative
    // number returns to the length derived from the keys.
    Class<AnimationClip, Object>(env, "AnimationClip")
        .Factory([] { return std::make_shared<AnimationClip>(); }, "(name) ")
        .Factory([](std::string name) { return std::make_shared<AnimationClip>(std::move(name)); })
        .Field("frameRate", &AnimationClip::frameRate)
        .Field("wrapMode", &AnimationClip::wrapMode)
        .Field("legacy", &AnimationClip::legacy)
        .Property("length", &AnimationClip::Length, &AnimationClip::SetLength,
                  "Seconds: the latest key over all curves, unless set.")
        .Method(
            "SetCurve",
            [](AnimationClip& clip, std::string path, std::string type, std::string property,
               std::optional<AnimationCurve> curve) {
                // nil arrives as an empty optional and becomes a curve without keys, which
                // AnimationClip::SetCurve treats as a removal.
                clip.SetCurve(std::move(path), std::move(type), std::move(property),
                              curve.value_or(AnimationCurve()));
            },
            "(path, typeName, propertyName, curve) Adds or replaces the curve of that property of the object "
            "at `path` below the animated root (`\"\"` for the root); nil or an empty curve removes it.")
        .Method(
            "FindCurve",
            [](const AnimationClip& clip, std::string_view path, std::string_view type,
               std::string_view property) -> std::optional<AnimationCurve> {
                const AnimationClipCurve* c = clip.FindCurve(path, type, property);
                // Copied at once, since the pointer leads into the clip's own list. A script that
                // changes the copy has to hand it back through SetCurve for the clip to see it.
                return c != nullptr ? std::optional<AnimationCurve>(c->curve) : std::nullopt;
            },
            "(path, typeName, propertyName) A copy of that curve, or nil.")
        .Method("ClearCurves", &AnimationClip::ClearCurves);
}

}  // namespace engine::script::bindings
