// What scripts see of the script host `TotalManager` and of the scene-start component `SceneBehaviour`.
// The script API reference is generated from these registrations.
#include <string>

#include "engine/script/Binder.h"
#include "launch/host/HostComponentTypes.h"
#include "launch/host/SceneBehaviour.h"
#include "launch/host/TotalManager.h"

namespace engine::script::bindings {

// Makes the script host and the scene-start component usable from Lua. It first enters both
// component types in the engine's type registry, then opens a page of the script reference and
// binds each class to the given Lua state under a quoted name, with help text beside each member.
// Those quoted names are what scripts use, so renaming a C++ member leaves scripts working while
// changing a string does not. The bindings hold no state; calls go straight to the static and
// member functions of the host.
void launch_host(LuaEnv& env) {
    ::RegisterHostComponentTypes();
    Page(env, "The script host",
         "What scripts see of the script host: `TotalManager`, and `SceneBehaviour`, which game scenes "
         "carry.");
    // Static members are bound with Function, since they need no host object, and instance members
    // with Method. OnCleanNotification, OnNotificationMessage and NotificationList are not bound,
    // so through this class scripts can add notifications but not list or cancel them. The two
    // getters for Lua handles spell out their reference return type: without it the lambda would
    // deduce a plain LuaRef and return a copy of the handle instead of the host's own.
    Class<TotalManager, engine::Behaviour>(
        env, "TotalManager",
        R"md(The script host. It owns the Lua state, runs `require 'Launch'` in its script environment (a table
that falls back to the globals and holds the host as `self`) and calls the entry script's functions:

| Name | Looked up in | Required | Called |
|---|---|---|---|
| `LaunchStart()` | script environment | no | once, by `OnLuaInitialization` |
| `LaunchUpdate()` | script environment | yes | every frame, after the frame timers and the connection's hand-over |
| `LaunchLateUpdate()` | script environment | yes | every frame after all frame updates, before the Lua state's maintenance tick |
| `LaunchCommand(name, ...)` | script environment | no | `("ApplicationPause", paused)` on pause and resume |
| `SoundPlay(id)` | global table | no | by `TotalManager.PlaySound(id)` (the buttons' click sound) |
| `SceneStart()` | script environment | when scenes carry `SceneBehaviour` | before such a scene's first frame |

An error in one of the per-frame functions is logged with the script's file and line
("TotalManager.Update: Assets/Script/Lua/Launch.bytes:12: ...") and the loop goes on the next frame.
Local notifications are armed with the platform when the game goes to the background or quits and
cancelled when it comes back.)md")
        .Function("GetInstance", &TotalManager::GetInstance,
                  "The host, created on first use on the surviving scene object \"TotalManager\".")
        .Method(
            "OnLuaInitialization", &TotalManager::OnLuaInitialization,
            "Fetches the entry functions, calls `LaunchStart`, releases the script bundles and starts the "
            "frame loop; the host calls it itself unless the SDK dictionary's \"IsShowRequirePorgress\" "
            "is \"true\".")
        .Method("AddNotificationMessage", &TotalManager::AddNotificationMessage,
                "(id, week, time, title, content) Registers a local notification and arms it: `week` -1 "
                "daily, 0 to 6 once on that weekday (0 Sunday); `time` \"hour:minute\" (an error otherwise, "
                "after the record is kept). An id already registered keeps its first record.")
        .Function(
            "PlaySound", &TotalManager::PlaySound,
            "(id) Calls the scripts' global \"SoundPlay\" with the id when the host exists and the "
            "function was found; otherwise nothing happens (the client's buttons call it on each click)")
        .Property(
            "ScriptEnv", [](const TotalManager& t) -> const LuaRef& { return t.ScriptEnv(); },
            "The entry script's environment table.")
        .Property(
            "LuaCommand", [](const TotalManager& t) -> const LuaRef& { return t.LuaCommand(); },
            "The scripts' `LaunchCommand` (nil before initialisation).")
        .Property("Initialization", &TotalManager::Initialization, "True once the frame loop runs.");

    // Bound with its base class but no members of its own. Start is therefore not offered to
    // scripts here, which matters because it ends by destroying the component.
    Class<SceneBehaviour, engine::Behaviour>(
        env, "SceneBehaviour",
        "A component of game scenes, without members: before its scene's first frame it calls `SceneStart()` "
        "of "
        "the script environment (creating the host when there is none) and removes itself.");
}

}  // namespace engine::script::bindings
