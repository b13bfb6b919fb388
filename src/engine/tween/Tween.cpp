// Tweens and the runner that drives them from the frame loop.
#include "engine/tween/Tween.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/Debug.h"
#include "engine/core/Player.h"
#include "engine/core/Statics.h"
#include "engine/core/Time.h"
#include "engine/tween/TweenRunner.h"

namespace engine {
namespace {

// The player's tolerance for "the time has come".
constexpr double kTimeSlack = 1e-9;

struct Runner {
    std::vector<std::shared_ptr<Tween>> tweens;
    Player* hooked = nullptr;
};

Runner& TheRunner() {
    static Runner runner;
    return runner;
}

StaticReset g_reset{[] { TheRunner() = Runner(); }};

void RunFrame() {
    Runner& r = TheRunner();
    int64_t frame = Time::FrameCount();
    float dt = Time::DeltaTime();
    // Tweens made by callbacks during this pass join it (with no time of this frame).
    for (std::size_t i = 0; i < r.tweens.size(); ++i) {
        std::shared_ptr<Tween> t = r.tweens[i];
        if (!t->Advance(t->MadeInFrame(frame) ? 0.0f : dt)) {
            r.tweens[i].reset();
        }
    }
    std::erase(r.tweens, nullptr);
}

}  // namespace

namespace TweenRunner {

void Add(const std::shared_ptr<Tween>& tween) {
    Runner& r = TheRunner();
    Player& player = Player::Require();
    if (r.hooked != &player) {
        r.hooked = &player;
        player.AddHook(FramePhase::Tweens, [] { RunFrame(); });
    }
    r.tweens.push_back(tween);
}

std::vector<std::shared_ptr<Tween>> Running() {
    std::vector<std::shared_ptr<Tween>> out;
    for (const auto& t : TheRunner().tweens) {
        if (t && t->IsActive()) {
            out.push_back(t);
        }
    }
    return out;
}

}  // namespace TweenRunner

Tween::Tween(float duration, const std::shared_ptr<Object>& target)
    : Object("Tween"),
      _duration(duration > 0.0f ? duration : 0.0f),
      _hasTarget(target != nullptr),
      _target(target) {
    Player* p = Player::Current();
    _madeInFrame = p != nullptr && p->IsInFrame();
    _frame = Time::FrameCount();
}

Tween::~Tween() = default;

void Tween::Launch(const std::shared_ptr<Tween>& tween) {
    TweenRunner::Add(tween);
}

Tween& Tween::SetEase(Ease ease) {
    _ease = ease;
    return *this;
}

Tween& Tween::SetDelay(float delay) {
    if (!_started) {
        _delay = delay > 0.0f ? delay : 0.0f;
    }
    return *this;
}

Tween& Tween::SetRelative(bool relative) {
    if (!_started) {
        _relative = relative;
    }
    return *this;
}

Tween& Tween::OnStart(std::function<void()> callback) {
    if (IsActive()) {
        _onStart = std::move(callback);
    }
    return *this;
}

Tween& Tween::OnUpdate(std::function<void()> callback) {
    if (IsActive()) {
        _onUpdate = std::move(callback);
    }
    return *this;
}

Tween& Tween::OnComplete(std::function<void()> callback) {
    if (IsActive()) {
        _onComplete = std::move(callback);
    }
    return *this;
}

bool Tween::TargetAlive() const {
    return !_hasTarget || !IsNull(_target.lock());
}

void Tween::ReleaseFunctions() {
    _onStart = nullptr;
    _onUpdate = nullptr;
    _onComplete = nullptr;
}

void Tween::Call(const std::function<void()>& callback, const char* what) {
    if (!callback) {
        return;
    }
    // The callback may drop the last other reference to this tween, and may kill it (which drops the
    // callback itself): both the tween and the callback are held for the call.
    auto self = SharedAs<Tween>();
    std::function<void()> held = callback;
    try {
        held();
    } catch (...) {
        Debug::LogCurrentException(std::string("Tween.") + what + ": ");
    }
}

void Tween::Start() {
    _started = true;
    Startup();
    Call(_onStart, "OnStart");
}

// Counts a step or completion of `t` under way for as long as it lives; a completion also marks the tween
// as being completed.
struct Tween::Busy {
    Busy(Tween& t, bool completing) : tween(t), completion(completing) {
        ++tween._depth;
        tween._completing = tween._completing || completing;
    }
    ~Busy() {
        --tween._depth;
        if (completion) {
            tween._completing = false;
        }
    }
    Tween& tween;
    bool completion;
};

void Tween::ReleaseIfDone() {
    if (_depth == 0 && !IsActive()) {
        ReleaseFunctions();
    }
}

bool Tween::Advance(float dt) {
    bool running = false;
    {
        Busy busy(*this, false);
        running = Step(dt);
    }
    if (!running) {
        ReleaseIfDone();
    }
    return running;
}

bool Tween::Step(float dt) {
    if (!IsActive()) {
        return false;
    }
    if (!TargetAlive()) {
        _killed = true;
        return false;
    }
    if (_paused) {
        return true;
    }
    double step = dt;
    if (!_started) {
        _delayElapsed += step;
        if (_delayElapsed + kTimeSlack < _delay) {
            return true;
        }
        step = std::max(0.0, _delayElapsed - _delay);
        Start();
        if (!IsActive()) {
            return false;
        }
        if (!TargetAlive()) {
            _killed = true;
            return false;
        }
    }
    _elapsed += step;
    bool done = _elapsed + kTimeSlack >= _duration;
    Apply(done ? 1.0f : EvaluateEase(_ease, static_cast<float>(_elapsed / _duration)));
    Call(_onUpdate, "OnUpdate");
    if (done && IsActive()) {
        _elapsed = _duration;
        _completed = true;
        Call(_onComplete, "OnComplete");
        return false;
    }
    return IsActive();
}

void Tween::Complete() {
    if (_completing || !IsActive() || !TargetAlive()) {
        return;
    }
    {
        Busy busy(*this, true);
        if (!_started) {
            Start();
        }
        if (IsActive()) {
            _elapsed = _duration;
            Apply(1.0f);
            Call(_onUpdate, "OnUpdate");
        }
        if (IsActive()) {
            _completed = true;
            Call(_onComplete, "OnComplete");
        }
    }
    ReleaseIfDone();
}

void Tween::Kill(bool complete) {
    if (complete) {
        if (_completing) {
            // Its own setter or callback asks again: the completion under way finishes it.
            return;
        }
        Complete();
    }
    _killed = true;
    ReleaseIfDone();
}

}  // namespace engine
