// Tweens and the runner that drives them from the frame loop.
#include "engine/tween/Tween.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/Debug.h"
#include "engine/core/Player.h"
#include "engine/core/Statics.h"
#include "engine/core/Time.h"
#include "engine/tween/TweenBatch.h"
#include "engine/tween/TweenRunner.h"

namespace engine {
namespace {

struct Runner {
    std::vector<std::shared_ptr<Tween>> tweens;
    Player* hooked = nullptr;
};

Runner& TheRunner() {
    static Runner runner;
    return runner;
}

StaticReset g_reset{[] { TheRunner() = Runner(); }};

// The batch whose calls are under way, told of changes to tweens while they run.
TweenBatch* g_stepping = nullptr;

// Hands the tweens from `i` on to `batch`, which run[i] names; answers how many it stepped.
std::size_t RunBatch(Runner& r, std::size_t i, TweenBatch* batch, int64_t frame, float dt) {
    const std::size_t count = std::min(r.tweens.size() - i, TweenBatch::kLongestRun);
    std::size_t done = 0;
    g_stepping = batch;
    try {
        done = batch->Run(r.tweens.data() + i, count, dt, frame);
    } catch (...) {
        Debug::LogCurrentException("Tweens: ");
    }
    g_stepping = nullptr;
    return std::min(done, count);
}

void RunFrame() {
    Runner& r = TheRunner();
    int64_t frame = Time::FrameCount();
    float dt = Time::DeltaTime();
    // Tweens made by callbacks during this pass join it (with no time of this frame).
    bool finished = false;
    for (std::size_t i = 0; i < r.tweens.size(); ++i) {
        // The runner's entry owns the tween all through its step and its callbacks: entries go only below,
        // once the step has ended.
        Tween* t = r.tweens[i].get();
        if (TweenBatch* batch = t->Batch(); batch != nullptr && !t->MadeInFrame(frame)) {
            if (const std::size_t done = RunBatch(r, i, batch, frame, dt); done > 0) {
                // All but the last one stepped are still running.
                i += done - 1;
                if (!r.tweens[i]->IsActive()) {
                    r.tweens[i].reset();
                    finished = true;
                }
                continue;
            }
        }
        if (!t->Advance(t->MadeInFrame(frame) ? 0.0f : dt)) {
            r.tweens[i].reset();
            finished = true;
        }
    }
    if (finished) {
        std::erase(r.tweens, nullptr);
    }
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
      _target(target),
      _targetObject(target.get()),
      _duration(duration > 0.0f ? duration : 0.0f) {
    Player* p = Player::Current();
    Set(kHasTarget, target != nullptr);
    Set(kMadeInFrame, p != nullptr && p->IsInFrame());
    _frame = Time::FrameCount();
}

Tween::~Tween() = default;

void Tween::Launch(const std::shared_ptr<Tween>& tween) {
    TweenRunner::Add(tween);
}

void Tween::Changed() {
    if (g_stepping != nullptr) {
        g_stepping->Stop();
    }
}

float Tween::Elapsed() const {
    // Inside a batch's calls, a tween whose setter has been called has moved on to the held step's time.
    if (_batch != nullptr && !Has(kCompleted) && _batch->Reached(*this)) {
        return static_cast<float>(_heldElapsed);
    }
    return static_cast<float>(_elapsed);
}

void Tween::Pause() {
    Changed();
    Set(kPaused, true);
}

void Tween::Play() {
    Changed();
    Set(kPaused, false);
}

Tween& Tween::SetEase(Ease ease) {
    Changed();
    _ease = ease;
    return *this;
}

Tween& Tween::SetDelay(float delay) {
    Changed();
    if (!Has(kStarted)) {
        _delay = delay > 0.0f ? delay : 0.0f;
    }
    return *this;
}

Tween& Tween::SetRelative(bool relative) {
    Changed();
    if (!Has(kStarted)) {
        Set(kRelative, relative);
    }
    return *this;
}

Tween& Tween::OnStart(std::function<void()> callback) {
    Changed();
    if (IsActive()) {
        _onStart = Share(std::move(callback));
    }
    return *this;
}

Tween& Tween::OnUpdate(std::function<void()> callback) {
    return OnUpdate(std::move(callback), nullptr, -1);
}

Tween& Tween::OnUpdate(std::function<void()> callback, const std::shared_ptr<TweenBatch>& batch, int slot) {
    Changed();
    if (IsActive()) {
        _onUpdate = Share(std::move(callback));
        Set(kHasOnUpdate, static_cast<bool>(_onUpdate));
        if (_batch == nullptr && batch != nullptr && _onUpdate) {
            _batchOwner = batch;
            _batch = _batchOwner.get();
        }
        const bool script = _onUpdate && batch != nullptr && _batch == batch.get();
        Set(kScriptUpdate, script);
        _updateSlot = script ? slot : -1;
    }
    return *this;
}

void Tween::SetScriptSetterBatch(std::shared_ptr<TweenBatch> batch) {
    _batchOwner = std::move(batch);
    _batch = _batchOwner.get();
    Set(kScriptSetter, _batch != nullptr);
}

Tween& Tween::OnComplete(std::function<void()> callback) {
    Changed();
    if (IsActive()) {
        _onComplete = Share(std::move(callback));
    }
    return *this;
}

void Tween::ReleaseFunctions() {
    _onStart = nullptr;
    _onUpdate = nullptr;
    Set(kHasOnUpdate, false);
    Set(kScriptUpdate, false);
    _updateSlot = -1;
    _onComplete = nullptr;
}

Tween::Callback Tween::Share(std::function<void()> callback) {
    if (!callback) {
        return nullptr;
    }
    return std::make_shared<const std::function<void()>>(std::move(callback));
}

void Tween::Call(const Callback& callback, const char* what) {
    if (!callback) {
        return;
    }
    // The callback may drop every other reference to this tween: the runner's entry still holds it, since a
    // tween gets a call only while it is active or finishing, and an entry goes only in the runner's pass
    // once the tween's own step there has ended. The callback may also give its tween another callback of
    // its kind or none, so the one under way is held for the call.
    const Callback held = callback;
    try {
        (*held)();
    } catch (...) {
        Debug::LogCurrentException(std::string("Tween.") + what + ": ");
    }
}

Tween::UpdateStep Tween::BeginBatchedUpdate(float dt) {
    // The steps of Step that set the value and call the update callback, nothing else.
    constexpr unsigned kTested = kStarted | kCompleted | kKilled | kPaused | kCompleting | kScriptUpdate;
    if ((_flags & kTested) != (kStarted | kScriptUpdate) || _depth != 0 || !TargetAlive()) {
        return UpdateStep::NotPlain;
    }
    const double elapsed = _elapsed + static_cast<double>(dt);
    if (elapsed + kTimeSlack >= _duration) {
        return UpdateStep::NotPlain;
    }
    ++_depth;
    _elapsed = elapsed;
    try {
        Apply(EvaluateEase(_ease, static_cast<float>(elapsed / _duration)));
    } catch (...) {
        Debug::LogCurrentException("Tweens: ");
        EndBatchedUpdate();
        return UpdateStep::Failed;
    }
    return UpdateStep::Set;
}

void Tween::Start() {
    Set(kStarted, true);
    Startup();
    Call(_onStart, "OnStart");
}

// Counts a step or completion of `t` under way for as long as it lives; a completion also marks the tween
// as being completed.
struct Tween::Busy {
    Busy(Tween& t, bool completing) : tween(t), completion(completing) {
        ++tween._depth;
        if (completing) {
            tween.Set(kCompleting, true);
        }
    }
    ~Busy() {
        --tween._depth;
        if (completion) {
            tween.Set(kCompleting, false);
        }
    }
    Tween& tween;
    bool completion;
};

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
        Set(kKilled, true);
        return false;
    }
    if (Has(kPaused)) {
        return true;
    }
    double step = dt;
    if (!Has(kStarted)) {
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
            Set(kKilled, true);
            return false;
        }
    }
    _elapsed += step;
    bool done = _elapsed + kTimeSlack >= _duration;
    Apply(done ? 1.0f : EvaluateEase(_ease, static_cast<float>(_elapsed / _duration)));
    Call(_onUpdate, "OnUpdate");
    if (done && IsActive()) {
        _elapsed = _duration;
        Set(kCompleted, true);
        Call(_onComplete, "OnComplete");
        return false;
    }
    return IsActive();
}

void Tween::Complete() {
    Changed();
    if (Has(kCompleting) || !IsActive() || !TargetAlive()) {
        return;
    }
    {
        Busy busy(*this, true);
        if (!Has(kStarted)) {
            Start();
        }
        if (IsActive()) {
            _elapsed = _duration;
            Apply(1.0f);
            Call(_onUpdate, "OnUpdate");
        }
        if (IsActive()) {
            Set(kCompleted, true);
            Call(_onComplete, "OnComplete");
        }
    }
    ReleaseIfDone();
}

void Tween::Kill(bool complete) {
    Changed();
    if (complete) {
        if (Has(kCompleting)) {
            // Its own setter or callback asks again: the completion under way finishes it.
            return;
        }
        Complete();
    }
    Set(kKilled, true);
    ReleaseIfDone();
}

}  // namespace engine
