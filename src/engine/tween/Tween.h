// A tween: a value moving from where it is when the tween starts to an end value over a duration, along
// an ease, after an optional delay. The frame loop drives every running tween once per frame (the
// player's tween phase, after the updates, routines and delayed calls) by the frame's scaled time; the
// frame in which a tween is made does not count towards it.
//
// In one frame a tween first starts when its delay is over (it reads its start value, adds it to the end
// value in relative mode, and calls its start callback), then sets the value for its progress and calls
// its update callback, and on reaching the end calls its completion callback and is done. `Kill` stops
// it where it is without further callbacks; `Kill(true)` first jumps to the end (start callback when it
// had not started, the end value, update and completion callbacks). A tween whose target object is
// destroyed is killed without callbacks. A callback that throws is logged and the tween carries on.
//
// Ownership: the tween runner holds every running tween; callers keep a shared pointer to set it up or
// kill it; a finished or killed tween stays readable. Once a tween is finished or killed it lets go of
// its callbacks and value functions, and setting callbacks does nothing: a script callback that holds
// the tween's own handle would otherwise keep both alive for good; while the tween is inside one of its
// own steps or callbacks (a setter that kills it) it lets go only once that returns. A tween being
// completed is not completed again: `Kill(true)` or `Complete()` from its own setter or callbacks
// (`Tweens.KillAll(true)` among them) leaves the completion under way to finish it. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/core/Object.h"
#include "engine/tween/Ease.h"

namespace engine {

class TweenBatch;

class Tween : public Object {
public:
    ~Tween() override;

    Tween& SetEase(Ease ease);
    // Seconds (scaled) before the tween starts.
    Tween& SetDelay(float delay);
    // The end value counts from the start value.
    Tween& SetRelative(bool relative = true);
    Tween& OnStart(std::function<void()> callback);
    Tween& OnUpdate(std::function<void()> callback);
    // Internal: an update callback that is the script function at registry slot `slot` of the state whose
    // batch is `batch` (see TweenBatch); the batch calls it among the other tweens of that state, unless
    // the tween already names another batch. With a null batch it is a plain callback, as above.
    Tween& OnUpdate(std::function<void()> callback, const std::shared_ptr<TweenBatch>& batch, int slot);
    Tween& OnComplete(std::function<void()> callback);

    void Kill(bool complete = false);
    // Jumps to the end with the callbacks of Kill(true).
    void Complete();
    void Pause();
    void Play();

    // Neither finished nor killed.
    bool IsActive() const { return (_flags & (kKilled | kCompleted)) == 0; }
    bool IsPlaying() const { return (_flags & (kKilled | kCompleted | kStarted | kPaused)) == kStarted; }
    bool IsComplete() const { return Has(kCompleted); }
    bool HasStarted() const { return Has(kStarted); }
    float Duration() const { return _duration; }
    float Elapsed() const;
    float Delay() const { return _delay; }
    Ease GetEase() const { return _ease; }
    bool IsRelative() const { return Has(kRelative); }
    // The object the tween acts on (null for a tween of a plain value).
    std::shared_ptr<Object> Target() const { return _target.lock(); }

