// What the built-in C modules give every Lua state: "rapidjson" and "protobuf.c" for require.
#include "engine/script/LuaEnv.h"
#include "engine/script/modules/BuiltinModules.h"

namespace engine::script::bindings {

void engine_script_modules(LuaEnv& env) {
    env.AddBuiltinModule("rapidjson", &luaopen_rapidjson);
    env.AddBuiltinModule("protobuf.c", &luaopen_protobuf_c);
}

}  // namespace engine::script::bindings
