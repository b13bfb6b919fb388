// The script host: start routine, entry functions, frame loop, pause and quit, local notifications and
// the sound slot.
#include "launch/host/TotalManager.h"

#include <charconv>
#include <ctime>
#include <stdexcept>

#include "bundles/ABDLManager.h"
#include "bundles/BindingScriptModules.h"
#include "bundles/GameUtilsBundles.h"
#include "engine/core/Application.h"
#include "engine/core/Player.h"
#include "engine/core/QualitySettings.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Statics.h"
#include "engine/core/Time.h"
#include "engine/script/BuiltinModules.h"
#include "engine/script/modules/BuiltinModules.h"
#include "hotfix/HotFixManager.h"
#include "launch/host/HotFixBundleUpdates.h"
#include "launch/texts/L.h"
#include "launch/timers/FrameManager.h"
#include "net/connection/ClientSocket.h"
#include "sdk/SDKManager.h"
#include "ui/ButtonSound.h"

// Runs the client's scripts from start-up to shutdown. Start launches a coroutine that loads the
// script bundles, builds the script environment and runs the entry script; OnLuaInitialization
// then fetches the per-frame functions and sets `_initialization`, without which Update and
// LateUpdate return at once. Both frame steps log exceptions, so the loop survives a failing
// frame. Notifications stay in a list and are armed again through the SDK on pause and quit. This
// static pointer ties GetInstance, the constructor, Awake, OnDestroy and PlaySound to one host.
std::shared_ptr<TotalManager> TotalManager::_instance;

namespace {
// The hot update ends by creating the script host, which stands above it.
const bool g_hostInstalled = (HotFixManager::SetScriptHostFactory([] { TotalManager::GetInstance(); }), true);
}  // namespace
// The reset of process state drops the host.
engine::StaticReset TotalManager::_reset{[] { _instance.reset(); }};

namespace {

// Read only in the host's constructor, so a bridge must be set before the first GetInstance; one
// set later reaches only the next host.
TotalManager::ScriptBridge g_bridge;

// The hour and minute of "hour:minute" (two decimal integers, hour 0-23, minute 0-59).
std::pair<int, int> ParseTime(const std::string& time) {
    auto malformed = [&] {
        return std::invalid_argument("the notification time \"" + time + "\" is not hour:minute");
    };
    const std::size_t colon = time.find(':');
    if (colon == std::string::npos) {
        throw malformed();
    }
    auto number = [&](std::size_t from, std::size_t to, int max) {
        int value = -1;
        const char* first = time.data() + from;
        const char* last = time.data() + to;
        auto [end, ec] = std::from_chars(first, last, value);
        // The whole part must be digits: from_chars skips no white space and stops at the first
        // other character. "8:05" gives 8 and 5, while "8:", " 8:30", "8:30:00" and "24:00" are
        // refused.
        if (first == last || ec != std::errc() || end != last || value < 0 || value > max) {
            throw malformed();
        }
        return value;
    };
    return {number(0, colon, 23), number(colon + 1, time.size(), 59)};
}

// The time point of a local calendar time (normalising days past the month's end and the like).
engine::WallClock::TimePoint FromLocal(std::tm tm) {
    // -1 lets mktime work out whether summer time applies on that date. The flag copied from
    // another day could put the result an hour off.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    return engine::WallClock::TimePoint(std::chrono::duration_cast<engine::WallClock::TimePoint::duration>(
        std::chrono::seconds(static_cast<long long>(t))));
}

std::tm ToLocal(engine::WallClock::TimePoint moment) {
    // floor rounds to the earlier second before 1970 too, where a plain cast would round towards
    // zero: -0.5 s becomes -1, not 0.
    const std::time_t t =
        static_cast<std::time_t>(std::chrono::floor<std::chrono::seconds>(moment.time_since_epoch()).count());
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

std::shared_ptr<SDKBase> Sdk() {
    return SDKManager::GetInstance()->TesselApi;
}

}  // namespace

