// The bundle loader and manager on bundles built by the bundle tool: the manifest's dependency order,
// synchronous and asynchronous loads, signs and releases (also during a running load), the path rules
// (scene bundles, load-all atlases, dynamic atlases, built-in resources), repackaged releases, and loads
// that wait for the download task.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "BundleFixture.h"
#include "bundles/ABDLManager.h"
#include "bundles/ABDownLoader.h"
#include "bundles/ABTemporary.h"
#include "bundles/DownLoader.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/BundleFile.h"
#include "engine/assets/Resources.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/SceneObject.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Texture2D.h"

namespace {

using bundletest::BundleTest;
using Names = std::vector<std::string>;

// Records the loaders a callback was called with, by a label.
struct Calls {
    // The callback keeps a pointer to this object, so a Calls has to outlive the loads it was
    // handed to. The label is copied. Entries read "label:path", in the order of the calls.
    DownLoader::DownLoaderComplete Mark(std::string label) {
        return
            [this, label](const std::shared_ptr<DownLoader>& d) { seen.push_back(label + ":" + d->Path()); };
    }
    Names seen;
};

TEST_F(BundleTest, TheManifestsChainLoadsDependenciesFirstAndItsReleaseFreesEveryObject) {
    Build();
    Manager().WriteDependencies();
    // With true the list ends in the bundle itself and runs in load order, deepest dependency
    // first. With false, as at the end of this test, the bundle is left out and the nearest
    // dependency comes first.
    EXPECT_EQ(Manager().GetDependencies(Names{"ui/a.prefab"}, true),
              (Names{"tex/c", "mats/b", "ui/a.prefab"}));

    // Taken after the manifest was read, so whatever that leaves alive is not mistaken for a leak
    // of the window.
    const std::size_t before = engine::Object::LiveCount();
    // The name is given in mixed case, while the loaders are looked up below under its lower-case
    // form.
    auto prefab = std::dynamic_pointer_cast<engine::SceneObject>(Manager().GetAsset("UI/A.prefab", "window"));
    ASSERT_TRUE(prefab) << "a synchronous load is complete when GetAsset returns";
    auto material = prefab->GetComponent<engine::MeshRenderer>()->SharedMaterials().at(0);
    ASSERT_TRUE(material);
    auto texture = std::dynamic_pointer_cast<engine::Texture2D>(material->MainTexture());
    ASSERT_TRUE(texture) << "the texture two bundles away was open when the window loaded";
    EXPECT_EQ(texture->GetPixel(0, 0), engine::Color::Green());
    for (const char* name : {"tex/c", "mats/b", "ui/a.prefab"}) {
        EXPECT_EQ(Manager().DownLoader(name)->State(), DownLoaderState::Complete) << name;
        // Dependencies carry the sign of the bundle that pulled them in, and this is what lets one
        // release by that sign free the whole chain.
        EXPECT_EQ(Manager().DownLoader(name)->Signs(), Names{"window"}) << name;
        EXPECT_TRUE(_world.Log().Contains(engine::LogType::Info, std::string("DownLoader: ") + name));
    }
    EXPECT_GT(engine::Object::LiveCount(), before);

    // The test's own references go first; they would keep the objects alive and spoil the count
    // below.
    prefab.reset();
    material.reset();
    texture.reset();
    Manager().UnLoadAsset("ui/a.prefab", "window");
    for (const char* name : {"tex/c", "mats/b", "ui/a.prefab"}) {
        EXPECT_EQ(Manager().DownLoader(name)->State(), DownLoaderState::None) << name;
        EXPECT_FALSE(Manager().DownLoader(name)->AssetBundle()) << name;
        EXPECT_TRUE(_world.Log().Contains(engine::LogType::Info, std::string("UnLoad: ") + name));
    }
    _world.Step();
    EXPECT_EQ(engine::Object::LiveCount(), before) << "the released bundles took their objects with them";

    // The manifest is read once: a second call does not look for it again.
    std::filesystem::remove(_world.StreamingAssets() + "/" + ABDLManager::GetStringByMd5("streamingassets"));
    // The count is compared with itself, not with zero, so only an error from the second call
    // matters. The manifest file is gone by now, so reading it again could not succeed.
    const std::size_t errors = _world.Log().Count(engine::LogType::Error);
    Manager().WriteDependencies();
    EXPECT_EQ(_world.Log().Count(engine::LogType::Error), errors);
    EXPECT_EQ(Manager().GetDependencies("ui/a.prefab", false), (Names{"mats/b", "tex/c"}));
}

TEST_F(BundleTest, CallbacksOfOneRunningLoadArriveOnceInOrderAndACompleteLoaderCallsBeforeLoadReturns) {
    Build();
    auto loader = Manager().DownLoader("Data/1.txt");
    EXPECT_EQ(loader->Path(), "data/1.txt");
    Calls calls;
    // Three loads join one run. The sign "s" is given twice but held once, and a null callback is
    // allowed and still adds its sign "t".
    loader->Load(calls.Mark("first"), true, "s");
    loader->Load(calls.Mark("second"), true, "s");
    loader->Load(nullptr, true, "t");
    EXPECT_EQ(loader->State(), DownLoaderState::Running);
    EXPECT_TRUE(calls.seen.empty()) << "an asynchronous load resumes on later frames";
    // StepUntil answers 0 if the loader was complete already and -1 if it never got there, so a
    // positive number proves that at least one frame was needed.
    EXPECT_GT(StepUntil([&] { return loader->State() == DownLoaderState::Complete; }), 0);
    EXPECT_EQ(calls.seen, (Names{"first:data/1.txt", "second:data/1.txt"}));
    auto text = std::dynamic_pointer_cast<engine::TextAsset>(loader->MainAsset());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->Text(), "data 1");
    EXPECT_EQ(loader->Signs(), (Names{"s", "t"}));

