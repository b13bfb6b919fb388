// What scripts see of the bundle subsystem so far: the hashed-name rule `ABDLManager.GetStringByMd5`
// (every bundle and update file is stored under it) and the script-bundle cipher `GameUtils.ABDecryption`,
// which joins the other subsystems' functions in the one `GameUtils` table. docs/script-api/bundles.md
// lists the members.
#include "bundles/ABDLManager.h"
#include "bundles/GameUtilsBundles.h"
#include "engine/script/Binder.h"

namespace engine::script::bindings {

void bundles(LuaEnv& env) {
    // The bundle manager; its instance members join it with the bundle loader.
    Class<ABDLManager>(env, "ABDLManager").Function("GetStringByMd5", &ABDLManager::GetStringByMd5);

    // GameUtils.ABDecryption(bytes, isMaJia): a new byte string, deciphered after skipping the repackaging
    // prefix when `isMaJia`; enciphering is the same call with false.
    Namespace(env, "GameUtils").Function("ABDecryption", &GameUtils::ABDecryption);
}

}  // namespace engine::script::bindings