void TotalManager::SetScriptBridge(ScriptBridge bridge) {
    g_bridge = std::move(bridge);
}

std::shared_ptr<TotalManager> TotalManager::GetInstance() {
    if (engine::IsNull(_instance)) {
        _instance.reset();
        auto object = engine::SceneObject::Create("TotalManager");
        engine::DontDestroyOnLoad(object.get());
        // Assigned after construction, because the constructor throws while `_instance` refers to
        // a live host.
        _instance = object->AddComponent<TotalManager>();
    }
    return _instance;
}

TotalManager::TotalManager() {
    if (!engine::IsNull(_instance)) {
        engine::ThrowSingletonError();
    }
    _luaEnv = std::make_unique<engine::script::LuaEnv>();
    if (g_bridge) {
        g_bridge(*_luaEnv);
    }
}

TotalManager::~TotalManager() = default;

void TotalManager::Awake() {
    // The bundles the scripts load find the files the hot update is still downloading.
    if (BundleUpdates::Current() == nullptr) {
        BundleUpdates::Install(std::make_shared<HotFixBundleUpdates>());
    }
    // A host added to an object by other means than GetInstance is the host as well.
    if (engine::IsNull(_instance)) {
        _instance = SharedAs<TotalManager>();
    }
    // The client's buttons play their click sound through the host.
    Brindle::UI::ButtonSound::SetPlayer(&TotalManager::PlaySound);
}

void TotalManager::Start() {
    StartCoroutine(StartRoutine());
}

engine::Routine TotalManager::StartRoutine() {
    // Where start-up stands (informational: the log flag shows it).
    L::Log("TotalManager: the script host starts in frame " + std::to_string(engine::Time::FrameCount()));
    engine::Application::SetTargetFrameRate(30);
    OnCleanNotification();
    engine::QualitySettings::SetQualityLevel(0);
    _frameManager = &FrameManager::GetInstance();
    _clientSocket = ClientSocket::GetInstance().weak_from_this();
    ABDLManager::GetInstance()->WriteDependencies();
    // The module loader installed below reads from these bundles, so the routine waits here before
    // it runs any script.
    co_await GameUtils::LoadABBytes();

    try {
        engine::script::LuaEnv& env = *_luaEnv;
        GameUtils::InstallScriptModuleLoader(env);
        env.AddBuiltinModule("rapidjson", &luaopen_rapidjson);
        env.AddBuiltinModule("lpeg", &engine::script::OpenLpeg);
        env.AddBuiltinModule("protobuf.c", &luaopen_protobuf_c);

        // The entry script's globals land in its own environment; names it does not hold come from the
        // global table.
        _scriptEnv = env.NewTable();
        {
            engine::script::LuaRef meta = env.NewTable();
            meta.Set("__index", env.Globals());
            env.SetMetatable(_scriptEnv, meta);
        }
        _scriptEnv.Set("self", SharedAs<TotalManager>());

        env.DoString("require 'Launch'", "Launch", _scriptEnv);

        // Looked up after the entry script has run, so that script can define it, and in the
        // global table: a SoundPlay held only by the script environment is not found.
        if (auto soundPlay = env.GetFunction<void(int)>(env.Globals(), "SoundPlay")) {
            // std::function needs a copyable target; sharing the handle makes the lambda copyable
            // whatever LuaFunction itself allows.
            auto f = std::make_shared<engine::script::LuaFunction<void(int)>>(std::move(soundPlay));
            _soundPlay = [f](int id) { (*f)(id); };
        } else {
            _soundPlay = nullptr;
        }

        // The comparison is exact, so "True" or "1" does not hold initialisation back.
        if (Sdk()->GetDic("IsShowRequirePorgress") == "true") {
            co_return;
        }
        OnLuaInitialization();
    } catch (const std::exception& e) {
        L::LogError(std::string("TotalManager.Start: ") + e.what());
    }
}

