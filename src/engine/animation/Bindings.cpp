// What scripts see of the animation layer: keyframes, value curves and their wrap modes, and animation
// clips made of named curves. Keyframes and curves are values (a read gives a copy: change it, then assign
// it back); clips are objects. docs/script-api/assets.md lists the members.
#include <optional>
#include <string>
#include <vector>

#include "engine/animation/AnimationClip.h"
#include "engine/animation/AnimationCurve.h"
#include "engine/animation/AnimationTypes.h"
#include "engine/script/Binder.h"

namespace engine::script::bindings {

void engine_animation(LuaEnv& env) {
    // The members that the type registry declares become properties of the classes below.
    engine::RegisterAnimationTypes();
    // Once and Clamp are the same mode.
    Enum<WrapMode>(env, "WrapMode")
        .Value("Default", WrapMode::Default)
        .Value("Once", WrapMode::Once)
        .Value("Clamp", WrapMode::Clamp)
        .Value("Loop", WrapMode::Loop)
        .Value("PingPong", WrapMode::PingPong)
        .Value("ClampForever", WrapMode::ClampForever);

    Class<Keyframe>(env, "Keyframe")
        .Factory([] { return Keyframe(); })
        .Factory([](float time, float value) { return Keyframe(time, value); })
        .Factory([](float time, float value, float in, float out) { return Keyframe(time, value, in, out); })
        .Field("time", &Keyframe::time)
        .Field("value", &Keyframe::value)
        .Field("inTangent", &Keyframe::inTangent)
        .Field("outTangent", &Keyframe::outTangent)
        .Meta("__eq", [](const Keyframe& a, const Keyframe& b) { return a == b; });

    Class<AnimationCurve>(env, "AnimationCurve")
        .Factory([] { return AnimationCurve(); })
        // From an array of keyframes, sorted by time.
        .Factory([](std::vector<Keyframe> keys) { return AnimationCurve(std::move(keys)); })
        .Function("Linear", &AnimationCurve::Linear)
        .Function("Constant", &AnimationCurve::Constant)
        .Property("keys", &AnimationCurve::Keys, &AnimationCurve::SetKeys)
        .Property("length", &AnimationCurve::Length)
        .Field("preWrapMode", &AnimationCurve::preWrapMode)
        .Field("postWrapMode", &AnimationCurve::postWrapMode)
        // The value at `time`; 0 for a curve without keys.
        .Method("Evaluate", &AnimationCurve::Evaluate)
        // Inserts in time order and returns the key's index, or -1 when a key at that time exists.
        .Method("AddKey", [](AnimationCurve& c, const Keyframe& k) { return c.AddKey(k); })
        .Method("AddKey",
                [](AnimationCurve& c, float time, float value) { return c.AddKey(Keyframe(time, value)); })
        .Meta("__eq", [](const AnimationCurve& a, const AnimationCurve& b) { return a == b; });

    Class<AnimationClip, Object>(env, "AnimationClip")
        .Factory([] { return std::make_shared<AnimationClip>(); })
        .Factory([](std::string name) { return std::make_shared<AnimationClip>(std::move(name)); })
        .Field("frameRate", &AnimationClip::frameRate)
        .Field("wrapMode", &AnimationClip::wrapMode)
        .Field("legacy", &AnimationClip::legacy)
        // Seconds: the latest key over all curves, unless set.
        .Property("length", &AnimationClip::Length, &AnimationClip::SetLength)
        // clip:SetCurve(path, typeName, propertyName, curve): adds or replaces the curve of that property of
        // the object at `path` below the animated root ("" for the root); nil or an empty curve removes it.
        .Method("SetCurve",
                [](AnimationClip& clip, std::string path, std::string type, std::string property,
                   std::optional<AnimationCurve> curve) {
                    clip.SetCurve(std::move(path), std::move(type), std::move(property),
                                  curve.value_or(AnimationCurve()));
                })
        // A copy of the curve of that property, or nil.
        .Method("FindCurve",
                [](const AnimationClip& clip, std::string_view path, std::string_view type,
                   std::string_view property) -> std::optional<AnimationCurve> {
                    const AnimationClipCurve* c = clip.FindCurve(path, type, property);
                    return c != nullptr ? std::optional<AnimationCurve>(c->curve) : std::nullopt;
                })
        .Method("ClearCurves", &AnimationClip::ClearCurves);
}

}  // namespace engine::script::bindings
