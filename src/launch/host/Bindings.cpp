// What scripts see of the script host `TotalManager` and of `SceneBehaviour`.
#include <string>

#include "engine/script/Binder.h"
#include "launch/host/SceneBehaviour.h"
#include "launch/host/TotalManager.h"

namespace engine::script::bindings {

void launch_host(LuaEnv& env) {
    Class<TotalManager, engine::Behaviour>(env, "TotalManager")
        // The host, created on first use.
        .Function("GetInstance", &TotalManager::GetInstance)
        // Fetches the entry functions, calls "LaunchStart", releases the script bundles and starts the
        // frame loop (the scripts call it themselves when the SDK's "IsShowRequirePorgress" is "true").
        .Method("OnLuaInitialization", &TotalManager::OnLuaInitialization)
        // Registers and arms a local notification (id, week -1 or 0-6, "hour:minute", title, content).
        .Method("AddNotificationMessage", &TotalManager::AddNotificationMessage)
        // Calls the scripts' "SoundPlay" with the sound id; the buttons' click sound.
        .Function("PlaySound", &TotalManager::PlaySound)
        // The environment table of the entry script.
        .Property("ScriptEnv", [](const TotalManager& t) -> const LuaRef& { return t.ScriptEnv(); })
        // The scripts' "LaunchCommand" (nil before initialisation).
        .Property("LuaCommand", [](const TotalManager& t) -> const LuaRef& { return t.LuaCommand(); })
        // True once the frame loop runs.
        .Property("Initialization", &TotalManager::Initialization);

    Class<SceneBehaviour, engine::Behaviour>(env, "SceneBehaviour");
}

}  // namespace engine::script::bindings
