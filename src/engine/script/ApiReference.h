// The script API reference, written from a state's BindingCatalog: one Markdown page per layer that
// registered something (README.md lists them), Lua language-server annotation stubs of every class, static
// class and enumeration (stubs/kestrel.lua), and a luacheck configuration naming the registered globals.
// The same catalog gives byte-identical files.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "engine/script/BindingCatalog.h"

namespace engine::script {

// The pages and the stubs, by path relative to the reference's folder ("engine-render.md",
// "stubs/kestrel.lua", "README.md").
std::map<std::string, std::string> WriteApiReference(const BindingCatalog& catalog);

// The luacheck configuration: the registered globals as read-only globals, with the static properties
// that scripts may assign marked writable; `more` (Lua, luacheck's settings) follows them, for what the
// program that runs the scripts adds of its own.
std::string WriteLuacheckConfig(const BindingCatalog& catalog, std::string_view more = {});

// The Lua language-server name of a type ("integer", "Vector3", "string[]", "fun(v: number)", "Camera?").
std::string LuaTypeName(const BindingCatalog& catalog, const ApiType& type);

}  // namespace engine::script
