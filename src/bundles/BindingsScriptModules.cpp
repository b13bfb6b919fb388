// The script host's module loader over the script source.
#include "bundles/BindingScriptModules.h"

#include "bundles/GameUtilsBundles.h"
#include "engine/script/LuaEnv.h"

namespace GameUtils {

// Replaces file lookup for script modules: each requested path is read through the bundles.
void InstallScriptModuleLoader(engine::script::LuaEnv& env) {
    env.SetModuleSearcher([](std::string_view path) -> std::optional<engine::script::LuaEnv::Module> {
        const std::string p(path);
        std::optional<Bytes> bytes = ReadAllBytesByBundle(p);
        // An unreadable path gives nullopt, not an empty module, so a missing script stays
        // distinct from an empty one.
        if (!bytes) {
            return std::nullopt;
        }
        return engine::script::LuaEnv::Module{std::string(bytes->begin(), bytes->end()), ScriptFileName(p)};
    });
}

}  // namespace GameUtils
