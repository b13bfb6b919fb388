// The bundle map: which source files go into which bundle, and where the scripts are
// (docs/formats/bundle-map.md).
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace bundler {

class BundlerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct BundleRule {
    // A named bundle with its patterns, or (with `each`) one bundle per file the pattern matches, named
    // after the file's path in lower case.
    std::string name;
    std::vector<std::string> assets;
    std::string each;
    // Needed before the game starts in download-while-playing releases (the version file's Local).
    bool local = false;
};

struct BundleMap {
    std::vector<BundleRule> rules;
    // Source folders of the script and configuration files ("" when the build has none).
    std::string luaDir;
    std::string configDir;
    bool scriptsLocal = true;

    // Reads the map's JSON; BundlerError with the reason when it is not a valid map.
    static BundleMap Parse(const std::string& json, const std::string& what);
};

// Whether `path` matches `pattern`: "/" separates parts; "*" and "?" match within one part; a part
// "**" matches any number of parts.
bool GlobMatch(const std::string& pattern, const std::string& path);

}  // namespace bundler
