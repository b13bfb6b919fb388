// What scripts see of the script host `TotalManager`.
#include "engine/script/Binder.h"
#include "launch/host/TotalManager.h"

namespace engine::script::bindings {

void launch_host(LuaEnv& env) {
    // The buttons' click sound goes through PlaySound.
    Class<TotalManager, engine::Behaviour>(env, "TotalManager")
        .Function("GetInstance", &TotalManager::GetInstance)
        .Function("PlaySound", &TotalManager::PlaySound);
}

}  // namespace engine::script::bindings