    loader->Load(calls.Mark("late"), true, "u");
    EXPECT_EQ(calls.seen.back(), "late:data/1.txt") << "called before Load returned";
    // A few idle frames give a repeated callback the chance to show up before the calls are
    // counted.
    _world.StepFrames(3);
    EXPECT_EQ(calls.seen.size(), 3u) << "no callback runs twice";
}

TEST_F(BundleTest, ReleasingDuringARunningLoadReleasesOnCompletionUnlessALoadComesFirst) {
    Build();
    Calls calls;
    auto loader = Manager().DownLoader("data/2.txt");
    loader->Load(calls.Mark("dropped"), true, "only");
    // Takes away the last sign while the load is under way. The state stays Running, and the
    // release is carried out when the load ends.
    loader->UnLoad("only");
    EXPECT_EQ(loader->State(), DownLoaderState::Running) << "the running load finishes first";
    // Waits for the end of Running rather than for a certain state, so the next check can tell
    // None from Complete.
    StepUntil([&] { return loader->State() != DownLoaderState::Running; });
    EXPECT_EQ(loader->State(), DownLoaderState::None);
    EXPECT_FALSE(loader->MainAsset());
    EXPECT_TRUE(calls.seen.empty()) << "a load released while running calls nobody";
    EXPECT_TRUE(_world.Log().Contains(engine::LogType::Info, "UnLoad: data/2.txt"));
    EXPECT_FALSE(engine::AssetBundle::FindLoaded("data/2.txt")) << "the bundle was closed";

    // The release drops the callback "withdrawn" for good, while the Load after it brings back the
    // sign and adds "kept". The run then ends in Complete with one call.
    loader->Load(calls.Mark("withdrawn"), true, "a");
    loader->UnLoad("a");
    loader->Load(calls.Mark("kept"), true, "a");
    StepUntil([&] { return loader->State() != DownLoaderState::Running; });
    EXPECT_EQ(loader->State(), DownLoaderState::Complete) << "the later Load cancelled the release";
    EXPECT_EQ(calls.seen, Names{"kept:data/2.txt"});
    EXPECT_TRUE(loader->MainAsset());
}

