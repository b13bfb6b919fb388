// The frame loop: the frame order, the behaviours and their passes.
#include "engine/core/Player.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/Application.h"
#include "engine/core/AsyncOperation.h"
#include "engine/core/Behaviour.h"
#include "engine/core/CallbackGuard.h"
#include "engine/core/Debug.h"
#include "engine/core/FrameCallRunner.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"

namespace engine {
namespace {

// Runs the engine's frames and keeps the lists of behaviours they call. Registration gives a
// behaviour a slot in the full list and in each pass list it has a callback for; removal only
// nulls those slots, so loops that walk by index stay valid until the lists are compacted at the
// end of a frame. Work that would disturb a running frame, such as teardown or a scene load, is
// held back while the in-frame flag is set and done near the frame's end. One player exists at a
// time, and shutdown must finish while it is still the current one.
Player* g_current = nullptr;
uint64_t g_nextPlayerId = 1;
// Layout numbers of the players' behaviour lists, never repeated in the process (frame-call runners
// keep what they prepared by position under a layout number).
uint64_t g_nextLayout = 1;

}  // namespace

namespace {

// Runs in the initializer list, so a null clock is refused before the time member's initializer
// reads it.
std::shared_ptr<Clock> Checked(std::shared_ptr<Clock> clock) {
    if (!clock) {
        throw std::invalid_argument("the player needs a clock");
    }
    return clock;
}

}  // namespace

Player::Player(std::shared_ptr<Clock> clock)
    : _clock(Checked(std::move(clock))), _id(g_nextPlayerId), _time(_clock->Now()), _layout(g_nextLayout++) {
    if (g_current != nullptr) {
        throw std::logic_error("a second engine player was created while one exists");
    }
    // The id is used up only once the check above has passed, so a refused second player leaves no
    // gap in the numbering.
    ++g_nextPlayerId;
    g_current = this;
    // Points into this player's own time member, so the destructor has to redirect it before that
    // member goes away.
    Time::s_state = &_time.State();
}

Player::~Player() {
    // Comes first because teardown callbacks may still ask for the current player.
    Shutdown();
    for (Behaviour* b : _all.items) {
        if (b != nullptr) {
            // Behaviours held elsewhere can outlive the player. With their slots at -1 a later
            // unregister returns early, and a later register does not take them for already
            // listed.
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
    Time::s_state = &Time::s_idle;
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
// Each value serves three ways: index into the pass lists, index into the names below, and bit
// number in a behaviour's callback mask. The order must match in all of them.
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
            // The run also takes in nulled slots, so a removed behaviour does not split it. It
            // ends at the first live behaviour with another runner or none.
            std::size_t end = i + 1;
            while (end < items.size() && (items[end] == nullptr || items[end]->_frameCallRunner == runner)) {
                ++end;
            }
            std::size_t done = 0;
            try {
                done =
                    runner->RunPass(static_cast<uint8_t>(1u << pass), items.data() + i, end - i, i, _layout);
            } catch (...) {
                // A throwing runner leaves the handled count at 0, so the behaviour at this
                // position is then visited directly.
                Debug::LogCurrentException(kPassNames[pass]);
            }
            if (done > 0) {
                // Steps to the last handled position, and the loop's increment moves past it. With
                // i = 2, end = 6 and 4 handled, i becomes 5 and the next visit is 6. The cap keeps
                // a larger count from skipping behaviours outside the run.
                i += std::min(done, end - i) - 1;
                continue;
            }
            // Read again because the runner may have called code that removed this behaviour and
            // nulled its slot.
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

// Guards one call at a time, so a behaviour that throws does not end the loop over the rest.
#define ENGINE_CALLBACK(expr, where) detail::RunGuarded(where, [&] { expr; })

void Player::Step() {
    if (_shutDown) {
        return;
    }
    // While this is set, scene load requests wait for the load step below instead of running
    // inside a callback.
    _inFrame = true;

    // 1. Time.
    _time.Advance(_clock->Now());
    _mainThread.Drain();
    _hooks.Run(FramePhase::EarlyUpdate);

    // 2. Start.
    RunStarts();

    // 3. Fixed steps.
    _time.RunFixedSteps([this] {
        ForEachInPass(kPassFixedUpdate,
                      [](Behaviour* b) { ENGINE_CALLBACK(b->FixedUpdate(), "FixedUpdate: "); });
        _hooks.Run(FramePhase::PhysicsStep);
    });

    // 4. Update, routines, delayed calls, tweens.
    ForEachInPass(kPassUpdate, [](Behaviour* b) { ENGINE_CALLBACK(b->Update(), "Update: "); });
    _routines.Resume(false, _time, RealtimeSinceStartup());
    _delayedCalls.Run(_time);
    _hooks.Run(FramePhase::Tweens);

    // 5. LateUpdate.
    ForEachInPass(kPassLateUpdate, [](Behaviour* b) { ENGINE_CALLBACK(b->LateUpdate(), "LateUpdate: "); });
    _hooks.Run(FramePhase::PostLateUpdate);

    // 6. Cameras.
    _hooks.Run(FramePhase::Render);

    // 7. GUI, end of frame, destruction, scene load.
    ForEachInPass(kPassOnGUI, [](Behaviour* b) { ENGINE_CALLBACK(b->OnGUI(), "OnGUI: "); });
    _routines.Resume(true, _time, RealtimeSinceStartup());
    _destroys.RunDue(_time);
    _destroys.RunTeardowns();
    RunPendingSceneLoad();
    _hooks.Run(FramePhase::FrameEnd);
    if (PlayerPrefs::IsDirty()) {
        PlayerPrefs::Save();
    }
    // Compacting moves behaviours to new positions, so it has to wait until no pass is walking the
    // lists by index.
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
        // Tested after the step, so even a very small limit lets one frame run.
        if (maxSeconds > 0.0 && now - start >= maxSeconds) {
            break;
        }
        int fps = Application::TargetFrameRate();
        if (fps > 0) {
            // Deadlines build on the previous deadline, not on the current time, so a short
            // overrun is made up. At 50 fps from 0, a first frame ending at 0.03 misses 0.02, but
            // the second deadline is still 0.04. A rate of zero or less skips the waiting.
            next += 1.0 / fps;
            // After a long stall start pacing afresh rather than running frames back to back.
            if (next < now - 0.25) {
                next = now;
            }
            if (_idleWait) {
                _idleWait(*_clock, next);
            }
            // Also after an idle wait that returned early: frames never run ahead of the pace.
            _clock->WaitUntil(next);
        }
    }
    return frames;
}

void Player::SetIdleWait(std::function<void(Clock&, double)> wait) {
    _idleWait = std::move(wait);
}

void Player::SetPaused(bool paused) {
    // Set before the callbacks, so they already see the new state. Behaviours need only be awake
    // on an active scene object, started or not.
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
    // Set after the quit callbacks and before teardown; from here on a step does nothing.
    _shutDown = true;
    _inFrame = true;  // destroys from teardown callbacks are queued and run below
    // Finishes teardowns queued earlier before the scenes go. The second run below takes those
    // that destroying the scenes queues.
    _destroys.RunTeardowns();
    _scenes.Active().DestroyAll();
    _scenes.Surviving().DestroyAll();
    _destroys.RunTeardowns();
    _routines.Clear();
    _delayedCalls.Clear();
    _destroys.ClearDelayed();
    _hooks.Clear();
    _inFrame = false;
    try {
        if (PlayerPrefs::IsDirty()) {
            PlayerPrefs::Save();
        }
    } catch (...) {
        // The destructor calls this function, and an exception leaving a destructor would end the
        // process.
        Debug::LogCurrentException("PlayerPrefs.Save: ");
    }
}

int Player::AddHook(FramePhase phase, std::function<void()> hook, int order) {
    return _hooks.Add(phase, std::move(hook), order);
}

void Player::RemoveHook(int id) {
    _hooks.Remove(id);
}

void Player::PostToMainThread(std::function<void()> work) {
    _mainThread.Post(std::move(work));
}

void Player::RunStarts() {
    if (_startQueue.empty()) {
        return;
    }
    // The queue being run is a member, so that a Start that removes behaviours still waiting in it (they
    // may be freed at once) has them taken out of it too (UnregisterBehaviour).
    _starting.clear();
    // Behaviours registered by a Start callback land in the emptied queue, so they start in the
    // next frame and not in this loop.
    _starting.swap(_startQueue);
    for (std::size_t i = 0; i < _starting.size(); ++i) {
        Behaviour* b = _starting[i];
        if (b == nullptr || b->IsDestroyed() || b->_started) {
            continue;
        }
        if (!b->IsActiveAndEnabled()) {
            _startQueue.push_back(b);  // starts in the first frame it is enabled
            continue;
        }
        // Set before the call, so a Start that throws is not tried again.
        b->_started = true;
        ENGINE_CALLBACK(b->Start(), "Start: ");
    }
    _starting.clear();
}

// --- routines, delayed calls, destruction ---

RoutineHandle Player::StartRoutine(Behaviour* owner, Routine routine) {
    return _routines.Start(owner, std::move(routine));
}

void Player::StopRoutine(const RoutineHandle& handle) {
    _routines.Stop(handle);
}

void Player::StopRoutines(Behaviour* owner) {
    _routines.StopAll(owner);
}

int Player::RunningRoutineCount() const {
    return _routines.RunningCount();
}

void Player::AddInvoke(Behaviour* owner, std::string name, double delay, double repeat,
                       std::function<void()> call) {
    // Stored as an absolute time, with negative delays counted as zero: at time 10, a delay of -2
    // is due at 10.
    _delayedCalls.Add(owner, std::move(name), _time.State().time + std::max(0.0, delay), repeat,
                      std::move(call));
}

void Player::CancelInvokes(Behaviour* owner, const std::string* name) {
    _delayedCalls.Cancel(owner, name);
}

bool Player::IsInvoking(const Behaviour* owner, const std::string* name) const {
    return _delayedCalls.IsPending(owner, name);
}

void Player::ScheduleDestroy(std::shared_ptr<Object> object, double delaySeconds) {
    _destroys.Schedule(std::move(object), _time.State().time + delaySeconds);
}

void Player::QueueTeardown(std::shared_ptr<Object> object) {
    _destroys.QueueTeardown(std::move(object));
}

void Player::RegisterBehaviour(Behaviour* behaviour) {
    // A slot of zero or more means the behaviour is already listed, so registering twice adds no
    // duplicate.
    if (behaviour->_playerSlot >= 0) {
        return;
    }
    behaviour->_playerSlot = static_cast<int>(_all.items.size());
    _all.items.push_back(behaviour);
    for (int pass = 0; pass < 4; ++pass) {
        // A mask of 5 (binary 0101) puts the behaviour in the FixedUpdate and LateUpdate lists
        // only; its other pass slots are left untouched.
        if (behaviour->_callbacks & (1u << pass)) {
            behaviour->_passSlots[pass] = static_cast<int>(_passes[pass].items.size());
            _passes[pass].items.push_back(behaviour);
        }
    }
    // A behaviour that comes back after having started is listed again without a second Start.
    if (!behaviour->_started) {
        _startQueue.push_back(behaviour);
    }
}

namespace {

void RemoveFrom(std::vector<Behaviour*>& items, std::size_t& holes, int& slot, Behaviour* behaviour) {
    if (slot >= 0 && slot < static_cast<int>(items.size()) && items[slot] == behaviour) {
        // Nulled rather than erased, because erasing would shift later entries away from their
        // stored slots and from any loop in progress.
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
    // The start queues have no stored slots, so they are searched. Nulling keeps the index loop
    // over the starting list correct.
    std::replace(_startQueue.begin(), _startQueue.end(), behaviour, static_cast<Behaviour*>(nullptr));
    std::replace(_starting.begin(), _starting.end(), behaviour, static_cast<Behaviour*>(nullptr));
    CancelInvokes(behaviour, nullptr);
}

void Player::Compact() {
    auto compact = [this](BehaviourList& list, auto slotOf) {
        // Compacts once at least a quarter of the entries are holes: of 10 entries, 2 holes (8 <
        // 10) stay and 3 (12) are removed. The zero test also covers an empty list, which the
        // second test would let through.
        if (list.holes == 0 || list.holes * 4 < list.items.size()) {
            return;
        }
        // Positions are about to change, so anything a runner prepared under the old number must
        // no longer match.
        _layout = g_nextLayout++;
        std::size_t w = 0;
        for (Behaviour* b : list.items) {
            if (b != nullptr) {
                slotOf(b) = static_cast<int>(w);
                // Writing into the list being read is fine since w never passes the read position.
                // [A, null, B] becomes [A, B], with B's slot going from 2 to 1.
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
    _routines.Compact();
    _delayedCalls.Compact();
}

// --- scenes ---

Scene& Player::ActiveScene() {
    return _scenes.Active();
}
Scene& Player::SurvivingScene() {
    return _scenes.Surviving();
}

std::vector<Scene*> Player::LoadedScenes() {
    return _scenes.Loaded();
}

void Player::RequestSceneLoad(std::string name, std::shared_ptr<AsyncOperation> operation) {
    _scenes.Request(std::move(name), std::move(operation));
    // Outside a frame there is no later load step to wait for, so the load runs at once.
    if (!_inFrame) {
        RunPendingSceneLoad();
    }
}

void Player::RunPendingSceneLoad() {
    if (!_scenes.Pending()) {
        return;
    }
    _scenes.LoadPending(
        [this] {
            // Destroys from teardown callbacks are queued and torn down with the rest.
            const bool wasInFrame = _inFrame;
            _inFrame = true;
            _scenes.Active().DestroyAll();
            _destroys.RunTeardowns();
            // Restores the earlier value because this runs both inside a step and directly from a
            // request between frames. Only the active scene is destroyed here; the surviving one
            // is left alone.
            _inFrame = wasInFrame;
        },
        _time);
}

#undef ENGINE_CALLBACK

}  // namespace engine
