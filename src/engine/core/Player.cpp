// The frame loop.
#include "engine/core/Player.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/Application.h"
#include "engine/core/AsyncOperation.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Debug.h"
#include "engine/core/FrameCallRunner.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"

namespace engine {
namespace {

Player* g_current = nullptr;
uint64_t g_nextPlayerId = 1;
// Layout numbers of the players' behaviour lists, never repeated in the process (frame-call runners
// keep what they prepared by position under a layout number).
uint64_t g_nextLayout = 1;

// Floating-point slack when comparing accumulated times.
constexpr double kTimeSlack = 1e-9;

}  // namespace

Player::Player(std::shared_ptr<Clock> clock)
    : _clock(std::move(clock)), _id(g_nextPlayerId++), _layout(g_nextLayout++) {
    if (g_current != nullptr) {
        throw std::logic_error("a second engine player was created while one exists");
    }
    if (!_clock) {
        throw std::invalid_argument("the player needs a clock");
    }
    _time.startClock = _clock->Now();
    _time.lastClock = _time.startClock;
    _activeScene = std::make_unique<Scene>("Untitled", 0);
    _survivingScene = std::make_unique<Scene>("Persistent", -1);
    g_current = this;
}

Player::~Player() {
    Shutdown();
    for (Behaviour* b : _all.items) {
        if (b != nullptr) {
            b->_playerSlot = -1;
            for (int& slot : b->_passSlots) {
                slot = -1;
            }
        }
    }
    _all = {};
    for (auto& p : _passes) {
        p = {};
    }
    _startQueue.clear();
    g_current = nullptr;
}

Player* Player::Current() {
    return g_current;
}

Player& Player::Require() {
    if (g_current == nullptr) {
        throw std::logic_error("no engine player is running");
    }
    return *g_current;
}

namespace {
enum Pass { kPassFixedUpdate, kPassUpdate, kPassLateUpdate, kPassOnGUI };
constexpr const char* kPassNames[] = {"FixedUpdate: ", "Update: ", "LateUpdate: ", "OnGUI: "};
}  // namespace

template <class F>
void Player::ForEachBehaviour(F&& f) {
    // By index: callbacks may add behaviours (appended, and not started yet) or remove them (nulled).
    for (std::size_t i = 0; i < _all.items.size(); ++i) {
        Behaviour* b = _all.items[i];
        if (b != nullptr && !b->IsDestroyed()) {
            f(b);
        }
    }
}

template <class F>
void Player::ForEachInPass(int pass, F&& f) {
    auto& items = _passes[pass].items;
    for (std::size_t i = 0; i < items.size(); ++i) {
        Behaviour* b = items[i];
        if (b == nullptr) {
            continue;
        }
        // A run of behaviours whose callbacks one runner makes (script functions of one state) goes to the
        // runner in one piece; whatever it leaves is visited here.
        if (FrameCallRunner* runner = b->_frameCallRunner; runner != nullptr && pass != kPassOnGUI) {
            std::size_t end = i + 1;
            while (end < items.size() && (items[end] == nullptr || items[end]->_frameCallRunner == runner)) {
                ++end;
            }
            std::size_t done = 0;
            try {
                done =
                    runner->RunPass(static_cast<uint8_t>(1u << pass), items.data() + i, end - i, i, _layout);
            } catch (...) {
                Debug::LogCurrentException(kPassNames[pass]);
            }
            if (done > 0) {
                i += std::min(done, end - i) - 1;
                continue;
            }
            b = items[i];
            if (b == nullptr) {
                continue;
            }
        }
        if (b->_started && b->IsActiveAndEnabled()) {
            f(b);
        }
    }
}

#define ENGINE_CALLBACK(expr, where)           \
    do {                                       \
        try {                                  \
            expr;                              \
        } catch (...) {                        \
            Debug::LogCurrentException(where); \
        }                                      \
    } while (0)

void Player::Step() {
    if (_shutDown) {
        return;
    }
    _inFrame = true;

    // 1. Time.
    double now = _clock->Now();
    double raw = std::max(0.0, now - _time.lastClock);
    _time.lastClock = now;
    _time.unscaledDeltaTime = static_cast<float>(raw);
    _time.deltaTime =
        static_cast<float>(std::min(raw, static_cast<double>(_time.maximumDeltaTime)) * _time.timeScale);
    _time.time += _time.deltaTime;
    _time.unscaledTime += raw;
    _time.timeSinceLevelLoad += _time.deltaTime;
    _time.frameCount += 1;
    DrainMainThreadQueue();
    RunHooks(FramePhase::EarlyUpdate);

    // 2. Start.
    RunStarts();

    // 3. Fixed steps.
    RunFixedSteps();

    // 4. Update, routines, delayed calls, tweens.
    ForEachInPass(kPassUpdate, [](Behaviour* b) { ENGINE_CALLBACK(b->Update(), "Update: "); });
    ResumeRoutines(false);
    RunInvokes();
    RunHooks(FramePhase::Tweens);

    // 5. LateUpdate.
    ForEachInPass(kPassLateUpdate, [](Behaviour* b) { ENGINE_CALLBACK(b->LateUpdate(), "LateUpdate: "); });
    RunHooks(FramePhase::PostLateUpdate);

    // 6. Cameras.
    RunHooks(FramePhase::Render);

    // 7. GUI, end of frame, destruction, scene load.
    ForEachInPass(kPassOnGUI, [](Behaviour* b) { ENGINE_CALLBACK(b->OnGUI(), "OnGUI: "); });
    ResumeRoutines(true);
    RunDelayedDestroys();
    RunTeardowns();
    RunPendingSceneLoad();
    RunHooks(FramePhase::FrameEnd);
    if (PlayerPrefs::IsDirty()) {
        PlayerPrefs::Save();
    }
    Compact();
    _inFrame = false;
}

int64_t Player::Run(double maxSeconds) {
    double start = _clock->Now();
    double next = start;
    int64_t frames = 0;
    while (!_quitRequested && !_shutDown) {
        Step();
        ++frames;
        double now = _clock->Now();
        if (maxSeconds > 0.0 && now - start >= maxSeconds) {
            break;
        }
        int fps = Application::TargetFrameRate();
        if (fps > 0) {
            next += 1.0 / fps;
            // After a long stall start pacing afresh rather than running frames back to back.
            if (next < now - 0.25) {
                next = now;
            }
            _clock->WaitUntil(next);
        }
    }
    return frames;
}

void Player::SetPaused(bool paused) {
    _paused = paused;
    ForEachBehaviour([paused](Behaviour* b) {
        if (b->IsAwake() && b->GetSceneObject() != nullptr && b->GetSceneObject()->ActiveInHierarchy()) {
            ENGINE_CALLBACK(b->OnApplicationPause(paused), "OnApplicationPause: ");
        }
    });
    if (paused && PlayerPrefs::IsDirty()) {
        PlayerPrefs::Save();
    }
}

void Player::Shutdown() {
    if (_shutDown) {
        return;
    }
    ForEachBehaviour([](Behaviour* b) {
        if (b->IsAwake() && b->GetSceneObject() != nullptr && b->GetSceneObject()->ActiveInHierarchy()) {
            ENGINE_CALLBACK(b->OnApplicationQuit(), "OnApplicationQuit: ");
        }
    });
    _shutDown = true;
    _inFrame = true;  // destroys from teardown callbacks are queued and run below
    RunTeardowns();
    if (_activeScene) {
        _activeScene->DestroyAll();
    }
    if (_survivingScene) {
        _survivingScene->DestroyAll();
    }
    RunTeardowns();
    for (auto& s : _routines) {
        s->stopped = true;
        if (!s->running) {
            s->DestroyFrames();
        }
    }
    _routines.clear();
    _invokes.clear();
    _delayedDestroys.clear();
    for (auto& list : _hooks) {
        list.clear();
    }
    _inFrame = false;
    try {
        if (PlayerPrefs::IsDirty()) {
            PlayerPrefs::Save();
        }
    } catch (...) {
        Debug::LogCurrentException("PlayerPrefs.Save: ");
    }
}

int Player::AddHook(FramePhase phase, std::function<void()> hook, int order) {
    auto& list = _hooks[static_cast<int>(phase)];
    Hook h{_nextHookId++, order, std::move(hook)};
    auto pos =
        std::upper_bound(list.begin(), list.end(), order, [](int o, const Hook& x) { return o < x.order; });
    list.insert(pos, std::move(h));
    return _nextHookId - 1;
}

void Player::RemoveHook(int id) {
    for (auto& list : _hooks) {
        for (auto& h : list) {
            if (h.id == id) {
                h.removed = true;
            }
        }
    }
}

void Player::RunHooks(FramePhase phase) {
    auto& list = _hooks[static_cast<int>(phase)];
    if (list.empty()) {
        return;
    }
    // Hooks added while running start next time; ids identify the ones that are still present.
    std::vector<std::pair<int, std::function<void()>>> snapshot;
    snapshot.reserve(list.size());
    for (const auto& h : list) {
        if (!h.removed) {
            snapshot.emplace_back(h.id, h.fn);
        }
    }
    for (auto& [id, fn] : snapshot) {
        auto& current = _hooks[static_cast<int>(phase)];
        auto it =
            std::find_if(current.begin(), current.end(), [id = id](const Hook& h) { return h.id == id; });
        if (it == current.end() || it->removed) {
            continue;
        }
        ENGINE_CALLBACK(fn(), "engine hook: ");
    }
    std::erase_if(_hooks[static_cast<int>(phase)], [](const Hook& h) { return h.removed; });
}

void Player::PostToMainThread(std::function<void()> work) {
    std::lock_guard lock(_queueMutex);
    _mainThreadQueue.push_back(std::move(work));
}

void Player::DrainMainThreadQueue() {
    std::vector<std::function<void()>> work;
    {
        std::lock_guard lock(_queueMutex);
        work.swap(_mainThreadQueue);
    }
    for (auto& w : work) {
        ENGINE_CALLBACK(w(), "main-thread work: ");
    }
}

void Player::RunStarts() {
    if (_startQueue.empty()) {
        return;
    }
    std::vector<Behaviour*> queue;
    queue.swap(_startQueue);
    for (std::size_t i = 0; i < queue.size(); ++i) {
        Behaviour* b = queue[i];
        if (b == nullptr || b->IsDestroyed() || b->_started) {
            continue;
        }
        if (!b->IsActiveAndEnabled()) {
            _startQueue.push_back(b);  // starts in the first frame it is enabled
            continue;
        }
        b->_started = true;
        ENGINE_CALLBACK(b->Start(), "Start: ");
        // A Start may remove behaviours still waiting in `queue`.
        for (std::size_t j = i + 1; j < queue.size(); ++j) {
            if (queue[j] != nullptr && queue[j]->_playerSlot < 0) {
                queue[j] = nullptr;
            }
        }
    }
}

void Player::RunFixedSteps() {
    const double step = _time.fixedDeltaTime;
    if (step <= 0.0) {
        return;
    }
    int guard = 0;
    while (_time.fixedTime + step <= _time.time + kTimeSlack && guard < 64) {
        ++guard;
        _time.fixedTime += step;
        _time.inFixedStep = true;
        ForEachInPass(kPassFixedUpdate,
                      [](Behaviour* b) { ENGINE_CALLBACK(b->FixedUpdate(), "FixedUpdate: "); });
        RunHooks(FramePhase::PhysicsStep);
        _time.inFixedStep = false;
    }
    if (guard == 64) {
        _time.fixedTime = _time.time;  // drop the backlog rather than spiralling
    }
}

// --- routines ---

RoutineHandle Player::StartRoutine(Behaviour* owner, Routine routine) {
    if (!routine) {
        return {};
    }
    if (owner != nullptr && (owner->IsDestroyed() || !owner->IsActiveAndEnabled())) {
        Debug::LogError(
            "StartCoroutine: the behaviour is disabled or its object is inactive; the routine was not "
            "started");
        return {};
    }
    auto state = std::make_shared<detail::RoutineState>();
    state->owner = owner;
    auto h = routine.Release();
    h.promise().state = state.get();
    state->root = h;
    state->resumePoint = h;
    _routines.push_back(state);
    ResumeRoutine(state.get());
    return RoutineHandle(state);
}

void Player::ResumeRoutine(detail::RoutineState* state) {
    state->running = true;
    state->wait = RoutineWait::None;
    if (state->operation) {
        state->operation.reset();
    }
    if (state->predicate) {
        state->predicate = nullptr;
    }
    auto point = state->resumePoint;
    point.resume();
    state->running = false;
    if (state->done || state->stopped) {
        FinishRoutine(*state);
    }
}

void Player::FinishRoutine(detail::RoutineState& state) {
    std::exception_ptr error = state.error;
    state.error = nullptr;
    bool stopped = state.stopped;
    state.done = true;
    state.DestroyFrames();
    if (error && !stopped) {
        try {
            std::rethrow_exception(error);
        } catch (...) {
            Debug::LogCurrentException("Routine: ");
        }
    }
}

void Player::StopRoutine(const RoutineHandle& handle) {
    auto s = handle.State().lock();
    if (!s || s->done) {
        return;
    }
    s->stopped = true;
    if (!s->running) {
        FinishRoutine(*s);
    }
}

void Player::StopRoutines(Behaviour* owner) {
    for (std::size_t i = 0; i < _routines.size(); ++i) {
        auto s = _routines[i];
        if (s->owner == owner && !s->done) {
            s->stopped = true;
            if (!s->running) {
                FinishRoutine(*s);
            }
        }
    }
}

int Player::RunningRoutineCount() const {
    int n = 0;
    for (const auto& s : _routines) {
        n += (!s->done && !s->stopped) ? 1 : 0;
    }
    return n;
}

void Player::ResumeRoutines(bool endOfFrame) {
    const std::size_t n = _routines.size();
    const int64_t frame = _time.frameCount;
    for (std::size_t i = 0; i < n; ++i) {
        // The vector may grow while routines run, but the states it holds stay put until Compact.
        detail::RoutineState* s = _routines[i].get();
        if (s->done || s->stopped || s->running) {
            continue;
        }
        // A routine whose behaviour was destroyed this frame is stopped at the teardown; it does not run
        // again.
        if (s->owner != nullptr && s->owner->IsDestroyed()) {
            continue;
        }
        bool ready = false;
        if (endOfFrame) {
            ready = s->wait == RoutineWait::EndOfFrame;
        } else if (s->setFrame < frame) {
            switch (s->wait) {
                case RoutineWait::NextFrame:
                    ready = true;
                    break;
                case RoutineWait::Seconds:
                    ready = _time.time + kTimeSlack >= s->until;
                    break;
                case RoutineWait::SecondsRealtime:
                    ready = RealtimeSinceStartup() + kTimeSlack >= s->until;
                    break;
                case RoutineWait::Operation:
                    ready = !s->operation || s->operation->IsDone();
                    break;
                case RoutineWait::Predicate:
                    try {
                        ready = !s->predicate || s->predicate();
                    } catch (...) {
                        Debug::LogCurrentException("Routine condition: ");
                        s->stopped = true;
                        FinishRoutine(*s);
                        continue;
                    }
                    break;
                case RoutineWait::EndOfFrame:
                case RoutineWait::None:
                    break;
            }
        }
        if (ready) {
            ResumeRoutine(s);
        }
    }
}

// --- delayed calls ---

void Player::AddInvoke(Behaviour* owner, std::string name, double delay, double repeat,
                       std::function<void()> call) {
    _invokes.push_back(
        Invoke{owner, std::move(name), _time.time + std::max(0.0, delay), repeat, std::move(call)});
}

void Player::CancelInvokes(Behaviour* owner, const std::string* name) {
    for (auto& inv : _invokes) {
        if (inv.owner == owner && (name == nullptr || inv.name == *name)) {
            inv.cancelled = true;
        }
    }
}

bool Player::IsInvoking(const Behaviour* owner, const std::string* name) const {
    for (const auto& inv : _invokes) {
        if (!inv.cancelled && inv.owner == owner && (name == nullptr || inv.name == *name)) {
            return true;
        }
    }
    return false;
}

void Player::RunInvokes() {
    const std::size_t n = _invokes.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (_invokes[i].cancelled || _time.time + kTimeSlack < _invokes[i].at) {
            continue;
        }
        if (_invokes[i].owner != nullptr && _invokes[i].owner->IsDestroyed()) {
            continue;  // cancelled at the owner's teardown
        }
        std::function<void()> call = _invokes[i].call;
        if (_invokes[i].repeat < 0.0) {
            _invokes[i].cancelled = true;
        } else if (_invokes[i].repeat == 0.0) {
            _invokes[i].at = _time.time;
        } else {
            _invokes[i].at += _invokes[i].repeat;
        }
        ENGINE_CALLBACK(call(), "Invoke: ");
    }
}