TEST_F(BundleTest, UnLoadUnnecessaryKeepsTheListedSignsAndThoseWithThePrefix) {
    Build();
    auto kept = Manager().DownLoader("data/1.txt");
    auto dropped = Manager().DownLoader("data/2.txt");
    // The first pass loads the bundle and the later ones only add signs to it. The signs to keep
    // and to drop are mixed, so the check below also covers the order of those that stay.
    for (const char* sign : {"A", "P.win", "B", "P.bag"}) {
        kept->Load(nullptr, false, sign);
    }
    dropped->Load(nullptr, false, "B");
    dropped->Load(nullptr, false, "C");
    auto idle = Manager().DownLoader("data/3.txt");
    // Gives a sign without loading, so this loader has a sign while its state is still None.
    idle->AddSign("B");

    // "A" is listed and "P.win" and "P.bag" have the prefix, so kept loses only "B". The other
    // loader has just "B" and "C", loses both and is released.
    Manager().UnLoadUnnecessary({"A"}, "P.");
    EXPECT_EQ(kept->Signs(), (Names{"A", "P.win", "P.bag"}));
    EXPECT_EQ(kept->State(), DownLoaderState::Complete);
    EXPECT_TRUE(dropped->Signs().empty());
    EXPECT_EQ(dropped->State(), DownLoaderState::None) << "a loader left without signs is released";
    EXPECT_EQ(idle->Signs(), Names{"B"}) << "a loader that is not loaded keeps its lists";

    // Removes these signs without naming a bundle; they are the last ones kept has, so it is
    // released.
    Manager().UnLoad({"A", "P.win", "P.bag"});
    EXPECT_EQ(kept->State(), DownLoaderState::None);
}

TEST_F(BundleTest, ThePathRulesDecideWhatALoadDoes) {
    Build();
    // An empty load-all bundle, which the tool never writes.
    engine::files::WriteAtomic(
        _world.StreamingAssets() + "/" + ABDLManager::GetStringByMd5("atlasasync/empty"),
        engine::BundleWriter("atlasasync/empty").Finish());

    auto scene = Manager().DownLoader("scene/town.kestrel");
    EXPECT_TRUE(scene->IsLevel());
    scene->Load(nullptr, false, "s");
    EXPECT_EQ(scene->State(), DownLoaderState::Complete);
    EXPECT_FALSE(scene->MainAsset()) << "nothing is loaded out of a scene bundle";
    EXPECT_TRUE(scene->AssetBundle());
    EXPECT_TRUE(_world.Log().Contains(engine::LogType::Info, "DownLoader: scene/town.kestrel"));
    // A load that ends without a main asset is reported as an error elsewhere in this test. For a
    // scene bundle it is the normal result, so no error may appear.
    EXPECT_FALSE(_world.Log().Contains(engine::LogType::Error, "DownLoaderError:scene/town.kestrel"));

    auto icons = Manager().DownLoader("atlasasync/icons");
    EXPECT_TRUE(icons->IsLoadAll());
    EXPECT_FALSE(icons->IsSynchro());
    icons->Load(nullptr, true, "s");
    StepUntil([&] { return icons->State() == DownLoaderState::Complete; });
    // ASSERT, because front() on an empty list is undefined. The two assets are the icons Blue and
    // Red from the source tree.
    ASSERT_EQ(icons->AllAssets().size(), 2u);
    EXPECT_EQ(icons->MainAsset(), icons->AllAssets().front());
    // The name is that of the source file without folder and extension, and the pixel proves that
    // the right one of the two was returned.
    auto red = std::dynamic_pointer_cast<engine::Texture2D>(icons->AssetByName("Red"));
    ASSERT_TRUE(red);
    EXPECT_EQ(red->GetPixel(0, 0), engine::Color::Red());
    EXPECT_FALSE(icons->AssetByName("Green"));

    auto plain = Manager().DownLoader("data/3.txt");
    plain->Load(nullptr, false, "s");
    EXPECT_TRUE(plain->MainAsset());
    EXPECT_FALSE(plain->AssetByName("3")) << "a bundle not loaded with load-all has no names";

    auto empty = Manager().DownLoader("atlasasync/empty");
    empty->Load(nullptr, true, "s");
    // Complete means that the load has ended, not that it brought anything. Code that uses a
    // loader has to check MainAsset as well.
    StepUntil([&] { return empty->State() == DownLoaderState::Complete; });
    EXPECT_FALSE(empty->MainAsset());
    EXPECT_TRUE(empty->AllAssets().empty());
    EXPECT_TRUE(_world.Log().Contains(engine::LogType::Error, "DownLoaderError:atlasasync/empty"));

    auto flags = Manager().DownLoader("atlas/dynamic/flags");
    EXPECT_TRUE(flags->IsSynchro());
    // Asks for an asynchronous load, and no frame is stepped before the state is checked, so
    // Complete can only come from a load inside this call.
    flags->Load(nullptr, true, "s");
    EXPECT_EQ(flags->State(), DownLoaderState::Complete)
        << "a dynamic atlas loads synchronously, also when asked async";
    EXPECT_EQ(flags->AllAssets().size(), 1u);

    auto missing = Manager().DownLoader("nowhere/x");
    missing->Load(nullptr, true, "s");
    StepUntil([&] { return missing->State() == DownLoaderState::Complete; });
    EXPECT_FALSE(missing->MainAsset());
    EXPECT_TRUE(_world.Log().Contains(engine::LogType::Error, "DownLoaderError:nowhere/x"));

    // A name from a script is quoted into the log (paths are lower case): a line it forges stays inside its
    // own, a megabyte is cut.
    auto hostile = Manager().DownLoader("nowhere/y\ndownloader: nowhere/y" + std::string(1 << 20, 'n'));
    hostile->Load(nullptr, true, "s");
    StepUntil([&] { return hostile->State() == DownLoaderState::Complete; });
    // The line break appears in the log as a backslash and an n. Only the start of the name is
    // compared, as the rest is cut.
    EXPECT_TRUE(
        _world.Log().Contains(engine::LogType::Error, "DownLoaderError:nowhere/y\\ndownloader: nowhere/y"));
    // The name alone is over 1048576 characters, so this bound fails if any message carries it
    // whole. The failure text is shortened for the same reason.
    for (const auto& e : _world.Log().Entries()) {
        EXPECT_LT(e.message.size(), 2048u) << e.message.substr(0, 200);
    }
}