void TotalManager::OnLuaInitialization() {
    engine::script::LuaEnv& env = *_luaEnv;
    auto launchStart = env.GetFunction<void()>(_scriptEnv, "LaunchStart");
    // The functions are fetched before LaunchStart runs, so a LaunchUpdate that LaunchStart is the
    // first to define stays missing here.
    _luaUpdate = env.GetFunction<void()>(_scriptEnv, "LaunchUpdate");
    _luaLateUpdate = env.GetFunction<void()>(_scriptEnv, "LaunchLateUpdate");
    _luaCommand = env.GetField(_scriptEnv, "LaunchCommand", LUA_TFUNCTION);
    if (launchStart) {
        launchStart();
    }
    // Released only now, so that modules required during LaunchStart can still be read from the
    // bundles.
    GameUtils::UnLoadABBytes();
    // Still null when this is called before the start routine has set it; Update uses the pointer
    // without a check.
    if (_frameManager == nullptr) {
        _frameManager = &FrameManager::GetInstance();
    }
    _initialization = true;
}

void TotalManager::Update() {
    if (!_initialization) {
        return;
    }
    try {
        _frameManager->Update();
        Connection().Run();
        // Tested after the timers and the connection have run, so these keep working without the
        // function. The error is then logged every frame.
        if (!_luaUpdate) {
            throw std::runtime_error("the script environment has no function \"LaunchUpdate\"");
        }
        _luaUpdate();
        if (!_firstUpdateLogged) {
            // How long start-up takes is measured up to this line (informational: the log flag shows it).
            _firstUpdateLogged = true;
            L::Log("TotalManager.Update: the scripts' first LaunchUpdate has run in frame " +
                   std::to_string(engine::Time::FrameCount()));
        }
    } catch (const std::exception& e) {
        L::LogError(std::string("TotalManager.Update: ") + e.what());
    }
}

void TotalManager::LateUpdate() {
    if (!_initialization) {
        return;
    }
    try {
        if (!_luaLateUpdate) {
            throw std::runtime_error("the script environment has no function \"LaunchLateUpdate\"");
        }
        _luaLateUpdate();
        // Reached only when LaunchLateUpdate returns normally; a frame in which it throws has no
        // tick.
        _luaEnv->Tick();
    } catch (const std::exception& e) {
        L::LogError(std::string("TotalManager.LateUpdate: ") + e.what());
    }
}

void TotalManager::OnApplicationPause(bool paused) {
    if (_luaCommand) {
        // A failing pause handler of the scripts must not keep the notifications from being armed or
        // cancelled.
        try {
            _luaCommand.Call("ApplicationPause", paused);
        } catch (const std::exception& e) {
            L::LogError(std::string("TotalManager.OnApplicationPause: ") + e.what());
        }
    }
    // Runs after the scripts' handler, so notifications registered in that handler are already in
    // the list when it is armed.
    if (paused) {
        OnNotificationMessage();
    } else {
        OnCleanNotification();
    }
}

void TotalManager::OnApplicationQuit() {
    OnNotificationMessage();
}

ClientSocket& TotalManager::Connection() {
    if (auto socket = _clientSocket.lock()) {
        // The locked pointer ends with this return, so the reference relies on the singleton's
        // other owners. Use it at once, as Update does, and do not store it.
        return *socket;
    }
    ClientSocket& socket = ClientSocket::GetInstance();
    _clientSocket = socket.weak_from_this();
    return socket;
}

void TotalManager::OnDestroy() {
    // Locks the weak pointer instead of calling Connection, which would fetch the singleton again
    // during teardown.
    if (auto socket = _clientSocket.lock()) {
        socket->OnDestroy();
    }
    // Only the registered host clears the shared pointer and the button slot; destroying another
    // instance leaves both alone.
    if (_instance.get() == this) {
        _instance.reset();
        Brindle::UI::ButtonSound::SetPlayer(nullptr);
    }
    _initialization = false;
    // This closure holds a Lua handle, so it must go before the state closes.
    _soundPlay = nullptr;
    CloseLuaState();
}

