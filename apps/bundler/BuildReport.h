// What a build made, for people and tools: a JSON report of every file it built (each logical bundle
// with its stored name, size, digest and dependencies), and what a new version adds, changes and drops
// against an older version file, which is what a player of the older version downloads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Bundler.h"
#include "hotfix/HotFixVersion.h"

namespace bundler {

// {"version": N, "bundles": [{"name", "storedName", "size", "md5", "local", "dependencies",
// "allDependencies"}, ...]} in logical-name order.
std::string ReportJson(const Result& result);

struct VersionChange {
    std::string logicalName;  // empty for a dropped file (an older version file holds stored names only)
    std::string storedName;
    std::string md5;
    int64_t size = 0;
};

struct VersionDiff {
    int oldVersion = 0;
    int newVersion = 0;
    std::vector<VersionChange> added;    // in the new version only
    std::vector<VersionChange> changed;  // in both, with another digest (the new file's values)
    std::vector<VersionChange> dropped;  // in the old version only (the old file's values)
    // Bytes a player of the old version downloads: the added and the changed files.
    int64_t downloadBytes = 0;
};

// The new store version of `result` against the version file `old`.
VersionDiff DiffVersions(const Result& result, const HotFixVersion& old);
// One line per file ("+ name", "~ name", "- stored name", with size and digest) and a summary line.
std::string DiffText(const VersionDiff& diff);

}  // namespace bundler
