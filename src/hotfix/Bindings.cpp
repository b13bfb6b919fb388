// What scripts see of the hot update: the manager, its repackaging rule and size texts, and the
// download-while-playing task through the manager.
#include "engine/script/Binder.h"
#include "hotfix/HotFixManager.h"

namespace engine::script::bindings {

void hotfix(LuaEnv& env) {
    Enum<HotFixEvent>(env, "HotFixEvent")
        .Value("Complete", HotFixEvent::Complete)
        .Value("Error", HotFixEvent::Error);
    Class<HotFixManager, engine::Behaviour>(env, "HotFixManager")
        // The manager on "HitFixManager", created on first use.
        .Function("GetInstance", &HotFixManager::GetInstance)
        // A size in bytes as the launcher shows it ("1.5KB").
        .Function("GetSizeString", &HotFixManager::GetSizeString)
        // Whether the packaged copy of a file is a repackaging file.
        .Method("IsMaJia", &HotFixManager::IsMaJia)
        // The download-while-playing task: the failure callback (1 storing failed, 2 a download failed).
        .Method("LuaPlayAndDownEvent", &HotFixManager::LuaPlayAndDownEvent)
        .Method("StartPlayAndDown", &HotFixManager::StartPlayAndDown)
        .Method("IsHotFixFile", &HotFixManager::IsHotFixFile)
        // The file is wanted now; the callback receives the outcome and the file's bytes.
        .Method("LoadHoxFixFile", &HotFixManager::LoadHoxFixFile)
        .Method("SequenceHoxFixFile", &HotFixManager::SequenceHoxFixFile)
        .Method("IsHoxFixComplete", &HotFixManager::IsHoxFixComplete);
}

}  // namespace engine::script::bindings