// --- destruction ---

void Player::ScheduleDestroy(std::shared_ptr<Object> object, double delaySeconds) {
    _delayedDestroys.push_back({_time.time + delaySeconds, std::move(object)});
}

void Player::QueueTeardown(std::shared_ptr<Object> object) {
    _teardowns.push_back(std::move(object));
}

void Player::RunDelayedDestroys() {
    if (_delayedDestroys.empty()) {
        return;
    }
    std::vector<std::shared_ptr<Object>> due;
    std::erase_if(_delayedDestroys, [&](DelayedDestroy& d) {
        if (_time.time + kTimeSlack >= d.at) {
            due.push_back(std::move(d.object));
            return true;
        }
        return false;
    });
    for (auto& o : due) {
        Destroy(o.get());
    }
}

void Player::RunTeardowns() {
    // Teardown callbacks may destroy further objects; those are torn down in the same pass.
    while (!_teardowns.empty()) {
        std::vector<std::shared_ptr<Object>> batch;
        batch.swap(_teardowns);
        for (auto& o : batch) {
            if (o->BeginTeardown()) {
                ENGINE_CALLBACK(o->Teardown(), "Destroy: ");
            }
        }
    }
}

void Player::RegisterBehaviour(Behaviour* behaviour) {
    if (behaviour->_playerSlot >= 0) {
        return;
    }
    behaviour->_playerSlot = static_cast<int>(_all.items.size());
    _all.items.push_back(behaviour);
    for (int pass = 0; pass < 4; ++pass) {
        if (behaviour->_callbacks & (1u << pass)) {
            behaviour->_passSlots[pass] = static_cast<int>(_passes[pass].items.size());
            _passes[pass].items.push_back(behaviour);
        }
    }
    if (!behaviour->_started) {
        _startQueue.push_back(behaviour);
    }
}

