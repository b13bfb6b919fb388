// The bundle build.
#include "Bundler.h"

#include <algorithm>
#include <climits>
#include <deque>
#include <filesystem>
#include <set>

#include "bundles/ABDLManager.h"
#include "bundles/GameUtilsBundles.h"
#include "engine/Engine.h"
#include "engine/assets/BundleFile.h"
#include "engine/assets/SourceImporter.h"
#include "engine/core/Digest.h"
#include "engine/core/Files.h"
#include "engine/render/Texture2D.h"
#include "hotfix/HotFixSignature.h"
#include "system/SystemTypes.h"

namespace bundler {
namespace {

// Builds the bundles of a source tree and writes them with their version files. Builder::Run reads
// the map, plans which bundle owns which file, indexes the shaders, then builds the asset bundles,
// the script bundles and last the manifest. Each finished bundle goes through Emit, which names
// and digests it and adds it to the shared Result; Finish derives the store and package versions
// from that list and Write puts them on disk. The steps share the owner, shader and dependency
// tables, so their order matters. Failures that the code checks for surface as BundlerError.
constexpr const char* kManifestBundle = "streamingassets";
constexpr const char* kManifestAsset = "AssetBundleManifest";
// This name and the next are in lower case because planned names are lowered before they are
// compared with the reserved ones: a map bundle called "Script/Lua.bytes" is refused as well.
constexpr const char* kLuaBundle = "script/lua.bytes";
constexpr const char* kConfigBundle = "script/config.bytes";

// Decides how Expand treats a map entry: without either character it is an exact path that must
// exist.
bool HasGlob(const std::string& p) {
    return p.find_first_of("*?") != std::string::npos;
}

// Every file below `root` (relative, "/" separators, hidden files and folders left out), sorted.
std::vector<std::string> ListFiles(const std::string& root) {
    std::vector<std::string> out;
    std::error_code ec;
    std::filesystem::path base(root);
    if (!std::filesystem::is_directory(base, ec)) {
        throw BundlerError("the source tree " + root + " is not a directory");
    }
    out = engine::files::ListFiles(root, ec);
    if (ec) {
        throw BundlerError("cannot list " + root + ": " + ec.message());
    }
    return out;
}

std::string ReadSource(const std::string& root, const std::string& rel) {
    const std::string path = engine::files::Join(root, rel);
    // Every file ends up in a bundle whose size the version file states as a 32-bit number; a source
    // larger than that is refused before it is read into memory.
    std::error_code ec;
    // When the size cannot be read the check is passed over, and the read below reports the file
    // instead.
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > static_cast<std::uintmax_t>(INT32_MAX)) {
        throw BundlerError(rel + " is larger than the version file can state (" + std::to_string(size) +
                           " bytes)");
    }
    auto bytes = engine::files::ReadAll(path);
    if (!bytes) {
        throw BundlerError("cannot read " + rel);
    }
    return *bytes;
}

GameUtils::Bytes ToBytes(const std::string& s) {
    return GameUtils::Bytes(s.begin(), s.end());
}
std::string FromBytes(const GameUtils::Bytes& b) {
    return std::string(b.begin(), b.end());
}

// One bundle as PlanBundles lays it out, before anything is imported. The scene flag is worked out
// from the assets there, and is true only when all of them are scenes.
struct PlannedBundle {
    std::string name;
    std::vector<std::string> assets;  // source paths, the main asset first
    bool local = false;
    bool scene = false;
};

// Good for a single run: the tables and the progress count grow as the steps go on, and Run moves
// the result out at the end. Options are held by reference and must outlive the Builder.
class Builder {
public:
    explicit Builder(const Options& o) : _o(o) {}

