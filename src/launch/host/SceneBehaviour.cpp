// The scene-start notice to the scripts.
#include "launch/host/SceneBehaviour.h"

#include <stdexcept>

#include "engine/core/Object.h"
#include "launch/host/TotalManager.h"
#include "launch/texts/L.h"

// Tells the scripts once that a scene has started: it gets the host, looks up "SceneStart" in the
// script environment, calls it and removes the component. A missing function and a failing one
// both end in the log.
void SceneBehaviour::Start() {
    try {
        auto host = TotalManager::GetInstance();
        engine::script::LuaEnv* env = host->LuaState();
        auto sceneStart = env != nullptr ? env->GetFunction<void()>(host->ScriptEnv(), "SceneStart")
                                         : engine::script::LuaFunction<void()>{};
        if (!sceneStart) {
            throw std::runtime_error("the script environment has no function \"SceneStart\"");
        }
        sceneStart();
    } catch (const std::exception& e) {
        L::LogError(std::string("SceneBehaviour.Start: ") + e.what());
    }
    // Outside the try block, so the component also goes after a logged error.
    engine::Destroy(this);
}