TEST_F(BundleTest, BuiltInResourcesAreNamedByThePathWithoutItsExtension) {
    const std::string root = _world.Root() + "/resources";
    engine::files::EnsureDirectory(root + "/CSWindow");
    engine::files::EnsureDirectory(root + "/UI");
    engine::files::WriteAtomic(root + "/CSWindow/Hello.txt", "hello");
    engine::files::WriteAtomic(root + "/UI/Panel.txt", "panel");
    engine::Resources::SetRoot(root);

    struct Row {
        const char* path;
        bool bundles;
        bool async;
        const char* text;
    };
    // The two cswindow paths are built-in even with bundles switched on; the ui paths are tried
    // with bundles off. The files on disk have capitals, yet the lower-case paths find them, and
    // both "ui/panel.txt.old" and "ui/panel" lead to Panel.txt.
    for (const Row& row :
         {Row{"CSWindow/Hello.txt", true, false, "hello"}, Row{"cswindow/hello.txt", true, true, "hello"},
          Row{"ui/panel.txt.old", false, false, "panel"}, Row{"ui/panel", false, true, "panel"}}) {
        // Set before the loader is made, since the choice between bundle and built-in resource
        // depends on it.
        AssetDataPath::IsAssetBundle = row.bundles;
        // Made directly instead of through the manager, so each row starts with an unused loader.
        // The path is lowered here because the manager, which otherwise does so, is not involved.
        auto loader = std::make_shared<DownLoader>(engine::files::AsciiLower(row.path));
        EXPECT_FALSE(loader->IsBundle()) << row.path;
        loader->Load(nullptr, row.async, "s");
        StepUntil([&] { return loader->State() == DownLoaderState::Complete; });
        auto text = std::dynamic_pointer_cast<engine::TextAsset>(loader->MainAsset());
        ASSERT_TRUE(text) << row.path;
        EXPECT_EQ(text->Text(), row.text) << row.path;
    }
}