    Result Run() {
        // Prefabs and scenes may carry the client's own components (buttons, widgets, the launch
        // sequence) as well as the engine's.
        engine::RegisterEngineTypes();
        RegisterSystemComponentTypes();
        // Taken as unsigned so that bytes of 0x80 and above count as large values, not negative
        // ones. 0x20 to 0x7E pass, and an empty key passes too, meaning no repackaging.
        for (unsigned char c : _o.keyMaJia) {
            if (c < 0x20 || c >= 0x7F) {
                throw BundlerError("the repackaging key must be printable ASCII");
            }
        }
        if (_o.version < 0) {
            throw BundlerError("the resource version must not be negative");
        }
        auto mapText = engine::files::ReadAll(_o.mapFile);
        if (!mapText) {
            throw BundlerError("cannot read the bundle map " + _o.mapFile);
        }
        _map = BundleMap::Parse(*mapText, _o.mapFile);
        _files = ListFiles(_o.sourceDir);
        _fileSet.insert(_files.begin(), _files.end());
        PlanBundles();
        IndexShaders();
        // The number of Emit calls to come, since each reports one step of progress: the planned
        // bundles, the manifest and up to two script bundles. Ten planned bundles with a Lua
        // folder and no configuration folder make 12. A new kind of output has to be counted here
        // as well.
        _total = _plan.size() + 1 + (_map.luaDir.empty() ? 0 : 1) + (_map.configDir.empty() ? 0 : 1);
        for (const auto& b : _plan) {
            BuildBundle(b);
        }
        BuildScripts();
        BuildManifest();
        return Finish();
    }

private:
    // Records the one bundle that owns a source file. Claiming a file again for the same bundle
    // changes nothing; a second bundle is an error, because BuildBundle must find a single owner
    // for each reference.
    void Claim(const std::string& path, const std::string& bundle) {
        auto [it, added] = _owner.emplace(path, bundle);
        if (!added && it->second != bundle) {
            throw BundlerError(path + " is in two bundles: " + it->second + " and " + bundle);
        }
    }

    // Turns a map entry into source paths, in the sorted order of _files. An entry that yields
    // nothing is an error whether it is a path or a pattern, so a mistake in the map does not
    // quietly leave files out.
    std::vector<std::string> Expand(const std::string& pattern) const {
        std::vector<std::string> out;
        if (!HasGlob(pattern)) {
            if (_fileSet.count(pattern) == 0) {
                throw BundlerError("the bundle map names " + pattern + ", which is not in the source tree");
            }
            out.push_back(pattern);
            return out;
        }
        for (const auto& f : _files) {
            if (GlobMatch(pattern, f)) {
                out.push_back(f);
            }
        }
        if (out.empty()) {
            throw BundlerError("the pattern " + pattern + " of the bundle map matches no file");
        }
        return out;
    }

