// What the script layer itself gives every Lua state: the built-in module "lpeg".
#include "platform/script/BuiltinModules.h"
#include "platform/script/LuaEnv.h"

namespace engine::script::bindings {

void platform_script(LuaEnv& env) {
    env.AddBuiltinModule("lpeg", &OpenLpeg);
}

}  // namespace engine::script::bindings
