// The openers of the built-in C modules that come with the script layer itself. A Lua state gets them
// with LuaEnv::AddBuiltinModule; the full list of every state's registrations is in BindingList.h.
#pragma once

#include <lua.hpp>

namespace engine::script {

// Opens LPeg, the pattern-matching library scripts load with require "lpeg".
int OpenLpeg(lua_State* L);

}  // namespace engine::script
