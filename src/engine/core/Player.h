// The player: the engine's frame loop. It keeps the behaviours and the frame order, and calls on the
// parts that own the rest: the time (FrameTime), the frame hooks of the engine's layers (FrameHooks), the
// main-thread queue (MainThreadQueue), routines (RoutineScheduler), delayed calls (DelayedCalls),
// destruction (DestroyQueue) and the scenes (SceneLoader).
//
// One frame (`Step`), in this order (docs/frame-order.md):
//  1. advance time; run work posted to the main thread; EarlyUpdate hooks
//  2. Start for every enabled behaviour that has not started
//  3. FixedUpdate at the fixed step as often as time requires, each followed by the PhysicsStep hooks
//  4. Update in creation order; routines waiting for the next frame, a time, an operation or a condition;
//     due delayed calls; Tweens hooks
//  5. LateUpdate; PostLateUpdate hooks
//  6. Render hooks (the render layer renders every enabled camera by depth)
//  7. OnGUI; routines waiting for the end of the frame; deferred destroys (OnDisable, OnDestroy);
//     a pending scene load; FrameEnd hooks
// An exception thrown by one callback is logged and does not stop the others.
//
// There is one player at a time, reached through Player::Current().
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/DelayedCalls.h"
#include "engine/core/DestroyQueue.h"
#include "engine/core/FrameHooks.h"
#include "engine/core/FrameTime.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/core/Routine.h"
#include "engine/core/RoutineScheduler.h"
#include "engine/core/SceneLoader.h"

namespace engine {

class Behaviour;
class Object;
class Scene;
class SceneObject;
class AsyncOperation;

class Player {
public:
    explicit Player(std::shared_ptr<Clock> clock);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // The current player, or null.
    static Player* Current();
    // A number that tells players apart over the process (the first player is 1).
    uint64_t Id() const { return _id; }
    // The current player; throws std::logic_error when there is none.
    static Player& Require();

    // Runs one frame with the time read from the clock.
    void Step();
    // Runs frames paced to Application's target frame rate until Quit is requested or `maxSeconds` of
    // clock time have passed (when positive). Returns the number of frames run.
    int64_t Run(double maxSeconds = 0.0);

    // What Run does while it waits for the next frame, beside the clock's wait: a layer whose work moves
    // on outside the frames (the web loader's transfers) gets the wait's time for it. The function is
    // given the clock and the time the next frame starts, should return by then and must not complete
    // anything, since completions belong to the frame. One at a time; null removes it.
    void SetIdleWait(std::function<void(Clock& clock, double until)> wait);

    // Application pause and resume: OnApplicationPause(paused) reaches every behaviour.
    void SetPaused(bool paused);
    bool IsPaused() const { return _paused; }
    // Asks Run to stop after the current frame.
    void RequestQuit() { _quitRequested = true; }
    bool QuitRequested() const { return _quitRequested; }
    // OnApplicationQuit reaches every behaviour, then every scene is torn down. Called by the destructor
    // when it has not run; later calls do nothing.
    void Shutdown();
    bool IsShutDown() const { return _shutDown; }
    bool IsInFrame() const { return _inFrame; }

    Clock& GetClock() { return *_clock; }

    // Frame hooks of the engine's layers. A hook may remove itself while running.
    int AddHook(FramePhase phase, std::function<void()> hook, int order = 0);
    void RemoveHook(int id);

    // Runs `work` on the main thread at the start of the next frame. Safe from any thread.
    void PostToMainThread(std::function<void()> work);

    // Routines.
    RoutineHandle StartRoutine(Behaviour* owner, Routine routine);
    void StopRoutine(const RoutineHandle& handle);
    void StopRoutines(Behaviour* owner);
    int RunningRoutineCount() const;

    // Delayed calls.
    void AddInvoke(Behaviour* owner, std::string name, double delay, double repeat,
                   std::function<void()> call);
    void CancelInvokes(Behaviour* owner, const std::string* name);
    bool IsInvoking(const Behaviour* owner, const std::string* name) const;

    // Internal: destruction and registration.
    void ScheduleDestroy(std::shared_ptr<Object> object, double delaySeconds);
    void QueueTeardown(std::shared_ptr<Object> object);
    void RegisterBehaviour(Behaviour* behaviour);
    void UnregisterBehaviour(Behaviour* behaviour);

    // Scenes.
    Scene& ActiveScene();
    Scene& SurvivingScene();
    std::vector<Scene*> LoadedScenes();
    void RequestSceneLoad(std::string name, std::shared_ptr<AsyncOperation> operation);

    // Time, read by engine::Time.
    using TimeState = engine::TimeState;
    TimeState& Time() { return _time.State(); }
    double RealtimeSinceStartup() const { return _time.RealtimeSinceStartup(_clock->Now()); }

private:
    void RunStarts();
    template <class F>
    void ForEachBehaviour(F&& f);
    template <class F>
    void ForEachInPass(int pass, F&& f);
    void RunPendingSceneLoad();
    void Compact();

    std::shared_ptr<Clock> _clock;
    uint64_t _id;
    FrameTime _time;
    bool _paused = false;
    bool _quitRequested = false;
    bool _shutDown = false;
    bool _inFrame = false;

    // Every behaviour in creation order, and per frame pass (FixedUpdate, Update, LateUpdate, OnGUI) the
    // ones whose type overrides that callback; null for removed ones until the list is compacted.
    struct BehaviourList {
        std::vector<Behaviour*> items;
        std::size_t holes = 0;
    };
    BehaviourList _all;
    BehaviourList _passes[4];
    // Changes whenever Compact renumbers a list (frame-call runners keep what they prepare by position).
    uint64_t _layout;
    std::vector<Behaviour*> _startQueue;
    std::vector<Behaviour*> _starting;  // the queue RunStarts is going through

    FrameHooks _hooks;
    std::function<void(Clock&, double)> _idleWait;
    MainThreadQueue _mainThread;
    RoutineScheduler _routines;
    DelayedCalls _delayedCalls;
    DestroyQueue _destroys;
    SceneLoader _scenes;
};

}  // namespace engine