void TotalManager::CloseLuaState() {
    _luaUpdate = {};
    _luaLateUpdate = {};
    _luaCommand.Reset();
    _scriptEnv.Reset();
    // Already closed or handed over, so a repeated call does nothing more.
    if (!_luaEnv) {
        return;
    }
    // Destroyed from inside a script call (DestroyImmediate from Lua): the state closes at the start of
    // the next frame, once that call has returned.
    if (_luaEnv->IsRunning()) {
        if (engine::Player* player = engine::Player::Current()) {
            std::shared_ptr<engine::script::LuaEnv> later(std::move(_luaEnv));
            // The task body is empty on purpose: its capture is the last owner, and the state
            // closes when the task is discarded. `_luaEnv` is null from the move on. Without a
            // current player the state closes at once below.
            player->PostToMainThread([later] {});
            return;
        }
    }
    _luaEnv.reset();
}

void TotalManager::AddNotificationMessage(int id, int week, const std::string& time, const std::string& title,
                                          const std::string& content) {
    for (const NotificationStruct& n : _notificationList) {
        if (n.ID == id) {
            return;
        }
    }
    // Stored before arming, so a record with a malformed time stays in the list and is logged at
    // each later OnNotificationMessage.
    _notificationList.push_back(NotificationStruct{id, week, time, title, content});
    Arm(_notificationList.back());
}

void TotalManager::OnCleanNotification() {
    Sdk()->CleanNotification();
}

void TotalManager::OnNotificationMessage() {
    OnCleanNotification();
    for (const NotificationStruct& n : _notificationList) {
        // Caught per record, so one malformed time does not stop the records after it from being
        // armed.
        try {
            Arm(n);
        } catch (const std::invalid_argument& e) {
            L::LogError("TotalManager.OnNotificationMessage: notification " + std::to_string(n.ID) + ": " +
                        e.what());
        }
    }
}

engine::WallClock::TimePoint TotalManager::NotificationDate(const NotificationStruct& record,
                                                            engine::WallClock::TimePoint now) {
    const auto [hour, minute] = ParseTime(record.Time);
    std::tm day = ToLocal(now);
    day.tm_hour = hour;
    day.tm_min = minute;
    day.tm_sec = 0;
    engine::WallClock::TimePoint moment = FromLocal(day);
    // Seconds are zero, so at 08:30:20 a record for 8:30 already counts as past and moves to
    // tomorrow.
    if (moment < now) {
        day = ToLocal(moment);
        // Adds a calendar day, not 24 hours, so the clock time holds across a summer-time change.
        // mktime turns 32 January into 1 February.
        day.tm_mday += 1;
        day.tm_hour = hour;
        day.tm_min = minute;
        moment = FromLocal(day);
    }
    if (record.Week != -1) {
        day = ToLocal(moment);
        // Days forward to the weekday, kept in 0 to 6 because % can be negative in C++. On
        // Wednesday at 20:00, a record for Monday (1) at 8:30 first moves to Thursday (4): (1 - 4)
        // % 7 is -3, plus 7 is 4, and Thursday plus 4 days is Monday.
        day.tm_mday += ((record.Week - day.tm_wday) % 7 + 7) % 7;
        day.tm_hour = hour;
        day.tm_min = minute;
        moment = FromLocal(day);
    }
    return moment;
}

void TotalManager::Arm(const NotificationStruct& record) {
    // A malformed time throws here, before the SDK is called. Week -1 is passed on below as the
    // daily flag, with this moment as the first date.
    const engine::WallClock::TimePoint moment = NotificationDate(record, engine::WallClock::Now());
    Sdk()->NotificationMessage(record.ID, record.Title, record.Content, moment, record.Week == -1);
}

void TotalManager::PlaySound(int id) {
    // Static, so the button slot can hold it without owning a host; both checks cover clicks
    // before start-up has finished or after the host is gone.
    if (!engine::IsNull(_instance) && _instance->_soundPlay) {
        _instance->_soundPlay(id);
    }
}
