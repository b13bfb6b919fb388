// The module loader of the script host: `require(path)` in a Lua state finds the module through
// GameUtils::ReadAllBytesByBundle (the open script and configuration bundles, or the loose files of a
// development build) after the built-in modules and before the searchers of files. Each module's chunk is
// named after its file in the script source ("Assets/Script/Lua/Net/Proto.bytes"), so messages and tracebacks
// point at the script's own file and line. While no source is open the loader has nothing and `require` goes
// on to the other searchers; a file missing from an open source fails the `require` with "NotFind: " + the
// file.
#pragma once

namespace engine::script {
class LuaEnv;
}

namespace GameUtils {

void InstallScriptModuleLoader(engine::script::LuaEnv& env);

}  // namespace GameUtils
