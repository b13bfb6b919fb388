// Number tweens made by scripts.
#include "engine/tween/ScriptNumberTween.h"

#include "engine/core/Debug.h"
#include "engine/script/LuaEnv.h"
#include "engine/tween/ScriptTweenBatch.h"

namespace engine::script::detail {
std::shared_ptr<ScriptNumberTween> ScriptNumberTween::Create(Getter getter, Setter setter, float endValue,
                                                             float duration, const char* what) {
    // Read before `setter` is moved from: as an argument of the call below, it could be evaluated
    // after the move.
    auto batch = ScriptTweenBatch::Of(setter.Ref().State());
    auto t = std::shared_ptr<ScriptNumberTween>(new ScriptNumberTween(
        std::move(getter), std::move(setter), endValue, duration, what, std::move(batch)));
    Launch(t);
    return t;
}

ScriptNumberTween::ScriptNumberTween(Getter getter, Setter setter, float endValue, float duration,
                                     const char* what, std::shared_ptr<ScriptTweenBatch> batch)
    : Tween(duration, nullptr),
      _setter(std::move(setter)),
      _end(endValue),
      _what(what),
      _getter(std::move(getter)) {
    SetScriptSetterBatch(std::move(batch));
}

ScriptNumberTween::~ScriptNumberTween() = default;

void ScriptNumberTween::Startup() {
    // Runs once the delay is over, so this is the value at that moment, not at creation.
    _start = _getter ? _getter() : 0.0f;
    // With a start of 10 and an end value of 5, a relative tween goes to 15, any other to 5.
    _to = IsRelative() ? _start + _end : _end;
}

void ScriptNumberTween::Apply(float t) {
    // An error that got past here would make Step skip OnUpdate and the completion check.
    try {
        _setter(ValueAt(t));
    } catch (...) {
        Debug::LogCurrentException(_what);
    }
}

void ScriptNumberTween::ReleaseFunctions() {
    Tween::ReleaseFunctions();
    // Frees what the getter captured even if the finished tween is still referenced elsewhere.
    _getter = nullptr;
    _setter = Setter();
}

}  // namespace engine::script::detail