TEST_F(BundleTest, APacedBatchSpreadsItsLoadsOverFramesAndCountsOnlyRealLoads) {
    Build();
    Manager().WriteDependencies();
    const Names five = {"data/1.txt", "data/2.txt", "data/3.txt", "data/4.txt", "data/5.txt"};
    // The second pass starts with one of the five bundles already loaded under another sign, to
    // show that it uses up none of the loads allowed per frame.
    for (bool oneLoaded : {false, true}) {
        if (oneLoaded) {
            Manager().DownLoader("data/3.txt")->Load(nullptr, false, "other");
        }
        auto batch = std::make_shared<ABDownLoader>(five, "batch", false);
        // Two loads per frame. In the first pass they fall as 1 and 2, then 3 and 4, then 5: two
        // steps after Load. In the second, 3 is free, so 4 and 5 share the next frame: one step.
        batch->FpsNum = 2;
        std::vector<float> progress;
        int completed = 0;
        batch->Load([&] { ++completed; }, [&](float p) { progress.push_back(p); });
        // The same in both passes: the pause comes after the second load, before the bundle that
        // may be loaded already is reached.
        EXPECT_EQ(progress, (std::vector<float>{0.2f, 0.4f})) << "two loads in the frame of Load";
        EXPECT_EQ(batch->State(), DownLoaderState::Running);
        const int frames = StepUntil([&] { return completed > 0; });
        // Five loads two per frame end in the third frame; with one bundle loaded already, in the second.
        EXPECT_EQ(frames, oneLoaded ? 1 : 2) << "one loaded: " << oneLoaded;
        // The loaded bundle still counts for the progress, so the steps of one fifth are the same
        // in both passes.
        EXPECT_EQ(progress, (std::vector<float>{0.2f, 0.4f, 0.6f, 0.8f, 1.0f}));
        EXPECT_EQ(completed, 1);
        EXPECT_EQ(batch->Progress(), 1.0f);

        int again = 0;
        float reported = 0;
        // Nothing is loaded again; both callbacks run inside this call, with no frame in between.
        batch->Load([&] { ++again; }, [&](float p) { reported = p; });
        EXPECT_EQ(again, 1) << "a complete batch reports at once";
        EXPECT_EQ(reported, 1.0f);

        // Takes back only the sign "batch". In the second pass data/3.txt still has "other" and
        // stays loaded, while the first pass leaves all five unloaded for the second to start
        // from.
        batch->UnLoad();
        EXPECT_EQ(batch->State(), DownLoaderState::None);
        for (const std::string& name : five) {
            EXPECT_EQ(Manager().DownLoader(name)->State(),
                      oneLoaded && name == "data/3.txt" ? DownLoaderState::Complete : DownLoaderState::None)
                << name;
        }
    }
}

TEST_F(BundleTest, AnAsynchronousBatchLoadsInExpansionOrderOneAfterAnother) {
    Build();
    Manager().WriteDependencies();
    auto batch = std::make_shared<ABDownLoader>(Names{"ui/a.prefab", "data/1.txt"}, "win", true);
    // The prefab is replaced by its chain, dependencies first, and the plain file follows in the
    // place where it was asked for.
    EXPECT_EQ(batch->LoadPath(), (Names{"tex/c", "mats/b", "ui/a.prefab", "data/1.txt"}));
    batch->FpsNum = 1;  // no pause for asynchronous batches
    bool done = false;
    batch->Load([&] { done = true; }, nullptr);
    // At every frame the complete loaders are a prefix of the order, and only the next one runs.
    for (int frame = 0; frame < 40 && !done; ++frame) {
        std::size_t complete = 0;
        // Counts the complete loaders from the front. The size is tested first, so the index stays
        // in range once everything is loaded.
        while (complete < batch->LoadPath().size() &&
               Manager().DownLoader(batch->LoadPath()[complete])->State() == DownLoaderState::Complete) {
            ++complete;
        }
        // The loader right after the complete ones must be running and those behind it untouched.
        // A second load started early, or one out of order, would fail here.
        for (std::size_t k = complete; k < batch->LoadPath().size(); ++k) {
            EXPECT_EQ(Manager().DownLoader(batch->LoadPath()[k])->State(),
                      k == complete ? DownLoaderState::Running : DownLoaderState::None)
                << batch->LoadPath()[k] << " in frame " << frame;
        }
        // Stepped after the checks, so the first round sees the state that Load itself left
        // behind.
        _world.Step();
    }
    EXPECT_TRUE(done);
    EXPECT_TRUE(
        std::dynamic_pointer_cast<engine::SceneObject>(Manager().DownLoader("ui/a.prefab")->MainAsset()));
}

