// The build report and the version difference.
#include "BuildReport.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <map>

namespace bundler {

// Turns a finished build into a JSON report and measures it against an older version file.
// ReportJson works from the Result alone, while DiffVersions pairs the new files with the old
// entries by stored name and then by digest, and DiffText prints the VersionDiff it returns. The
// Result is left untouched: the report sorts pointers to its files and the difference sorts its
// own entries, so both come out in name order whatever the order of result.files.
std::string ReportJson(const Result& result) {
    std::vector<const BuiltFile*> files;
    for (const auto& f : result.files) {
        files.push_back(&f);
    }
    std::sort(files.begin(), files.end(), [](auto* a, auto* b) { return a->logicalName < b->logicalName; });
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    auto names = [&](const std::map<std::string, std::vector<std::string>>& table, const std::string& name) {
        w.StartArray();
        // A name that is missing from the table gives an empty array, not an error. The manifest
        // bundle is such a case: it is in result.files, but BuildManifest enters no dependencies
        // for it.
        if (auto it = table.find(name); it != table.end()) {
            for (const auto& d : it->second) {
                w.String(d.c_str(), static_cast<rapidjson::SizeType>(d.size()));
            }
        }
        w.EndArray();
    };
    w.StartObject();
    w.Key("version");
    w.Int(result.storeVersion.ResVersion);
    w.Key("bundles");
    w.StartArray();
    for (const BuiltFile* f : files) {
        w.StartObject();
        w.Key("name");
        w.String(f->logicalName.c_str(), static_cast<rapidjson::SizeType>(f->logicalName.size()));
        w.Key("storedName");
        w.String(f->storedName.c_str(), static_cast<rapidjson::SizeType>(f->storedName.size()));
        w.Key("size");
        w.Uint64(f->bytes.size());
        w.Key("md5");
        w.String(f->md5.c_str(), static_cast<rapidjson::SizeType>(f->md5.size()));
        w.Key("local");
        w.Bool(f->local);
        w.Key("dependencies");
        names(result.directDependencies, f->logicalName);
        w.Key("allDependencies");
        names(result.allDependencies, f->logicalName);
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

VersionDiff DiffVersions(const Result& result, const HotFixVersion& old) {
    VersionDiff diff;
    diff.oldVersion = old.ResVersion;
    diff.newVersion = result.storeVersion.ResVersion;
    for (const auto& f : result.files) {
        // The entry is made before it is known whether it is needed; an unchanged file drops it at
        // the continue and adds nothing to the download.
        VersionChange c{f.logicalName, f.storedName, f.md5, static_cast<int64_t>(f.bytes.size())};
        const HotFixEntry* before = old.ResFileByName.Find(f.storedName);
        if (before == nullptr) {
            diff.added.push_back(std::move(c));
        } else if (before->MD5 != f.md5) {
            diff.changed.push_back(std::move(c));
        } else {
            continue;
        }
        // The size comes from f because c has been moved into one of the lists by now. With one
        // added file of 100 bytes and one changed file of 50, the total is 150; the old size of
        // the changed file plays no part.
        diff.downloadBytes += static_cast<int64_t>(f.bytes.size());
    }
    for (const auto& e : old.ResFileByName) {
        if (!result.storeVersion.ResFileByName.Contains(e.Name)) {
            diff.dropped.push_back(VersionChange{"", std::string(e.Name), std::string(e.MD5), e.Size});
        }
    }
    auto byName = [](const VersionChange& a, const VersionChange& b) {
        // Dropped entries have an empty logical name, so for them the stored name decides the
        // order.
        return a.logicalName != b.logicalName ? a.logicalName < b.logicalName : a.storedName < b.storedName;
    };
    std::sort(diff.added.begin(), diff.added.end(), byName);
    std::sort(diff.changed.begin(), diff.changed.end(), byName);
    std::sort(diff.dropped.begin(), diff.dropped.end(), byName);
    return diff;
}

std::string DiffText(const VersionDiff& diff) {
    std::string out;
    auto line = [&](char mark, const VersionChange& c) {
        out += mark;
        out += ' ';
        out += c.logicalName.empty() ? c.storedName : c.logicalName + " (" + c.storedName + ")";
        out += ", " + std::to_string(c.size) + " bytes, " + c.md5 + "\n";
    };
    for (const auto& c : diff.added) {
        line('+', c);
    }
    for (const auto& c : diff.changed) {
        line('~', c);
    }
    for (const auto& c : diff.dropped) {
        line('-', c);
    }
    out += "version " + std::to_string(diff.oldVersion) + " to " + std::to_string(diff.newVersion) + ": " +
           std::to_string(diff.added.size()) + " added, " + std::to_string(diff.changed.size()) +
           " changed, " + std::to_string(diff.dropped.size()) + " dropped; a player downloads " +
           std::to_string(diff.downloadBytes) + " bytes\n";
    return out;
}

}  // namespace bundler
