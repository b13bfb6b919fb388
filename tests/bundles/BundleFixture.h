// The fixture of the bundle tests: a small source tree built by the bundle tool into the package's
// streaming assets (and a resource store), the path registry pointed at the world's directories, a
// script-host stand-in whose component runs the bundle routines and advances the frame timers, and a
// double of the hot update's side for repackaging and downloads.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Bundler.h"
#include "bundles/ABDLManager.h"
#include "bundles/BundleRoutines.h"
#include "bundles/BundleUpdates.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Files.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Texture2D.h"
#include "engine/testing/World.h"
#include "launch/paths/AssetDataPath.h"
#include "launch/timers/FrameManager.h"

namespace bundletest {

// Stands for the script host: the frame timers run first in every frame.
class Host final : public engine::Behaviour {
public:
    void Update() override { FrameManager::GetInstance().Update(); }
};

// The hot update as the bundles see it, with its calls recorded.
class Updates final : public BundleUpdates {
public:
    bool IsMaJia(const std::string& name) const override { return maJia.count(name) != 0 || allMaJia; }
    bool HasPendingDownloads() const override { return !pending.empty(); }
    bool IsHotFixFile(const std::string& name) const override { return pending.count(name) != 0; }
    void LoadHoxFixFile(const std::string& name, Delivered delivered) override {
        loads.push_back(name);
        waiting[name].push_back(std::move(delivered));
    }
    void SequenceHoxFixFile(const std::string& name) override { soon.push_back(name); }

    // The task stores `name`: it is no longer pending and its callbacks hear of it.
    void Deliver(const std::string& name, bool complete, const Bytes& bytes) {
        pending.erase(name);
        auto callbacks = std::move(waiting[name]);
        waiting.erase(name);
        for (auto& c : callbacks) {
            c(complete, bytes);
        }
    }

    bool allMaJia = false;
    std::set<std::string> maJia;
    std::set<std::string> pending;
    std::vector<std::string> loads;
    std::vector<std::string> soon;
    std::map<std::string, std::vector<Delivered>> waiting;
};

inline std::string Png(engine::Color c) {
    engine::Texture2D t(1, 1);
    t.SetPixel(0, 0, c);
    return t.EncodeToPNG();
}

inline const char* kMap = R"({
    "bundles": [
        {"name": "UI/A.prefab", "assets": ["UI/A.prefab"]},
        {"name": "mats/b", "assets": ["Materials/B.mat"]},
        {"name": "tex/c", "assets": ["Textures/C.png"]},
        {"name": "scene/town.kestrel", "assets": ["Scenes/Town.kestrel"]},
        {"name": "atlasasync/icons", "assets": ["Icons/*.png"]},
        {"name": "atlas/dynamic/flags", "assets": ["Flags/*.png"]},
        {"each": "Data/**"}
    ],
    "scripts": {"lua": "Script/Lua", "config": "Script/Config"}
})";

class BundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        _src = _world.Root() + "/src";
        // A -> B -> C: the window's material (B) samples the texture (C).
        Put("UI/A.prefab", R"({"name": "A", "components": [{"type": "MeshRenderer",
            "fields": {"sharedMaterials": [{"asset": "Materials/B.mat"}]}}]})");
        Put("Materials/B.mat",
            R"({"shader": "Test/Unlit", "properties": {"_MainTex": {"texture": "Textures/C.png"}}})");
        Put("Textures/C.png", Png(engine::Color::Green()));
        Put("Shaders/Unlit.shader", R"({"name": "Test/Unlit", "passes": [{"name": "Main"}]})");
        Put("Scenes/Town.kestrel", R"({"objects": [{"name": "Well"}]})");
        Put("Icons/Blue.png", Png(engine::Color::Blue()));
        Put("Icons/Red.png", Png(engine::Color::Red()));
        Put("Flags/One.png", Png(engine::Color::White()));
        for (int i = 1; i <= 5; ++i) {
            Put("Data/" + std::to_string(i) + ".txt", "data " + std::to_string(i));
        }
        Put("Script/Lua/Launch.lua", "return 'launch'");
        Put("Script/Lua/Net/Proto.lua",
            "local M = {}\nfunction M.Fail()\n  error('proto failed')\nend\nreturn M");
        Put("Script/Config/Item.bytes", std::string("\x00\x01table", 7));
        Put("map.json", kMap);

        AssetDataPath::SandPath = _world.StreamingAssets();
        AssetDataPath::StreamingAssetsPath = "file://" + _world.StreamingAssets() + "/";
        AssetDataPath::PersistentDataPath = "file://" + _world.PersistentData() + "/";
        AssetDataPath::IsAssetBundle = true;
        AssetDataPath::IsScriptBundle = true;
        AssetDataPath::IsLog = true;
        AssetDataPath::KeyMaJia.clear();

        _host = engine::SceneObject::Create("TotalManager")->AddComponent<Host>();
        BundleRoutines::SetHost([h = _host] { return std::static_pointer_cast<engine::Behaviour>(h); });
        _updates = std::make_shared<Updates>();
        BundleUpdates::Install(_updates);
    }

    void TearDown() override { BundleRoutines::SetHost(nullptr); }

    void Put(const std::string& rel, const std::string& bytes) {
        std::string path = _src + "/" + rel;
        engine::files::EnsureDirectory(path.substr(0, path.find_last_of('/')));
        engine::files::WriteAtomic(path, bytes);
    }

    // Builds the tree into the package (and a store in the world's root); `key` makes it repackaged.
    bundler::Result Build(const std::string& key = {}) {
        bundler::Options o;
        o.sourceDir = _src;
        o.mapFile = _src + "/map.json";
        o.storeDir = _world.Root() + "/store";
        o.streamingDir = _world.StreamingAssets();
        o.version = 1;
        o.keyMaJia = key;
        AssetDataPath::KeyMaJia = key;
        return bundler::Build(o);
    }

    // The store's copy of a built file (no prefix, as the hot update stores it).
    static std::string StoreBytes(const bundler::Result& r, const std::string& logical) {
        for (const auto& f : r.files) {
            if (f.logicalName == logical) {
                return f.bytes;
            }
        }
        ADD_FAILURE() << "not built: " << logical;
        return {};
    }

    // Runs frames until `done` holds (at most `limit` frames); answers the frames it took.
    int StepUntil(const std::function<bool()>& done, int limit = 20) {
        for (int i = 0; i < limit; ++i) {
            if (done()) {
                return i;
            }
            _world.Step();
        }
        return done() ? limit : -1;
    }

    ABDLManager& Manager() { return *ABDLManager::GetInstance(); }

    engine::testing::World _world;
    std::string _src;
    std::shared_ptr<Host> _host;
    std::shared_ptr<Updates> _updates;
};

}  // namespace bundletest