TEST_F(BundleTest, SignsOnTheManagerGetAssetTemporaryAndDispose) {
    Build();
    Manager().WriteDependencies();
    const std::size_t before = engine::Object::LiveCount();
    // The first call loads the chain and signs all three bundles with "one". The second finds the
    // prefab loaded and adds "two" to it alone.
    ASSERT_TRUE(Manager().GetAsset("ui/a.prefab", "one"));
    ASSERT_TRUE(Manager().GetAsset("ui/a.prefab", "two"));
    EXPECT_EQ(Manager().DownLoader("ui/a.prefab")->Signs(), (Names{"one", "two"}));
    EXPECT_EQ(Manager().DownLoader("mats/b")->Signs(), Names{"one"})
        << "a loaded bundle's dependencies keep theirs";
    // The sign "one" goes from the whole chain. The prefab lives on through "two", but its
    // dependencies had no other sign and are released.
    Manager().UnLoadAsset("ui/a.prefab", "one");
    EXPECT_EQ(Manager().DownLoader("ui/a.prefab")->State(), DownLoaderState::Complete);
    EXPECT_EQ(Manager().DownLoader("mats/b")->State(), DownLoaderState::None);
    EXPECT_EQ(Manager().DownLoader("tex/c")->State(), DownLoaderState::None);
    Manager().UnLoadAsset("ui/a.prefab", "two");

    // An empty sign loads under the path.
    Manager().GetAsset("data/4.txt", "");
    EXPECT_EQ(Manager().DownLoader("data/4.txt")->Signs(), Names{"data/4.txt"});

    // Holds a set of bundles by putting its own sign on them, in addition to the signs they were
    // loaded with.
    ABTemporary pin("pin");
    for (const char* name : {"data/1.txt", "data/2.txt"}) {
        Manager().GetAsset(name, "x");
    }
    pin.Temporary({"data/1.txt", "data/2.txt"});
    EXPECT_EQ(pin.List(), (Names{"data/1.txt", "data/2.txt"}));
    // Both bundles lose "x" and are left with the sign of the pin, which is enough to keep them
    // loaded.
    Manager().UnLoad({"x"});
    EXPECT_EQ(Manager().DownLoader("data/2.txt")->State(), DownLoaderState::Complete) << "pinned";
    // The new set replaces the old one: data/2.txt loses its last sign and is released, while
    // data/1.txt is in both sets and stays.
    pin.Temporary({"data/1.txt"});
    EXPECT_EQ(Manager().DownLoader("data/2.txt")->State(), DownLoaderState::None) << "left the set";
    EXPECT_EQ(Manager().DownLoader("data/1.txt")->State(), DownLoaderState::Complete);
    // The names are expanded into the dependency chain. These bundles get the sign but no load,
    // and data/1.txt, no longer in the set, is released.
    pin.Temporary({"ui/a.prefab"});
    EXPECT_EQ(pin.List(), (Names{"tex/c", "mats/b", "ui/a.prefab"})) << "nothing is loaded by pinning";
    EXPECT_EQ(Manager().DownLoader("ui/a.prefab")->State(), DownLoaderState::None);
    EXPECT_EQ(Manager().DownLoader("data/1.txt")->State(), DownLoaderState::None);
    pin.Destroy();
    EXPECT_TRUE(pin.List().empty());
    EXPECT_TRUE(Manager().DownLoader("mats/b")->Signs().empty());

    // At this point data/4.txt is still loaded under its own path, so there is something left to
    // release.
    Manager().Dispose();
    for (const auto& loader : Manager().DownLoaders()) {
        EXPECT_EQ(loader->State(), DownLoaderState::None) << loader->Path();
        EXPECT_TRUE(loader->Signs().empty()) << loader->Path();
    }
    _world.Step();
    EXPECT_EQ(engine::Object::LiveCount(), before);
}

TEST_F(BundleTest, ARepackagedReleaseReadsItsPackagedFilesPastThePrefixUnderTheKeyNames) {
    // Build also stores the key in AssetDataPath::KeyMaJia, so the loaders look for files under
    // the same key as the tool wrote them.
    Build("Kx7");
    // Every name now counts as repackaged, the manifest's included, so this must come before the
    // manifest is read.
    _updates->allMaJia = true;
    Manager().WriteDependencies();
    EXPECT_EQ(Manager().GetDependencies("ui/a.prefab", false), (Names{"mats/b", "tex/c"}))
        << "the manifest opened past the prefix";

    auto loader = Manager().DownLoader("data/5.txt");
    EXPECT_TRUE(loader->IsMaJia());
    // The key goes in front of the path before hashing, so the file name differs from that of the
    // plain "data/5.txt".
    EXPECT_EQ(loader->Md5Path(), ABDLManager::GetStringByMd5("kx7data/5.txt"));
    EXPECT_EQ(loader->BundlePath(),
              _world.StreamingAssets() + "/" + ABDLManager::GetStringByMd5("Kx7data/5.txt"));
    loader->Load(nullptr, false, "s");
    auto text = std::dynamic_pointer_cast<engine::TextAsset>(loader->MainAsset());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->Text(), "data 5");
    // The prefix is as long as the key: "Kx7" has three characters, so five bytes lose their first
    // three. Input shorter than the prefix, like the two bytes in the next check, gives an empty
    // result.
    EXPECT_EQ(loader->ABDecryption({1, 2, 3, 4, 5}), (DownLoader::Bytes{4, 5}));
    EXPECT_EQ(loader->ABDecryption({1, 2}), DownLoader::Bytes{});

    // A file that is not a repackaging file is read under its plain name from offset 0; a copy in the
    // persistent data directory is preferred.
    _updates->allMaJia = false;
    // A new loader, not the manager's, made after the switch above so that it answers for the
    // changed setting.
    auto plain = std::make_shared<DownLoader>("data/4.txt");
    EXPECT_FALSE(plain->IsMaJia());
    EXPECT_EQ(plain->ABDecryption({1, 2, 3}), (DownLoader::Bytes{1, 2, 3}));
    const std::string persistent = _world.PersistentData() + "/" + ABDLManager::GetStringByMd5("data/4.txt");
    // The content is no bundle at all; the file only has to exist to win over the packaged copy.
    engine::files::WriteAtomic(persistent, "x");
    EXPECT_EQ(plain->BundlePath(), persistent);
}

