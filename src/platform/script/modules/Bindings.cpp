// What the built-in C modules give every Lua state: "rapidjson" and "protobuf.c" for require.
#include "platform/script/LuaEnv.h"
#include "platform/script/modules/BuiltinModules.h"

namespace engine::script::bindings {

void platform_script_modules(LuaEnv& env) {
    env.AddBuiltinModule("rapidjson", &luaopen_rapidjson);
    env.AddBuiltinModule("protobuf.c", &luaopen_protobuf_c);
}

}  // namespace engine::script::bindings