    void PlanBundles() {
        // Starting with the reserved names lets the one insert below catch both a clash with them
        // and a name used twice.
        std::set<std::string> names = {kManifestBundle, kLuaBundle, kConfigBundle};
        auto add = [&](PlannedBundle b) {
            if (!names.insert(b.name).second) {
                throw BundlerError("the bundle name " + b.name + " is used twice or reserved");
            }
            std::size_t scenes = 0;
            for (const auto& a : b.assets) {
                Claim(a, b.name);
                if (engine::SourceKindOf(a) == engine::AssetKind::Scene) {
                    ++scenes;
                }
            }
            // A bundle is written either as a scene bundle or as an asset bundle. Two scenes and
            // one prefab give 2 against 3 and are refused; three scenes pass, and so does a bundle
            // with no scene.
            if (scenes != 0 && scenes != b.assets.size()) {
                throw BundlerError("bundle " + b.name + " mixes scenes with other assets");
            }
            b.scene = scenes != 0;
            _plan.push_back(std::move(b));
        };
        // Script files are claimed before the rules are read, so a rule whose pattern also takes
        // in a script file fails in Claim. Overlapping Lua and configuration folders fail the same
        // way.
        if (!_map.luaDir.empty()) {
            for (const auto& f : ScriptFiles(_map.luaDir)) {
                Claim(f, kLuaBundle);
            }
        }
        if (!_map.configDir.empty()) {
            for (const auto& f : ScriptFiles(_map.configDir)) {
                Claim(f, kConfigBundle);
            }
        }
        for (const auto& rule : _map.rules) {
            if (!rule.each.empty()) {
                for (const auto& f : Expand(rule.each)) {
                    // Lowering can make two files meet: "UI/A.png" and "ui/a.png" would both
                    // become "ui/a.png", which add refuses.
                    add(PlannedBundle{engine::files::AsciiLower(f), {f}, rule.local, false});
                }
                continue;
            }
            PlannedBundle b{engine::files::AsciiLower(rule.name), {}, rule.local, false};
            std::set<std::string> seen;
            for (const auto& pattern : rule.assets) {
                for (const auto& f : Expand(pattern)) {
                    // A file that several patterns match is kept once, at its first place, so the
                    // first entry of the map still decides the main asset.
                    if (seen.insert(f).second) {
                        b.assets.push_back(f);
                    }
                }
            }
            add(std::move(b));
        }
        // Bundles are built in name order, so moving rules about in the map does not change the
        // order of the work.
        std::sort(_plan.begin(), _plan.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    }

    // Fills the table that findShader reads, so it has to run before the first BuildBundle. It
    // covers the shaders of the whole tree, in a bundle or not, and so two shaders of one name are
    // an error even if neither is bundled.
    void IndexShaders() {
        for (const auto& f : _files) {
            if (engine::SourceKindOf(f) != engine::AssetKind::Shader) {
                continue;
            }
            engine::AssetData d = Import(f, {});
            const std::string& name = d.As<engine::ShaderData>().name;
            auto [it, added] = _shaders.emplace(name, f);
            if (!added) {
                throw BundlerError("the shader name " + name + " is used by " + it->second + " and " + f);
            }
        }
    }

    engine::AssetData Import(const std::string& path, const engine::ImportContext& ctx) {
        // Errors thrown by the mapReference callback while the importer runs are of the caught
        // type too, so they reach the caller as BundlerError like the rest.
        try {
            return engine::ImportSource(path, ReadSource(_o.sourceDir, path), ctx);
        } catch (const engine::SourceImportError& e) {
            throw BundlerError(e.what());
        }
    }

    // Packs the listed assets and, through their references, the files they need that no bundle
    // owns. Say "ui" lists a prefab that refers to a picture outside the map and a font owned by
    // "common": the picture is queued and written into "ui" as an unlisted asset, while the font
    // stays where it is and "common" becomes a direct dependency. Another bundle that refers to
    // the picture gets its own copy.
    void BuildBundle(const PlannedBundle& b) {
        engine::BundleWriter writer(b.name, b.scene);
        // Creates the entry even when no dependency follows; BuildManifest lists the bundles it
        // finds in _direct.
        std::set<std::string>& direct = _direct[b.name];
        std::deque<std::pair<std::string, bool>> work;
        std::set<std::string> queued;
        for (const auto& a : b.assets) {
            work.emplace_back(a, true);
            // Each path enters the work list once, so files that refer to each other do not keep
            // the loop running.
            queued.insert(a);
        }
        while (!work.empty()) {
            // A copy, because the next line removes the element from the queue.
            auto [path, listed] = work.front();
            work.pop_front();
            engine::ImportContext ctx;
            ctx.mapReference = [&, from = path](const std::string& ref) -> engine::AssetRef {
                if (_fileSet.count(ref) == 0) {
                    throw engine::SourceImportError(from + " refers to " + ref +
                                                    ", which is not in the source tree");
                }
                if (engine::SourceKindOf(ref) == engine::AssetKind::Scene) {
                    throw engine::SourceImportError(from + " refers to the scene " + ref +
                                                    "; scenes are loaded by name");
                }
                auto owner = _owner.find(ref);
                if (owner != _owner.end() &&
                    (owner->second == kLuaBundle || owner->second == kConfigBundle)) {
                    throw engine::SourceImportError(from + " refers to the script file " + ref);
                }
                // An empty bundle name in the reference means the bundle being built. Only a file
                // without an owner is queued here, as the bundle's own listed assets are in the
                // work list from the start.
                if (owner == _owner.end() || owner->second == b.name) {
                    if (owner == _owner.end() && queued.insert(ref).second) {
                        work.emplace_back(ref, false);
                    }
                    return {"", "Assets/" + ref};
                }
                direct.insert(owner->second);
                return {owner->second, "Assets/" + ref};
            };
            ctx.findShader = [&](const std::string& shaderName) -> std::string {
                auto it = _shaders.find(shaderName);
                return it == _shaders.end() ? std::string() : it->second;
            };
            engine::AssetData data = Import(path, ctx);
            // The decoded picture is thrown away: this only makes a broken picture stop the build,
            // and the bundle receives the data as imported.
            if (data.kind == engine::AssetKind::Texture) {
                std::string error;
                if (!engine::Texture2D::Decode(data.As<engine::TextureData>().encoded, &error)) {
                    throw BundlerError(path + ": not a picture that decodes: " + error);
                }
            }
            writer.Add("Assets/" + path, data, listed);
        }
        Emit(b.name, writer.Finish(), b.local);
    }

    // The files below a folder, in sorted order. However many slashes the setting ends with, the
    // prefix ends with exactly one, so "lua" takes "lua/a.lua" but not "lua2/a.lua".
    std::vector<std::string> ScriptFiles(const std::string& dir) const {
        std::string prefix = dir;
        while (!prefix.empty() && prefix.back() == '/') {
            prefix.pop_back();
        }
        prefix += "/";
        std::vector<std::string> out;
        for (const auto& f : _files) {
            if (f.compare(0, prefix.size(), prefix) == 0) {
                out.push_back(f);
            }
        }
        return out;
    }

    // A script bundle: every file of `dir` as the text asset `assetPrefix` + path without extension +
    // ".bytes", enciphered.
    void BuildScriptBundle(const std::string& bundleName, const std::string& dir,
                           const std::string& assetPrefix) {
        engine::BundleWriter writer(bundleName);
        std::string base = dir;
        while (!base.empty() && base.back() == '/') {
            base.pop_back();
        }
        for (const auto& f : ScriptFiles(dir)) {
            // The extra 1 skips the slash after the folder. With the folder "src/lua/" and the
            // file "src/lua/ui/main.lua", base is "src/lua", module is "ui/main", and the Lua
            // asset is "Assets/Script/Lua/ui/main.bytes".
            std::string module = engine::files::WithoutExtension(f.substr(base.size() + 1));
            std::string asset = assetPrefix + module + ".bytes";
            // Dropping the extension can bring two files together, as with "main.lua" and
            // "main.txt" in one folder.
            if (writer.Has(asset)) {
                throw BundlerError(f + ": another script file also becomes " + asset);
            }
            writer.Add(asset, engine::AssetData{engine::AssetKind::Text,
                                                engine::TextData{ReadSource(_o.sourceDir, f)}});
        }
        // Enters the bundle with no dependencies, so that the manifest lists it.
        _direct[bundleName];
        // Emit is given the enciphered bytes, so the digest and size in the version files describe
        // what is stored, not the plain bundle.
        Emit(bundleName, FromBytes(GameUtils::ABDecryption(ToBytes(writer.Finish()), false)),
             _map.scriptsLocal);
    }

    void BuildScripts() {
        if (!_map.luaDir.empty()) {
            BuildScriptBundle(kLuaBundle, _map.luaDir, "Assets/Script/Lua/");
        }
        if (!_map.configDir.empty()) {
            BuildScriptBundle(kConfigBundle, _map.configDir, "Assets/Script/Config/");
        }
    }

    // Has to follow all the other bundles, since it reads the finished _direct table. The manifest
    // bundle itself has no entry there and is therefore not listed in its own contents.
    void BuildManifest() {
        engine::ManifestData m;
        for (const auto& [name, direct] : _direct) {
            // Everything a bundle needs: breadth first over the direct dependencies, itself excluded.
            std::set<std::string> all;
            std::deque<std::string> queue(direct.begin(), direct.end());
            while (!queue.empty()) {
                std::string d = queue.front();
                queue.pop_front();
                // Skipping names already seen ends the walk when bundles depend on each other:
                // with a needing b and b needing a, the full list of a is just b.
                if (d == name || !all.insert(d).second) {
                    continue;
                }
                // The names in these sets are planned bundles, which BuildBundle has entered by
                // now, so the lookup adds nothing to the map being walked.
                for (const auto& next : _direct[d]) {
                    queue.push_back(next);
                }
            }
            engine::ManifestEntry e{name, {direct.begin(), direct.end()}, {all.begin(), all.end()}};
            _result.directDependencies[name] = e.directDependencies;
            _result.allDependencies[name] = e.allDependencies;
            m.bundles.push_back(std::move(e));
        }
        engine::BundleWriter writer(kManifestBundle);
        writer.Add(kManifestAsset, engine::AssetData{engine::AssetKind::Manifest, std::move(m)});
        // Marked local, so the package holds the manifest in either package mode.
        Emit(kManifestBundle, writer.Finish(), true);
    }

    void Progress(const std::string& name) {
        ++_done;
        if (_o.progress) {
            _o.progress(_done, _total, name);
        }
    }

    // The single way into _result.files. The digest is taken before the bytes are moved into the
    // entry.
    void Emit(const std::string& logical, std::string bytes, bool local) {
        BuiltFile f;
        f.logicalName = logical;
        f.storedName = ABDLManager::GetStringByMd5(logical);
        f.md5 = Md5Hex(bytes);
        f.bytes = std::move(bytes);
        f.local = local;
        // Sources that each pass the check in ReadSource can still add up to too much in one
        // bundle. Finish relies on this limit when it narrows the size to int.
        if (f.bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
            throw BundlerError(logical + " is larger than the version file can state");
        }
        _result.files.push_back(std::move(f));
        Progress(logical);
    }

    Result Finish() {
        auto& files = _result.files;
        // Sorting by stored name puts equal names side by side, so comparing neighbours finds any
        // clash, and it also fixes the order in which the version files are filled.
        std::sort(files.begin(), files.end(),
                  [](const auto& a, const auto& b) { return a.storedName < b.storedName; });
        for (std::size_t i = 1; i < files.size(); ++i) {
            if (files[i].storedName == files[i - 1].storedName) {
                throw BundlerError(files[i].logicalName + " and " + files[i - 1].logicalName +
                                   " have the same hashed name");
            }
        }
        HotFixVersion base;
        bool haveBase = false;
        // The base version matters only to a repackaged build; without a key it is not even read.
        if (!_o.keyMaJia.empty() && !_o.maJiaBase.empty()) {
            auto text = engine::files::ReadAll(_o.maJiaBase);
            if (!text) {
                throw BundlerError("cannot read " + _o.maJiaBase);
            }
            try {
                base = HotFixVersion::Read(*text);
            } catch (const HotFixFormatError& e) {
                throw BundlerError(_o.maJiaBase + ": " + e.what());
            }
            haveBase = true;
        }
        bool repackaged = !_o.keyMaJia.empty();
        auto& store = _result.storeVersion;
        auto& package = _result.packageVersion;
        store.ResVersion = package.ResVersion = _o.version;
        store.IsResFull = true;
        package.IsResFull = true;
        for (const auto& f : files) {
            HotFixFile e;
            e.Name = f.storedName;
            e.MD5 = f.md5;
            e.Size = static_cast<int>(f.bytes.size());
            e.Local = f.local;
            if (repackaged) {
                const HotFixEntry* old = haveBase ? base.ResFileByName.Find(f.storedName) : nullptr;
                // Without a base every file is marked. With one, only a file that the base holds
                // under the same stored name and with the same digest is; a changed or new file is
                // not.
                e.IsMaJia = !haveBase || (old != nullptr && old->MD5 == f.md5);
            }
            store.ResFileByName.Add(e);
            // The store version lists every file, the package version just those that ship with
            // it. A single file left out is enough to make the package not full.
            if (_o.package == PackageMode::All || f.local) {
                package.ResFileByName.Add(e);
            } else {
                package.IsResFull = false;
            }
        }
        _result.versionFileName = ABDLManager::GetStringByMd5("Version");
        // The key goes into the hashed name of the package's version file but not into that of the
        // store's, so repackaged builds share the store name.
        _result.packageVersionFileName = ABDLManager::GetStringByMd5(_o.keyMaJia + "Version");
        Write();
        // A member is not moved out by a plain return, so without the move the bytes of all
        // bundles would be copied.
        return std::move(_result);
    }

    void Write() {
        auto write = [](const std::string& dir, const std::string& name, const std::string& bytes) {
            std::string path = engine::files::Join(dir, name);
            // An unchanged file is left alone, so a second run touches nothing.
            if (auto old = engine::files::ReadAll(path); old && *old == bytes) {
                return;
            }
            // Written beside and renamed, so that no reader of the folder meets half a file; not flushed
            // to the disk one by one (a build that dies is simply run again).
            try {
                engine::files::WriteAtomic(path, bytes, /*flush=*/false);
            } catch (const std::runtime_error& e) {
                throw BundlerError(e.what());
            }
        };
        if (!_o.storeDir.empty()) {
            if (!engine::files::EnsureDirectory(_o.storeDir)) {
                throw BundlerError("cannot create " + _o.storeDir);
            }
            // The bundles go first and the version file after them, so a version file that appears
            // in the folder names files that are already there. The digest in the file name lets
            // several versions of a bundle lie side by side.
            for (const auto& f : _result.files) {
                write(_o.storeDir, f.storedName + "_" + f.md5, f.bytes);
            }
            const std::string versionStoreName = _result.versionFileName + "_" + std::to_string(_o.version);
            // Kept in a variable so that the text that is signed is byte for byte the text that is
            // written.
            const std::string versionText = _result.storeVersion.Write();
            write(_o.storeDir, versionStoreName, versionText);
            if (!_o.signingKeyPem.empty()) {
                std::string signature;
                try {
                    signature = HotFixSignature::Sign(versionText, _o.signingKeyPem);
                } catch (const std::exception& e) {
                    throw BundlerError(e.what());
                }
                write(_o.storeDir, HotFixSignature::SignatureName(versionStoreName), signature);
            }
        }
        if (!_o.streamingDir.empty()) {
            if (!engine::files::EnsureDirectory(_o.streamingDir)) {
                throw BundlerError("cannot create " + _o.streamingDir);
            }
            // The prefix's content is not read by anyone; the key's own bytes keep it deterministic.
            const std::string& prefix = _o.keyMaJia;
            for (const auto& f : _result.files) {
                if (_result.packageVersion.ResFileByName.Contains(f.storedName)) {
                    // The name hashes the key together with the logical name, and the prefix goes
                    // in front of the bytes, but the package version still states the stored name,
                    // size and digest without either. With an empty key both fall away and the
                    // file is written as it is under its stored name.
                    write(_o.streamingDir, ABDLManager::GetStringByMd5(_o.keyMaJia + f.logicalName),
                          prefix + f.bytes);
                }
            }
            write(_o.streamingDir, _result.packageVersionFileName, _result.packageVersion.Write());
        }
    }

    const Options& _o;
    BundleMap _map;
    std::vector<std::string> _files;
    std::set<std::string> _fileSet;
    std::map<std::string, std::string> _owner;    // source path → bundle
    std::map<std::string, std::string> _shaders;  // shader name → source path
    std::vector<PlannedBundle> _plan;
    // Bundle to the bundles it refers to directly. Being ordered, it gives the manifest its
    // entries and their dependencies in name order.
    std::map<std::string, std::set<std::string>> _direct;
    std::size_t _done = 0;
    std::size_t _total = 0;
    Result _result;
};

}  // namespace

// Passes on a failure of the digest as BundlerError, the type the rest of the build throws.
std::string Md5Hex(const std::string& bytes) {
    try {
        return engine::digest::Md5Hex(bytes);
    } catch (const std::runtime_error& e) {
        throw BundlerError(e.what());
    }
}

// Each call gets a fresh Builder, which is done with the options before the call returns.
Result Build(const Options& options) {
    return Builder(options).Run();
}

}  // namespace bundler