TEST_F(BundleTest, ABundleStillPendingDownloadLoadsOnceTheTaskDeliversIt) {
    bundler::Result built = Build();
    Manager().WriteDependencies();
    const std::string tex = ABDLManager::GetStringByMd5("tex/c");
    // Pending files are listed under their hashed names, not their logical paths.
    _updates->pending = {tex, ABDLManager::GetStringByMd5("data/1.txt")};
    // With the packaged copy gone, the texture can only come from the delivered bytes.
    std::filesystem::remove(_world.StreamingAssets() + "/" + tex);

    EXPECT_TRUE(Manager().IsHotFixFile("ui/a.prefab")) << "a dependency is pending";
    EXPECT_FALSE(Manager().IsHotFixFile("data/2.txt"));
    // Of the prefab's chain only the texture is pending, and data/2.txt is not, so a single name
    // is passed on.
    Manager().OnSequenceHoxFixFile({"ui/a.prefab", "data/2.txt"});
    EXPECT_EQ(_updates->soon, Names{tex}) << "only pending files are asked for";

    auto batch = std::make_shared<ABDownLoader>("ui/a.prefab", "win", false);
    bool done = false;
    // The texture comes first in the chain, so the batch stops there after asking the download
    // task for it once.
    batch->Load([&] { done = true; }, nullptr);
    EXPECT_EQ(_updates->loads, Names{tex});
    _world.StepFrames(5);
    EXPECT_FALSE(done) << "the batch waits for the download";
    EXPECT_EQ(Manager().DownLoader("mats/b")->State(), DownLoaderState::None) << "what needs it waits too";

    // The lambda is called on the spot to turn the store's string into bytes. Deliver takes the
    // name off the pending set before it runs the callbacks, so they already see it as downloaded.
    _updates->Deliver(tex, true, [&] {
        std::string b = StoreBytes(built, "tex/c");
        return BundleUpdates::Bytes(b.begin(), b.end());
    }());
    // A positive number shows that the delivery alone did not finish the batch: the bundle still
    // had to be opened, and the two that depend on it loaded.
    EXPECT_GT(StepUntil([&] { return done; }), 0) << "opened from memory over later frames";
    auto texture = std::dynamic_pointer_cast<engine::Texture2D>(Manager().DownLoader("tex/c")->MainAsset());
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->GetPixel(0, 0), engine::Color::Green());
    EXPECT_TRUE(Manager().DownLoader("ui/a.prefab")->MainAsset());

    // A delivery that brings nothing completes with nothing loaded.
    auto data = Manager().DownLoader("data/1.txt");
    Calls calls;
    data->Load(calls.Mark("c"), true, "s");
    // A failed delivery with no bytes ends the load inside this call. The callback is still made,
    // so nobody waits forever, but MainAsset stays empty and the error is logged.
    _updates->Deliver(ABDLManager::GetStringByMd5("data/1.txt"), false, {});
    EXPECT_EQ(calls.seen, Names{"c:data/1.txt"});
    EXPECT_FALSE(data->MainAsset());
    EXPECT_TRUE(_world.Log().Contains(engine::LogType::Error, "DownLoaderError:data/1.txt"));
}

}  // namespace
