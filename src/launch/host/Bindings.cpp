// What scripts see of the script host `TotalManager`.
#include "engine/script/Binder.h"
#include "launch/host/TotalManager.h"

namespace engine::script::bindings {

void launch_host(LuaEnv& env) {
    Page(env, "The script host", "What scripts see of the script host: `TotalManager`.");
    // The buttons' click sound goes through PlaySound.
    Class<TotalManager, engine::Behaviour>(env, "TotalManager", "The script host.")
        .Function("GetInstance", &TotalManager::GetInstance,
                  "The host, created on first use on the surviving scene object \"TotalManager\".")
        .Function(
            "PlaySound", &TotalManager::PlaySound,
            "(id) Calls the scripts' global \"SoundPlay\" with the id when the host exists and the function "
            "was found; otherwise nothing happens (the client's buttons call it on each click)");
}

}  // namespace engine::script::bindings
