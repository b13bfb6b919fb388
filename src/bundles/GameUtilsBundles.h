// GameUtils, the bundle part: the script and configuration bundles and the bundle cipher. (GameUtils is
// one script table over several subsystems; each subsystem reopens the namespace in its own header.)
//
// The game's Lua scripts and configuration tables arrive as two bundles, "script/lua.bytes" and
// "script/config.bytes". At start the script host opens them with LoadABBytes, reads every required file
// with ReadAllBytesByBundle and releases both with UnLoadABBytes once the entry script has started. A
// development build (AssetDataPath::IsScriptBundle false) serves the same reads from the loose files
// below "Assets/Script/" of the working directory instead.
//
// A stored script or configuration bundle is: the repackaging prefix (in a repackaged release's
// packaged copy, as many bytes as the repackaging key has characters), then the bundle enciphered by a
// repeating-key exclusive-or with the 33-character bundle key of the release settings.
//
// The state below is process state (the reset of process state clears it). Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Routine.h"

namespace engine {
class AssetBundle;
}

namespace GameUtils {

using Bytes = std::vector<std::uint8_t>;

// Deciphers a stored bundle: skips the repackaging prefix when `isMaJia`, then output byte i is input
// byte (skip + i) XOR key[i mod 33]. A new array is returned (empty when the input is not longer than
// the prefix); the input is not changed. Enciphering is the same call with `isMaJia` false.
Bytes ABDecryption(const Bytes& bt, bool isMaJia);

// The opened configuration and script bundles (null while not open).
inline std::shared_ptr<engine::AssetBundle> ConfigBundle;
inline std::shared_ptr<engine::AssetBundle> CodeBundle;
// Development build: the loose files, relative to the working directory with "/" separators.
inline std::optional<std::vector<std::string>> ConfigFileName;
inline std::optional<std::vector<std::string>> CodeFileName;
// A script source is open; while false every read answers with no data.
inline bool HaveBundle = false;

// Where the newest copy of a packaged file is, as a URL for the web loader: the persistent data
// directory's copy (stored there by the hot update, never with a prefix) when it exists, else the
// package's copy under the repackaging name; `isMaJia` tells whether that copy carries the prefix.
std::string GetWWWFullPathByMd5(const std::string& path, bool& isMaJia);

// Opens the script source, resuming once per frame; the caller waits until it has finished. Without
// script bundles it lists the loose files and ends at once. A bundle that cannot be fetched or opened
// stays closed (a failed configuration fetch is logged), so reads of its files fail with "NotFind: ".
engine::Routine LoadABBytes();

// The bytes of one script (module path "Launch", "Net/Proto") or configuration file ("Config/" + table
// name): none while no source is open; throws std::runtime_error("NotFind: " + file) when the open source
// does not have it.
std::optional<Bytes> ReadAllBytesByBundle(const std::string& path);

// The file of the open source that a module path names: the asset name ("Assets/Script/Lua/" + path +
// ".bytes", or "Assets/Script/" + path + ".bytes" for "Config/" paths), which is also the loose file's
// path in a development build.
std::string ScriptFileName(const std::string& path);

// Releases both bundles with everything loaded from them and forgets the file lists.
void UnLoadABBytes();

namespace detail {
// The length in characters (UTF-8 code points) of the repackaging key `AssetDataPath::KeyMaJia`: the
// prefix that ABDecryption skips.
std::size_t RepackagingKeyLength();
}  // namespace detail

}  // namespace GameUtils
