// What the script layer itself gives every Lua state: the built-in module "lpeg", and script behaviours
// (components whose per-frame callbacks are script functions).
#include "engine/script/Binder.h"
#include "engine/script/BuiltinModules.h"
#include "engine/script/LuaEnv.h"
#include "engine/script/ScriptBehaviour.h"

namespace engine::script::bindings {

void engine_script(LuaEnv& env) {
    env.AddBuiltinModule("lpeg", &OpenLpeg);
    using F = ScriptBehaviour::Function;
    Class<ScriptBehaviour, Behaviour>(env, "ScriptBehaviour")
        // update(dt): called in every frame's Update pass with the frame's delta time; nil for none.
        .Property(
            "update", [](const ScriptBehaviour& b) -> const F& { return b.UpdateFunction(); },
            [](ScriptBehaviour& b, F f) { b.SetUpdateFunction(std::move(f)); })
        // lateUpdate(dt): the same in the LateUpdate pass, after every Update.
        .Property(
            "lateUpdate", [](const ScriptBehaviour& b) -> const F& { return b.LateUpdateFunction(); },
            [](ScriptBehaviour& b, F f) { b.SetLateUpdateFunction(std::move(f)); });
}

}  // namespace engine::script::bindings
