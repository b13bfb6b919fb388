// What scripts see of the script host `TotalManager`.
#include "engine/script/Binder.h"
#include "launch/host/TotalManager.h"

namespace engine::script::bindings {

void launch_host(LuaEnv& env) {
    // The buttons' click sound goes through PlaySound.
    Page(env, "The script host", "What scripts see of the script host: `TotalManager`.");
    Class<TotalManager, engine::Behaviour>(
        env, "TotalManager", R"md(The script host. As far as it is built yet, scripts reach:)md")
        .Function("GetInstance", &TotalManager::GetInstance,
                  "The host, created on first use on the surviving scene object \"TotalManager\".")
        .Function(
            "PlaySound", &TotalManager::PlaySound,
            "(id) Calls the scripts' global \"SoundPlay\" with the id when the host exists and the function "
            "was found; otherwise nothing happens (the client's buttons call it on each click)");
}

}  // namespace engine::script::bindings