    // Internal: one frame of `dt` scaled seconds; false once the tween is done.
    bool Advance(float dt);
    // Internal: true when the tween was made in the frame `frame` while it ran.
    bool MadeInFrame(int64_t frame) const { return Has(kMadeInFrame) && _frame == frame; }
    // Internal: the batch that steps this tween with others of its kind (null: it is stepped on its own).
    TweenBatch* Batch() const { return _batch; }
    // Internal, for batches: takes this frame's step of `dt` when it is a plain one (see TweenBatch) and
    // answers its eased progress; the tween is then inside its step until EndBatchedStep.
    bool BeginBatchedStep(float dt, float& progress) {
        // The steps of Step that end in Apply and the update callback, nothing else: a started, playing
        // tween whose values a script function of the batch's state sets, of no target, without an update
        // callback, that does not reach its end in this step.
        constexpr unsigned kTested = kStarted | kCompleted | kKilled | kPaused | kHasTarget | kCompleting |
                                     kHasOnUpdate | kScriptSetter;
        if ((_flags & kTested) != (kStarted | kScriptSetter) || _depth != 0) {
            return false;
        }
        const double elapsed = _elapsed + static_cast<double>(dt);
        if (elapsed + kTimeSlack >= _duration) {
            return false;
        }
        progress = EvaluateEase(_ease, static_cast<float>(elapsed / _duration));
        _heldElapsed = elapsed;
        ++_depth;
        return true;
    }
    // Internal, for batches: what BeginBatchedUpdate did.
    enum class UpdateStep : std::uint8_t {
        NotPlain,  // nothing: the step is not a plain one
        Set,       // the value is set; the batch calls the update callback, then EndBatchedUpdate
        Failed,    // setting the value threw, which is logged; the step has ended
    };
    // Internal, for batches: whether the update callback is a script function of the batch's state, and its
    // registry slot (see OnUpdate).
    bool HasScriptUpdate() const { return Has(kScriptUpdate); }
    int ScriptUpdateSlot() const { return _updateSlot; }
    // Internal, for batches: takes this frame's step of `dt` up to its update callback when it is a plain
    // one of a tween whose update callback is a script function of its batch's state: a started, playing
    // tween whose target (if any) lives, that does not reach its end in this step. The elapsed time moves
    // on and the value is set; the tween is then inside its step until EndBatchedUpdate.
    UpdateStep BeginBatchedUpdate(float dt);
    // Internal, for batches: calls the update callback that a tween stepped by BeginBatchedUpdate has when
    // it is no longer the script function (its setter replaced it).
    void CallUpdate() { Call(_onUpdate, "OnUpdate"); }
    // Internal, for batches: ends a step that BeginBatchedUpdate took, once its update callback has run.
    void EndBatchedUpdate() {
        --_depth;
        ReleaseIfDone();
    }
    // Internal, for batches: ends a step that BeginBatchedStep took. `reached`: the batch made the step's
    // call, and the elapsed time moves on; `last`: the last call the batch made, after which the step goes
    // on as Advance's does once the value is set (the update callback, which that call may have given).
    void EndBatchedStep(bool reached, bool last) {
        if (reached) {
            // A completion during the call (Kill(true) from the setter) has set the elapsed time itself.
            if (!Has(kCompleted)) {
                _elapsed = _heldElapsed;
            }
            if (last && Has(kHasOnUpdate)) {
                Call(_onUpdate, "OnUpdate");
            }
        }
        --_depth;
        ReleaseIfDone();
    }

protected:
    Tween(float duration, const std::shared_ptr<Object>& target);

    // Reads the start value (and applies relative mode).
    virtual void Startup() = 0;
    // Sets the value for eased progress `t` (outside [0, 1] for overshooting eases).
    virtual void Apply(float t) = 0;
    // Drops the callbacks (and, in subclasses, the value functions) once the tween is done.
    virtual void ReleaseFunctions();

    // Starts the tween: the runner takes it. Called by the creators once the tween is built.
    static void Launch(const std::shared_ptr<Tween>& tween);
    // Names the batch that steps this tween (see TweenBatch), whose script functions set its values; the
    // tween holds it.
    void SetScriptSetterBatch(std::shared_ptr<TweenBatch> batch);

private:
    struct Busy;
    // The tween's state, one bit each in _flags.
    enum Flag : std::uint16_t {
        kStarted = 1U << 0,
        kCompleted = 1U << 1,
        kKilled = 1U << 2,
        kPaused = 1U << 3,
        kHasTarget = 1U << 4,
        kCompleting = 1U << 5,   // a completion is under way
        kHasOnUpdate = 1U << 6,  // _onUpdate holds a callback
        kMadeInFrame = 1U << 7,  // made in the frame _frame while it ran
        kRelative = 1U << 8,
        kScriptSetter = 1U << 9,   // a script function of _batch's state sets the values (BeginBatchedStep)
        kScriptUpdate = 1U << 10,  // _onUpdate is the script function at _updateSlot of _batch's state
    };
    bool Has(Flag flag) const { return (_flags & flag) != 0; }
    void Set(Flag flag, bool on) {
        _flags = static_cast<std::uint16_t>(on ? (_flags | flag) : (_flags & ~static_cast<unsigned>(flag)));
    }
    // The player's tolerance for "the time has come".
    static constexpr double kTimeSlack = 1e-9;
    bool TargetAlive() const {
        // Engine objects live and die on the main thread, where tweens run: a target that has not expired
        // stays alive for this read.
        return !Has(kHasTarget) || (!_target.expired() && !_targetObject->IsDestroyed());
    }
    bool Step(float dt);
    void Start();
    // Releases the functions once the tween is done and none of its own steps is running.
    void ReleaseIfDone() {
        if (_depth == 0 && !IsActive()) {
            ReleaseFunctions();
        }
    }
    // A callback, shared so that a call can hold it without copying the function (see Call).
    using Callback = std::shared_ptr<const std::function<void()>>;
    static Callback Share(std::function<void()> callback);
    void Call(const Callback& callback, const char* what);
    // Tells a batch whose calls are under way that a tween changed.
    static void Changed();

