// What scripts see of the bundle subsystem: the hashed-name rule `ABDLManager.GetStringByMd5`
// (every bundle and update file is stored under it) and the script-bundle cipher `GameUtils.ABDecryption`,
// which joins the other subsystems' functions in the one `GameUtils` table. The script API reference is
// generated from these registrations.
#include "bundles/ABDLManager.h"
#include "bundles/GameUtilsBundles.h"
#include "engine/script/Binder.h"

namespace engine::script::bindings {

void bundles(LuaEnv& env) {
    Page(env, "Bundles: hashed names and the script-bundle cipher",
         R"md(What scripts see of the bundle subsystem (`src/bundles/Bindings.cpp`). The bundle manager's
instance members join `ABDLManager` with the bundle loader. Byte arrays are Lua strings.

| Member | Result |
|---|---|
| `ABDLManager.GetStringByMd5(name)` | the stored file name of a logical bundle or update file name: the MD5 of the lower-cased name's UTF-8 bytes as 32 lower-case hexadecimal digits. The name keeps its directory and extension (`"script/lua.bytes"`); the stored file has neither. A repackaged release's packaged copy is stored under `GetStringByMd5(AssetDataPath.KeyMaJia .. name)` |
| `GameUtils.ABDecryption(bytes, isMaJia)` | a new byte string: the stored script or configuration bundle deciphered. With `isMaJia` the repackaging prefix (as many bytes as `AssetDataPath.KeyMaJia` has characters) is skipped first; the cipher key starts at the first byte after it. An input no longer than the prefix gives "". Enciphering is the same call with `false` |

`GameUtils` is one table: the functions of net-web.md (hashes, encodings, tokens) are in it as well.

```lua
-- A packaged copy; `isMaJia` says whether this release repackaged it (it then carries the prefix).
local name = ABDLManager.GetStringByMd5(AssetDataPath.KeyMaJia .. "script/lua.bytes")
local web = PostWebRequest()
web:Get(AssetDataPath.StreamingAssetsPath .. name, 1, function(w)
    if w.error == "" then
        local scripts = AssetBundle.LoadFromMemory(GameUtils.ABDecryption(w.data, isMaJia))
    end
end)
```

(A copy that the hot update stored in the persistent data directory has no prefix and the plain hashed
name: decipher it with `false`.))md");
    Class<ABDLManager>(env, "ABDLManager")
        .Function("GetStringByMd5", &ABDLManager::GetStringByMd5,
                  "The bundle manager; its instance members join it with the bundle loader.");

    Namespace(env, "GameUtils",
              R"md(`AuthCode` tokens are what the game's web services issue and read: four characters of
md5("0.00000000 " + now), then the URL-safe Base64 (no "=", "-" and "_" for "+" and "/") of the UTF-8 form
of an RC4 cipher over expiry + checksum + the RFC 3986-escaped text. tests/net/authcode_reference.py is a
second implementation of the steps.)md")
        .Function("ABDecryption", &GameUtils::ABDecryption,
                  "GameUtils.ABDecryption(bytes, isMaJia): a new byte string, deciphered after skipping the "
                  "repackaging prefix when `isMaJia`; enciphering is the same call with false.");
}

}  // namespace engine::script::bindings
