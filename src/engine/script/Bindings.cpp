// What the script layer itself gives every Lua state: the built-in module "lpeg".
#include "engine/script/BuiltinModules.h"
#include "engine/script/LuaEnv.h"

namespace engine::script::bindings {

void engine_script(LuaEnv& env) {
    env.AddBuiltinModule("lpeg", &OpenLpeg);
}

}  // namespace engine::script::bindings
