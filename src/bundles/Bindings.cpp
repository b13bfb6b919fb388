// What scripts see of the bundle subsystem: the bundle manager `ABDLManager` with its loaders
// (`DownLoader`, `DownLoaderState`), batches (`ABDownLoader`) and pinned sets (`ABTemporary`), the
// component `AssetsList`, and the script-bundle functions of `GameUtils` (one script table that other
// subsystems add to). The script API reference is generated from these registrations.
//
// `GameUtils.LoadABBytes` is a routine: it runs on the script host's component and answers an
// `AsyncOperation` that is done once the source is open (poll `isDone` once per frame).
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bundles/ABDLManager.h"
#include "bundles/ABDownLoader.h"
#include "bundles/ABTemporary.h"
#include "bundles/AssetsList.h"
#include "bundles/BundleRoutines.h"
#include "bundles/BundleTypes.h"
#include "bundles/DownLoader.h"
#include "bundles/GameUtilsBundles.h"
#include "engine/assets/AssetBundle.h"
#include "engine/core/AsyncOperation.h"
#include "engine/script/Binder.h"

namespace engine::script::bindings {
namespace {

using Strings = std::vector<std::string>;

// Registers the bundle classes and functions with a Lua state and adapts C++ signatures where
// scripts need something looser. The entry is bundles, which sets up the types and the reference
// page and then calls the three Register functions. Lambdas stand in where overloads must be told
// apart, where nil may be passed for a function, or where a call has to produce something to poll.
// The last case is LoadABBytes, whose routine is wrapped in Completing so that the returned
// operation is marked done when the routine ends, whether it succeeded or threw.
engine::Routine Completing(engine::Routine inner, std::shared_ptr<engine::AsyncOperation> done) {
    std::exception_ptr failure;
    try {
        // The routine is taken by value and so lives in this coroutine's frame; a reference could
        // dangle once the caller's expression ends.
        co_await std::move(inner);
    } catch (...) {
        failure = std::current_exception();
    }
    // Runs on failure too, as a script polling isDone would otherwise wait forever. Done therefore
    // means that the routine has ended, and a later read that answers nil shows that no source is
    // open.
    done->Complete();
    if (failure) {
        // Thrown after Complete, so the error still reaches whoever runs the routine while the
        // poller has already been released.
        std::rethrow_exception(failure);
    }
}

// Binds the loader without a factory: scripts get loaders from the manager, which keeps one for
// each lower-cased path, so the users of a bundle share its signs and state.
void RegisterLoader(LuaEnv& env) {
    Enum<DownLoaderState>(env, "DownLoaderState")
        .Value("Running", DownLoaderState::Running)
        .Value("Complete", DownLoaderState::Complete)
        .Value("None", DownLoaderState::None);

    // The three UnLoad entries share one name and differ by argument: one sign, a list of signs,
    // or none, which asks for the bundle itself to be released. Since a complete loader or a
    // synchronous load calls back before Load returns, a script has to prepare what its callback
    // reads beforehand. IsLoadAll has a getter only to throw, so a read fails loudly instead of
    // answering a value.
    Class<DownLoader>(
        env, "DownLoader",
        R"md(`DownLoaderState`: `Running` 0 (a load is under way), `Complete` 1 (loaded), `None` 2 (not loaded).

Path rules: a path ending in ".kestrel" is a scene bundle (nothing is loaded out of it; it completes without a
main asset and without an error line); "atlas/dynamic/…" and "newatlas/dynamic/…" load every asset and always
synchronously, also when `async` is asked; "atlasasync/…" loads every asset; a path beginning with "cs", and every
path when `AssetDataPath.IsAssetBundle` is false, is read from the built-in resources under the path without
everything from its first ".". A load that finds nothing logs "DownLoaderError:" + path and still calls every
function: check `MainAsset`.)md")
        .Method("AddSign", &DownLoader::AddSign, "(sign) Adds the sign unless it is present.")
        .Method(
            "Load",
            [](DownLoader& d, std::optional<DownLoader::DownLoaderComplete> complete, bool async,
               const std::string& sign) { d.Load(complete.value_or(nullptr), async, sign); },
            "Registers the sign and the function (which may be nil) and starts loading when nothing is "
            "loaded. A complete loader calls the function before `Load` returns; so does a synchronous load.")
        .Method(
            "UnLoad", [](DownLoader& d, const std::string& sign) { d.UnLoad(sign); },
            "(sign) Withdraws signs and their pending functions; releases the bundle when no sign is left.")
        .Method(
            "UnLoad", [](DownLoader& d, const Strings& sign) { d.UnLoad(sign); },
            "Withdraws signs and their pending functions; releases the bundle when no sign is left.")
        .Method(
            "UnLoad", [](DownLoader& d) { d.UnLoad(); },
            "Releases the bundle now, or when the running load completes (its functions are then not called, "
            "unless a `Load` comes first)")
        .Method("UnLoadUnnecessary", &DownLoader::UnLoadUnnecessary,
                "Keeps only the listed signs and those beginning with `prefix`")
        .Method("Dispose", &DownLoader::Dispose, "Withdraws every sign and releases the bundle.")
        .Method("ABDecryption", &DownLoader::ABDecryption,
                "(bytes) Strips the repackaging prefix from a repackaging file's bytes; other bytes come "
                "back unchanged.")
        .Method("AssetByName", &DownLoader::AssetByName,
                "(name) An asset of a load-all bundle by its name, or nil.")
        .Method("SequenceHoxFixFile", &DownLoader::SequenceHoxFixFile,
                "Asks the download task to fetch the file soon when it is still pending.")
        .Property("MainAsset", &DownLoader::MainAsset,
                  "The first asset, the path, the state, the open bundle.")
        .Property("Path", &DownLoader::Path, "The first asset, the path, the state, the open bundle.")
        .Property("State", &DownLoader::State, "The first asset, the path, the state, the open bundle.")
        .Property("AssetBundle", &DownLoader::AssetBundle,
                  "The first asset, the path, the state, the open bundle.")
        .Property("IsHotFixFile", &DownLoader::IsHotFixFile,
                  "The download-while-playing task still has the file pending.")
        .Property(
            "BundlePath", [](DownLoader& d) { return d.BundlePath(); },
            "The file read: the persistent data directory's copy when it exists, else the package's.")
        .Property(
            "IsLoadAll",
            [](const DownLoader&) -> bool { throw std::logic_error("DownLoader.IsLoadAll can only be set"); },
            [](DownLoader& d, bool v) { d.SetIsLoadAll(v); },
            "Loads every asset (set before the load; reading it is an error)");
}

// Binds the manager and the three classes around it. Constructing a batch or a pinned set calls
// ABDLManager::GetInstance, so either creates the manager when none exists yet, and both share the
// loaders that scripts get from it.
void RegisterManager(LuaEnv& env) {
    // No factory is registered, so scripts reach the manager through GetInstance. GetAsset can
    // answer nil while a load is running; a caller that cannot rule this out loads through a batch
    // first and asks from its completion callback.
    Class<ABDLManager>(
        env, "ABDLManager",
        R"md(`ABDLManager.GetInstance()` is the one manager. It keeps one `DownLoader` per lower-cased path and the dependency
table read from the manifest bundle "streamingassets".)md")
        .Function("GetInstance", &ABDLManager::GetInstance)
        .Function("GetStringByMd5", &ABDLManager::GetStringByMd5,
                  "(name) The stored file name: the MD5 of the lower-cased name's UTF-8 bytes as 32 "
                  "lower-case hexadecimal digits. A repackaged release's packaged copy is stored under "
                  "`GetStringByMd5(AssetDataPath.KeyMaJia .. name)`")
        .Method("DownLoader", &ABDLManager::DownLoader,
                "(path) The cached loader of the path (created on first request)")
        .Method("GetAsset", &ABDLManager::GetAsset,
                "(path, sign) The bundle's main asset; a bundle that is not loaded is loaded at once with "
                "its dependencies under `sign` (the path when `sign` is \"\"); a loaded bundle gets the sign "
                "on its own loader only. nil while a load is still running (a bundle pending download)")
        .Method("GetAssetByName", &ABDLManager::GetAssetByName,
                "(path, name, sign) The same, then the asset `name` of a load-all bundle.")
        .Method("GetDownLoader", &ABDLManager::GetDownLoader, "(path, sign) The same, answering the loader.")
        .Method("IsHotFixFile", &ABDLManager::IsHotFixFile,
                "(path) The bundle or one of its dependencies is still pending download.")
        .Method("OnSequenceHoxFixFile", &ABDLManager::OnSequenceHoxFixFile,
                "Asks the download task to fetch soon every pending bundle of these bundles and their "
                "dependencies.")
        .Method(
            "UnLoadAsset",
            [](ABDLManager& m, const std::string& path, const std::string& sign) {
                // Both UnLoadAsset forms are lambdas because the address of an overloaded member
                // is ambiguous without a cast; here the parameter types choose the overload.
                m.UnLoadAsset(path, sign);
            },
            "(path, sign) Withdraws the sign from the bundle and its dependencies (nothing when the bundle "
            "is not loaded)")
        .Method(
            "UnLoadAsset",
            [](ABDLManager& m, const Strings& path, const std::string& sign) { m.UnLoadAsset(path, sign); },
            "Withdraws the sign from every bundle of the ordered expansion of the paths.")
        .Method("UnLoad", &ABDLManager::UnLoad, "Withdraws these signs from every loader.")
        .Method("UnLoadUnnecessary", &ABDLManager::UnLoadUnnecessary,
                "Every loader keeps only these signs and the signs beginning with `prefix`")
        .Method("Dispose", &ABDLManager::Dispose, "Every loader withdraws all signs and releases its bundle.")
        .Method(
            "GetDependencies",
            [](ABDLManager& m, const std::string& path, bool contain) {
                // This order is not a load order. If a needs b and b needs c, the table lists b, c
                // for a, and contain gives b, c, a, with b ahead of the bundle it needs.
                return m.GetDependencies(path, contain);
            },
            "(path, contain) Every bundle the path needs (directly or not), as the table lists it; with "
            "`contain` the lower-cased path follows at the end.")
        .Method(
            "GetDependencies",
            [](ABDLManager& m, const Strings& paths, bool contain) {
                // For the same chain, {a} gives c, b, a, which can be loaded from front to back.
                return m.GetDependencies(paths, contain);
            },
            "The ordered expansion: with `contain`, the paths (as given) and every bundle they need, each "
            "after the bundles it depends on (within a mutual dependency the order first reached stays); "
            "without `contain`, {}.")
        .Method("WriteDependencies", &ABDLManager::WriteDependencies,
                "Reads the manifest once (the script host does it at start)");

    // Both factories use make_shared because the batch calls shared_from_this when it starts a
    // bundle, which throws std::bad_weak_ptr on an object that no shared_ptr owns. The callback it
    // gives to a loader keeps it alive, so a script may drop a running batch and still get its
    // completion. FpsNum has to be set before Load, since a synchronous batch can run to its end
    // inside that call.
    Class<ABDownLoader>(
        env, "ABDownLoader",
        R"md(A batch: bundles with everything they need, loaded one after another in the expansion's order under one sign.)md")
        .Factory([](const std::string& path, const std::string& sign,
                    bool async) { return std::make_shared<ABDownLoader>(path, sign, async); },
                 "(path, sign, async) A batch (nothing starts yet)")
        .Factory([](const Strings& path, const std::string& sign,
                    bool async) { return std::make_shared<ABDownLoader>(path, sign, async); },
                 "A batch (nothing starts yet)")
        .Method("AddSign", &ABDownLoader::AddSign, "Gives the sign to every bundle of the batch.")
        .Method(
            "Load",
            [](ABDownLoader& b, std::optional<EventUtils::Event> complete,
               std::optional<EventUtils::EventWithFloat> progress) {
                // Nil becomes an empty function, which Load tests before storing or calling. Four
                // bundles report 0.25, 0.5, 0.75 and 1, then onComplete runs; a function that
                // joins late gets only the remaining steps. An empty expansion calls onComplete
                // without onProgress on its first Load. UnLoad drops waiting functions without
                // calling them.
                b.Load(complete.value_or(nullptr), progress.value_or(nullptr));
            },
            "(onComplete, onProgress) Starts the batch or joins it; either function may be nil. "
            "`onProgress(p)` after each bundle; a complete batch calls `onProgress(1)` and `onComplete()` at "
            "once.")
        .Method("UnLoad", &ABDownLoader::UnLoad,
                "Stops the batch and withdraws its sign; it can be loaded again.")
        .Property("Progress", &ABDownLoader::Progress, "0 to 1; the batch's `DownLoaderState`; the sign.")
        .Property("State", &ABDownLoader::State, "0 to 1; the batch's `DownLoaderState`; the sign.")
        .Property("Sign", &ABDownLoader::Sign, "0 to 1; the batch's `DownLoaderState`; the sign.")
        .Field("FpsNum", &ABDownLoader::FpsNum,
               "Synchronous batches: after this many loads of bundles that were not loaded yet, pause one "
               "frame (0: no pause)");

    // Two sets with the same sign would withdraw each other's pins, so each needs its own. No
    // destructor unpins: a script has to call Destroy before it drops the object, or the signs
    // stay on the loaders.
    Class<ABTemporary>(
        env, "ABTemporary",
        R"md(`ABTemporary(sign)` pins a set of bundles under one sign: `t:Temporary({paths})` makes the pinned set equal to
these bundles and their dependencies (bundles that leave it lose the sign; nothing is loaded), `t:Destroy()` unpins
everything. `AssetsList` is a component whose field `Assets` (a list of objects) is authored on a scene or
template object.)md")
        .Factory([](const std::string& sign) { return std::make_shared<ABTemporary>(sign); })
        .Method("Temporary", &ABTemporary::Temporary)
        .Method("Destroy", &ABTemporary::Destroy);

    // Nothing is bound by hand here: the Assets field comes from the type registry, which
    // RegisterBundleTypes fills before this runs.
    Class<AssetsList, engine::Behaviour>(env, "AssetsList");
}

void RegisterGameUtils(LuaEnv& env) {
    // ABDecryption here transforms a whole script or configuration bundle, while the DownLoader
    // method of that name only strips a prefix, so the two are not interchangeable. Reads depend
    // on order: ReadAllBytesByBundle answers nil before LoadABBytes has opened the source and
    // again after UnLoadABBytes.
    Namespace(env, "GameUtils")
        .Function("ABDecryption", &GameUtils::ABDecryption,
                  "(bytes, isMaJia) A new byte string: the stored script or configuration bundle deciphered, "
                  "after skipping the repackaging prefix (as many bytes as `AssetDataPath.KeyMaJia` has "
                  "characters) when `isMaJia`. Enciphering is the same call with `false`")
        .Function(
            "LoadABBytes",
            [] {
                // Each call makes its own operation, shared by the coroutine and the script, so
                // the routine can complete it even when the script has dropped its reference.
                auto done = std::make_shared<engine::AsyncOperation>();
                BundleRoutines::Start(Completing(GameUtils::LoadABBytes(), done));
                return done;
            },
            "Opens the script source on the script host's component; answers an operation that is done when "
            "it is open (poll `isDone` once per frame)")
        .Function("ReadAllBytesByBundle", &GameUtils::ReadAllBytesByBundle,
                  "(path) The bytes of a script (`\"Launch\"`, `\"Net/Proto\"`: the asset "
                  "\"Assets/Script/Lua/\" .. path .. \".bytes\") or configuration file (`\"Config/Item\"`: "
                  "\"Assets/Script/\" .. path .. \".bytes\"); nil while no source is open; an error "
                  "\"NotFind: \" .. file when the open source does not have it.")
        .Function("UnLoadABBytes", &GameUtils::UnLoadABBytes,
                  "Releases both bundles; later reads answer nil.");
}

}  // namespace

void bundles(LuaEnv& env) {
    // The members that the type registry declares become properties of the classes below.
    ::RegisterBundleTypes();
    // In the example one sign, BagWindow, ties three calls together: the batch registers it,
    // GetAsset repeats it and so adds no second claim, and UnLoadAsset withdraws it from the same
    // expansion. With a different sign in GetAsset, the window's bundle would keep that sign and
    // stay open after the window closes.
    Page(
        env, "Bundles: the bundle manager, loaders, batches and the script bundles",
        R"md(What scripts see of the bundle subsystem (`src/bundles/Bindings.cpp`). Byte arrays are Lua strings; lists of
names are array tables; callbacks are Lua functions.

A bundle is named by its logical path in lower case (`"ui/login.prefab"`, `"atlas/dynamic/icons"`); its file is
stored under `ABDLManager.GetStringByMd5(path)`. Users of a bundle are told apart by **signs**, free strings that
name an owner (a window, a scene, a batch): every user registers its sign, and the bundle is released, with every
object loaded from it, when the last sign is withdrawn.

The script host's `require` reads modules through `ReadAllBytesByBundle`; a module's chunk is named after its file
("Assets/Script/Lua/Net/Proto.bytes"), so errors and tracebacks read `Assets/Script/Lua/Net/Proto.bytes:12:`.

```lua
local m = ABDLManager.GetInstance()
local batch = ABDownLoader({"ui/bag.prefab", "atlas/bag"}, "BagWindow", true)
batch:Load(function()
    local window = m:GetAsset("ui/bag.prefab", "BagWindow")
end, function(p) print("loading", p) end)
-- when the window closes:
m:UnLoadAsset({"ui/bag.prefab", "atlas/bag"}, "BagWindow")
```)md");
    RegisterLoader(env);
    RegisterManager(env);
    RegisterGameUtils(env);
}

}  // namespace engine::script::bindings
