// A number tween made by a script (Tweens.To, Tweens.Float): it reads its start value through a getter
// when it starts and hands each value to a script function, its setter. An error raised in the setter
// is logged with `what` ("Tweens.To setter: ", ...) and the tween carries on.
//
// The tweens of one script state name that state's batch (ScriptTweenBatch), which makes the plain steps of
// a run of them with one entry into the state; a step the batch does not take sets the value here.
//
// Ownership: the tween holds its setter until it is finished or killed, and its batch. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "engine/script/LuaRef.h"
#include "engine/tween/Tween.h"

namespace engine::script::detail {

class ScriptTweenBatch;

class ScriptNumberTween final : public Tween {
public:
    using Getter = std::function<float()>;
    using Setter = LuaFunction<void(float)>;

    // Starts a tween from getter() to `endValue` over `duration` scaled seconds; `setter` must be a
    // function and `what` a text that outlives the tween.
    static std::shared_ptr<ScriptNumberTween> Create(Getter getter, Setter setter, float endValue,
                                                     float duration, const char* what);
    ~ScriptNumberTween() override;

    // The value at eased progress `t`.
    float ValueAt(float t) const { return _start + (_to - _start) * t; }
    const char* What() const { return _what; }

protected:
    void Startup() override;
    void Apply(float t) override;
    void ReleaseFunctions() override;

private:
    friend class ScriptTweenBatch;

    ScriptNumberTween(Getter getter, Setter setter, float endValue, float duration, const char* what,
                      std::shared_ptr<ScriptTweenBatch> batch);

    // What every frame's step reads comes first, in the cache line of the base's step fields: the values
    // and the setter's registry slot (the first field of its handle).
    float _start = 0.0f;
    float _to = 0.0f;
    Setter _setter;
    float _end;
    const char* _what;
    Getter _getter;
};

}  // namespace engine::script::detail
