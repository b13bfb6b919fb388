// The script host: the component on the surviving scene object "TotalManager" that owns the Lua state,
// loads the entry script "Launch" from the script bundles and from then on drives the client once per
// frame: the frame timers, the game-server connection's hand-over and the scripts' "LaunchUpdate", then
// after all frame updates "LaunchLateUpdate" and the Lua state's maintenance tick. It forwards pause and
// resume to the scripts' "LaunchCommand", keeps the local notifications the scripts register (armed with
// the platform only while the game is in the background or closed), and relays the buttons' click
// sounds to the scripts' "SoundPlay".
//
// Start: before its first frame the host's start routine sets 30 frames per second, cancels armed
// notifications, drops to the first quality level, builds the bundle dependency table, opens the script
// bundles, prepares the Lua state (module loader over the bundles, the built-in modules "rapidjson",
// "lpeg" and "protobuf.c", the script environment falling back to the globals) and runs
// "require 'Launch'" in the environment. Then it calls OnLuaInitialization, unless the SDK dictionary's
// "IsShowRequirePorgress" is "true": then the scripts call it when they are ready, and until then no
// frame step runs.
//
// Ownership: the scene object owns the component; `GetInstance()` creates both on first use and keeps a
// reference for the process (the reset of process state drops it). The host owns its Lua state, which
// closes when the host is destroyed (so scripts holding the host do not keep it alive for ever). Main
// thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Routine.h"
#include "engine/core/Statics.h"
#include "engine/core/WallClock.h"
#include "engine/script/LuaEnv.h"

class FrameManager;
class ClientSocket;

class TotalManager final : public engine::Behaviour {
public:
    // One local notification registered by the scripts.
    struct NotificationStruct {
        int ID = 0;
        // -1: every day; 0 to 6: once, on that weekday (0 Sunday, 1 Monday, ... 6 Saturday).
        int Week = -1;
        // Time of day, 24-hour: hour ":" minute, both decimal integers.
        std::string Time;
        std::string Title;
        std::string Content;
    };

    // Fills a new Lua state with what scripts may see (every script-visible class of the client). The
    // system's registrations install it; without one the host's state has Lua's standard libraries only.
    using ScriptBridge = std::function<void(engine::script::LuaEnv&)>;
    static void SetScriptBridge(ScriptBridge bridge);

    // The host, created on first use: the scene object "TotalManager", marked to survive scene changes,
    // with this component on it.
    static std::shared_ptr<TotalManager> GetInstance();

    // Creates the Lua state and the empty notification list. Throws std::logic_error("单件实例错误")
    // while another host lives.
    TotalManager();
    ~TotalManager() override;

    // Fetches the entry functions from the script environment ("LaunchStart", "LaunchUpdate",
    // "LaunchLateUpdate", "LaunchCommand"), calls "LaunchStart" when there is one, releases the script
    // bundles and starts the frame loop. An error of "LaunchStart" reaches the caller and the loop does
    // not start.
    void OnLuaInitialization();

    // Registers a local notification and arms it at once; an id already registered keeps its first
    // record and the call does nothing. A `time` that is not "hour:minute" (hour 0-23, minute 0-59) is
    // stored and then refused with std::invalid_argument.
    void AddNotificationMessage(int id, int week, const std::string& time, const std::string& title,
                                const std::string& content);
    // Cancels every armed notification.
    void OnCleanNotification();
    // Cancels every armed notification, then arms every registered one in registration order (a record
    // whose time does not parse is logged and left out).
    void OnNotificationMessage();

    // The moment a record is armed for, seen from `now`: today at its hour and minute (local time, zero
    // seconds), tomorrow when that is earlier than now; for a weekly record then the next date (0 to 6
    // days on) that falls on its weekday. Throws std::invalid_argument for a malformed time.
    static engine::WallClock::TimePoint NotificationDate(const NotificationStruct& record,
                                                         engine::WallClock::TimePoint now);

    // Calls the scripts' "SoundPlay" with the sound id when the host exists and the function was found;
    // otherwise nothing happens.
    static void PlaySound(int id);

    // The environment table the entry script runs in (empty before the start routine has made it).
    const engine::script::LuaRef& ScriptEnv() const { return _scriptEnv; }
    // The scripts' "LaunchCommand" (empty before OnLuaInitialization, or when the scripts have none).
    const engine::script::LuaRef& LuaCommand() const { return _luaCommand; }
    // True once OnLuaInitialization has run: the frame loop is active.
    bool Initialization() const { return _initialization; }
    // The registered notifications in registration order.
    const std::vector<NotificationStruct>& NotificationList() const { return _notificationList; }
    // The host's Lua state (null once the host is destroyed).
    engine::script::LuaEnv* LuaState() const { return _luaEnv.get(); }

    // The scripts' global function "SoundPlay" (empty until the start routine finds it; tests fill it).
    std::function<void(int)> _soundPlay;

    void Awake() override;
    void Start() override;
    void Update() override;
    void LateUpdate() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;
    void OnDestroy() override;

private:
    engine::Routine StartRoutine();
    void Arm(const NotificationStruct& record);
    void CloseLuaState();
    ClientSocket& Connection();

    static std::shared_ptr<TotalManager> _instance;
    static engine::StaticReset _reset;

    // Declared first so that it closes after every handle below has let go of its value.
    std::unique_ptr<engine::script::LuaEnv> _luaEnv;
    FrameManager* _frameManager = nullptr;
    // The connection is a process singleton that the reset of process state may replace: the host
    // does not keep it alive.
    std::weak_ptr<ClientSocket> _clientSocket;
    engine::script::LuaRef _scriptEnv;
    engine::script::LuaFunction<void()> _luaUpdate;
    engine::script::LuaFunction<void()> _luaLateUpdate;
    engine::script::LuaRef _luaCommand;
    bool _initialization = false;
    bool _firstUpdateLogged = false;
    std::vector<NotificationStruct> _notificationList;
};