    float _delay = 0.0f;
    double _delayElapsed = 0.0;
    std::weak_ptr<Object> _target;
    Object* _targetObject;  // what _target points to, read only while _target has not expired
    Callback _onStart;
    Callback _onUpdate;
    Callback _onComplete;
    std::shared_ptr<TweenBatch> _batchOwner;  // what _batch points to
    // What every frame's step reads fills the start of one cache line of its own, and a subclass's first
    // fields follow in the same line: the frame steps thousands of tweens one after another, each a
    // separate object, so each further line a step touches is a further cache miss.
    alignas(64) TweenBatch* _batch = nullptr;
    // Elapsed times add up the frames' steps in double precision, as the player's clock does, so that a
    // tween of d seconds ends in the same frame as a delayed call or destruction due d seconds after it
    // was made.
    double _elapsed = 0.0;
    // The elapsed time a step that a batch holds (BeginBatchedStep) moves on to.
    double _heldElapsed = 0.0;
    int64_t _frame = 0;
    float _duration;
    Ease _ease = Ease::Unset;
    // Steps and completions of this tween under way (its setter or callbacks may start another; Lua's limit
    // of nested C calls keeps them few). Two bytes, so that a subclass's first fields stay in this line.
    std::int16_t _depth = 0;
    // The Flag bits: a batched step tests its flags in one go.
    std::uint16_t _flags = 0;
    // The registry slot of the script update callback (kScriptUpdate), or -1.
    int _updateSlot = -1;
};

// A tween of a value of type T through a getter and a setter, blended by `lerp`.
template <class T>
class Tweener final : public Tween {
public:
    using Getter = std::function<T()>;
    using Setter = std::function<void(const T&)>;
    // A plain function: every step calls it, and a call through a pointer costs less than one through a
    // std::function.
    using Lerp = T (*)(const T& from, const T& to, float t);
    // Relative mode: the end from the start and the end value.
    using Offset = std::function<T(const T& start, const T& end)>;

    static std::shared_ptr<Tweener> Create(Getter getter, Setter setter, T endValue, float duration,
                                           const std::shared_ptr<Object>& target, Lerp lerp, Offset offset) {
        auto t =
            std::shared_ptr<Tweener>(new Tweener(std::move(getter), std::move(setter), std::move(endValue),
                                                 duration, target, lerp, std::move(offset)));
        Launch(t);
        return t;
    }

    const T& StartValue() const { return _start; }
    const T& EndValue() const { return _end; }

protected:
    void Startup() override {
        _start = _getter();
        _to = IsRelative() ? _offset(_start, _end) : _end;
    }
    void Apply(float t) override { _setter(_lerp(_start, _to, t)); }
    void ReleaseFunctions() override {
        Tween::ReleaseFunctions();
        _getter = nullptr;
        _setter = nullptr;
        _offset = nullptr;
    }

private:
    Tweener(Getter getter, Setter setter, T endValue, float duration, const std::shared_ptr<Object>& target,
            Lerp lerp, Offset offset)
        : Tween(duration, target),
          _lerp(lerp),
          _setter(std::move(setter)),
          _getter(std::move(getter)),
          _offset(std::move(offset)),
          _end(std::move(endValue)) {}

    // What a step reads first, from the end of the base's line of step fields on.
    T _start{};
    T _to{};
    Lerp _lerp;
    Setter _setter;
    Getter _getter;
    Offset _offset;
    T _end;
};

}  // namespace engine
