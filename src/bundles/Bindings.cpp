// What scripts see of the bundle subsystem: the bundle manager `ABDLManager` with its loaders
// (`DownLoader`, `DownLoaderState`), batches (`ABDownLoader`) and pinned sets (`ABTemporary`), the
// component `AssetsList`, and the script-bundle functions of `GameUtils` (one script table that other
// subsystems add to). docs/script-api/bundles.md lists the members.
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
#include "bundles/DownLoader.h"
#include "bundles/GameUtilsBundles.h"
#include "engine/assets/AssetBundle.h"
#include "engine/core/AsyncOperation.h"
#include "engine/script/Binder.h"

namespace engine::script::bindings {
namespace {

using Strings = std::vector<std::string>;

engine::Routine Completing(engine::Routine inner, std::shared_ptr<engine::AsyncOperation> done) {
    std::exception_ptr failure;
    try {
        co_await std::move(inner);
    } catch (...) {
        failure = std::current_exception();
    }
    done->Complete();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void RegisterLoader(LuaEnv& env) {
    Enum<DownLoaderState>(env, "DownLoaderState")
        .Value("Running", DownLoaderState::Running)
        .Value("Complete", DownLoaderState::Complete)
        .Value("None", DownLoaderState::None);

    Class<DownLoader>(env, "DownLoader")
        .Method("AddSign", &DownLoader::AddSign)
        // loader:Load(function(loader) end, async, sign); the function may be nil.
        .Method("Load", [](DownLoader& d, std::optional<DownLoader::DownLoaderComplete> complete, bool async,
                           const std::string& sign) { d.Load(complete.value_or(nullptr), async, sign); })
        .Method("UnLoad", [](DownLoader& d, const std::string& sign) { d.UnLoad(sign); })
        .Method("UnLoad", [](DownLoader& d, const Strings& sign) { d.UnLoad(sign); })
        .Method("UnLoad", [](DownLoader& d) { d.UnLoad(); })
        .Method("UnLoadUnnecessary", &DownLoader::UnLoadUnnecessary)
        .Method("Dispose", &DownLoader::Dispose)
        .Method("ABDecryption", &DownLoader::ABDecryption)
        .Method("AssetByName", &DownLoader::AssetByName)
        .Method("SequenceHoxFixFile", &DownLoader::SequenceHoxFixFile)
        .Property("MainAsset", &DownLoader::MainAsset)
        .Property("Path", &DownLoader::Path)
        .Property("State", &DownLoader::State)
        .Property("AssetBundle", &DownLoader::AssetBundle)
        .Property("IsHotFixFile", &DownLoader::IsHotFixFile)
        .Property("BundlePath", [](DownLoader& d) { return d.BundlePath(); })
        // Write only: reading it raises an error.
        .Property(
            "IsLoadAll",
            [](const DownLoader&) -> bool { throw std::logic_error("DownLoader.IsLoadAll can only be set"); },
            [](DownLoader& d, bool v) { d.SetIsLoadAll(v); });
}

void RegisterManager(LuaEnv& env) {
    Class<ABDLManager>(env, "ABDLManager")
        .Function("GetInstance", &ABDLManager::GetInstance)
        .Function("GetStringByMd5", &ABDLManager::GetStringByMd5)
        .Method("DownLoader", &ABDLManager::DownLoader)
        .Method("GetAsset", &ABDLManager::GetAsset)
        .Method("GetAssetByName", &ABDLManager::GetAssetByName)
        .Method("GetDownLoader", &ABDLManager::GetDownLoader)
        .Method("IsHotFixFile", &ABDLManager::IsHotFixFile)
        .Method("OnSequenceHoxFixFile", &ABDLManager::OnSequenceHoxFixFile)
        .Method("UnLoadAsset", [](ABDLManager& m, const std::string& path,
                                  const std::string& sign) { m.UnLoadAsset(path, sign); })
        .Method("UnLoadAsset", [](ABDLManager& m, const Strings& path,
                                  const std::string& sign) { m.UnLoadAsset(path, sign); })
        .Method("UnLoad", &ABDLManager::UnLoad)
        .Method("UnLoadUnnecessary", &ABDLManager::UnLoadUnnecessary)
        .Method("Dispose", &ABDLManager::Dispose)
        .Method("GetDependencies", [](ABDLManager& m, const std::string& path,
                                      bool contain) { return m.GetDependencies(path, contain); })
        .Method("GetDependencies", [](ABDLManager& m, const Strings& paths,
                                      bool contain) { return m.GetDependencies(paths, contain); })
        .Method("WriteDependencies", &ABDLManager::WriteDependencies);

    Class<ABDownLoader>(env, "ABDownLoader")
        .Factory([](const std::string& path, const std::string& sign, bool async) {
            return std::make_shared<ABDownLoader>(path, sign, async);
        })
        .Factory([](const Strings& path, const std::string& sign, bool async) {
            return std::make_shared<ABDownLoader>(path, sign, async);
        })
        .Method("AddSign", &ABDownLoader::AddSign)
        // batch:Load(onComplete, onProgress); either may be nil.
        .Method("Load",
                [](ABDownLoader& b, std::optional<EventUtils::Event> complete,
                   std::optional<EventUtils::EventWithFloat> progress) {
                    b.Load(complete.value_or(nullptr), progress.value_or(nullptr));
                })
        .Method("UnLoad", &ABDownLoader::UnLoad)
        .Property("Progress", &ABDownLoader::Progress)
        .Property("State", &ABDownLoader::State)
        .Property("Sign", &ABDownLoader::Sign)
        .Field("FpsNum", &ABDownLoader::FpsNum);

    Class<ABTemporary>(env, "ABTemporary")
        .Factory([](const std::string& sign) { return std::make_shared<ABTemporary>(sign); })
        .Method("Temporary", &ABTemporary::Temporary)
        .Method("Destroy", &ABTemporary::Destroy);

    Class<AssetsList, engine::Behaviour>(env, "AssetsList").Field("Assets", &AssetsList::Assets);
}

void RegisterGameUtils(LuaEnv& env) {
    Namespace(env, "GameUtils")
        // GameUtils.ABDecryption(bytes, isMaJia): a new byte string, deciphered after skipping the
        // repackaging prefix when `isMaJia`; enciphering is the same call with false.
        .Function("ABDecryption", &GameUtils::ABDecryption)
        // Opens the script source on the script host's component; answers an operation done once it is open.
        .Function("LoadABBytes",
                  [] {
                      auto done = std::make_shared<engine::AsyncOperation>();
                      BundleRoutines::Start(Completing(GameUtils::LoadABBytes(), done));
                      return done;
                  })
        // The bytes of a script or configuration file, nil while no source is open; an error when the
        // open source does not have it.
        .Function("ReadAllBytesByBundle", &GameUtils::ReadAllBytesByBundle)
        .Function("UnLoadABBytes", &GameUtils::UnLoadABBytes);
}

}  // namespace

void bundles(LuaEnv& env) {
    RegisterLoader(env);
    RegisterManager(env);
    RegisterGameUtils(env);
}

}  // namespace engine::script::bindings
