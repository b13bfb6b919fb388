// The built-in C modules of the script layer: LPeg, linked statically from Debian's build of it.
#include "engine/script/BuiltinModules.h"

extern "C" {
#include <lua-lpeg.h>
}

namespace engine::script {

int OpenLpeg(lua_State* L) {
    return luaopen_lpeg(L);
}

}  // namespace engine::script