namespace {

void RemoveFrom(std::vector<Behaviour*>& items, std::size_t& holes, int& slot, Behaviour* behaviour) {
    if (slot >= 0 && slot < static_cast<int>(items.size()) && items[slot] == behaviour) {
        items[slot] = nullptr;
        ++holes;
    }
    slot = -1;
}

}  // namespace

void Player::UnregisterBehaviour(Behaviour* behaviour) {
    if (behaviour->_playerSlot < 0) {
        return;
    }
    RemoveFrom(_all.items, _all.holes, behaviour->_playerSlot, behaviour);
    for (int pass = 0; pass < 4; ++pass) {
        RemoveFrom(_passes[pass].items, _passes[pass].holes, behaviour->_passSlots[pass], behaviour);
    }
    std::replace(_startQueue.begin(), _startQueue.end(), behaviour, static_cast<Behaviour*>(nullptr));
    CancelInvokes(behaviour, nullptr);
}

void Player::Compact() {
    auto compact = [this](BehaviourList& list, auto slotOf) {
        if (list.holes == 0 || list.holes * 4 < list.items.size()) {
            return;
        }
        _layout = g_nextLayout++;
        std::size_t w = 0;
        for (Behaviour* b : list.items) {
            if (b != nullptr) {
                slotOf(b) = static_cast<int>(w);
                list.items[w++] = b;
            }
        }
        list.items.resize(w);
        list.holes = 0;
    };
    compact(_all, [](Behaviour* b) -> int& { return b->_playerSlot; });
    for (int pass = 0; pass < 4; ++pass) {
        compact(_passes[pass], [pass](Behaviour* b) -> int& { return b->_passSlots[pass]; });
    }
    std::erase_if(_startQueue, [](Behaviour* b) { return b == nullptr; });
    std::erase_if(_routines, [](const std::shared_ptr<detail::RoutineState>& s) { return s->done; });
    std::erase_if(_invokes, [](const Invoke& i) { return i.cancelled; });
}

