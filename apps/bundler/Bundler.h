// The bundle build: from a source tree and a bundle map to a resource store folder and the package's
// streaming-assets folder (docs/formats/bundle-map.md describes the inputs, docs/formats/bundle.md the
// bundle files).
//
// Every map bundle becomes a bundle file; a bundle's dependencies are the bundles that hold the assets
// its assets refer to (an asset that no bundle claims is carried inside each bundle that refers to it).
// The manifest bundle "streamingassets" lists every bundle with its dependencies; the script bundle
// "script/lua.bytes" and the configuration bundle "script/config.bytes" carry the script files as text
// assets and are enciphered with the bundle cipher. Every file is stored under the hashed form of its
// lower-cased logical name; the version file lists them all. The output depends only on the input: the
// same input gives byte-identical files.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "BundleMap.h"
#include "hotfix/HotFixVersion.h"

namespace bundler {

enum class PackageMode {
    All,    // every file goes into the package
    Local,  // only the files needed before the game starts (download-while-playing releases)
};

struct Options {
    std::string sourceDir;
    std::string mapFile;
    // Output folders; either may be empty to skip writing it.
    std::string storeDir;
    std::string streamingDir;
    int version = 0;
    // A repackaged release: the packaged files are stored under the hashed key + logical name and carry
    // a prefix of as many bytes as the key has characters. ASCII only.
    std::string keyMaJia;
    // With a repackaging key: the package's version file of the repackaged release this build updates.
    // Only files unchanged since that package are marked as repackaging files; without it every file is.
    std::string maJiaBase;
    PackageMode package = PackageMode::All;
    // The release's private signing key (Ed25519, PEM): the store's version file is signed with it and
    // its signature written beside it (store name + ".sig"). Empty: no signature.
    std::string signingKeyPem;
    // Called after each built file: files done, files in all, the logical name.
    std::function<void(std::size_t, std::size_t, const std::string&)> progress;
};

struct BuiltFile {
    std::string logicalName;  // "ui/login.prefab", "streamingassets", "script/lua.bytes"
    std::string storedName;   // ABDLManager::GetStringByMd5(logicalName)
    std::string md5;          // digest of `bytes`
    std::string bytes;        // the file as the store holds it (no repackaging prefix)
    bool local = false;
};

struct Result {
    std::vector<BuiltFile> files;  // in stored-name order
    // Logical bundle name → the bundles its assets refer to, and all it needs.
    std::map<std::string, std::vector<std::string>> directDependencies;
    std::map<std::string, std::vector<std::string>> allDependencies;
    HotFixVersion storeVersion;
    HotFixVersion packageVersion;
    std::string versionFileName;         // GetStringByMd5("Version")
    std::string packageVersionFileName;  // GetStringByMd5(keyMaJia + "Version")
};

// Builds and writes everything; BundlerError with the reason (naming the file) on any fault of the input.
Result Build(const Options& options);

// The lower-case hexadecimal MD5 digest of `bytes`.
std::string Md5Hex(const std::string& bytes);

}  // namespace bundler