// --- scenes ---

Scene& Player::ActiveScene() {
    return *_activeScene;
}
Scene& Player::SurvivingScene() {
    return *_survivingScene;
}

std::vector<Scene*> Player::LoadedScenes() {
    return {_activeScene.get(), _survivingScene.get()};
}

void Player::RequestSceneLoad(std::string name, std::shared_ptr<AsyncOperation> operation) {
    _pendingSceneName = std::move(name);
    _sceneLoadPending = true;
    if (operation) {
        _pendingSceneOps.push_back(std::move(operation));
    }
    if (!_inFrame) {
        RunPendingSceneLoad();
    }
}

namespace detail {
// Defined in SceneManager.cpp.
SceneManager::Builder FindSceneBuilder(std::string_view name);
void NotifySceneLoaded(Scene& scene);
}  // namespace detail

void Player::RunPendingSceneLoad() {
    if (!_sceneLoadPending) {
        return;
    }
    _sceneLoadPending = false;
    std::string name = std::move(_pendingSceneName);
    auto ops = std::move(_pendingSceneOps);
    _pendingSceneOps.clear();
    auto builder = detail::FindSceneBuilder(name);

    bool wasInFrame = _inFrame;
    _inFrame = true;
    _activeScene->DestroyAll();
    RunTeardowns();
    _inFrame = wasInFrame;

    _activeScene = std::make_unique<Scene>(name, _activeScene->BuildIndex() + 1);
    _time.timeSinceLevelLoad = 0.0;
    if (builder) {
        ENGINE_CALLBACK(builder(*_activeScene), "LoadScene: ");
    }
    detail::NotifySceneLoaded(*_activeScene);
    for (auto& op : ops) {
        op->Complete();
    }
}

#undef ENGINE_CALLBACK

}  // namespace engine
