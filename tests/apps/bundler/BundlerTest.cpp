// kestrel-bundle: dependencies found from references and written to the manifest, hashed names, the
// enciphered script bundles, repackaged releases, the version file as the hot update reads it, and
// byte-identical output for the same input.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <filesystem>

#include "BuildReport.h"
#include "Bundler.h"
#include "RunProgram.h"
#include "bundles/ABDLManager.h"
#include "bundles/GameUtilsBundles.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/Files.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/testing/World.h"
#include "system/SystemTypes.h"
#include "ui/BrindleButton.h"

namespace {

using engine::files::ReadAll;

// Checks the bundler from end to end: the fixture writes a small source tree and a bundle map
// under the test world's root, a test changes the tree or the options, runs Build and reads the
// results back with the loaders the client uses. An ordinary build yields nine files, eight
// bundles and the manifest, and several expected counts follow from that. Output goes to a store,
// whose file names carry a checksum or version, and to a streaming folder with plain hashed names.
// The GlobMatch tests need no tree, and the last test runs the command-line program instead of
// calling Build.
std::string Png() {
    engine::Texture2D t(2, 1);
    t.SetPixel(1, 0, engine::Color::Green());
    return t.EncodeToPNG();
}

// Four named bundles, one bundle for each of the two files under Data, and two script bundles make
// eight; the manifest is the ninth file. No entry covers Shaders/Unlit.shader, so it has to travel
// with the material that uses it. Names may be written in mixed case but come out in lower case,
// UI/A.prefab as ui/a.prefab.
const char* kMap = R"({
    "bundles": [
        {"name": "UI/A.prefab", "assets": ["UI/A.prefab"], "local": true},
        {"name": "mats/b", "assets": ["Materials/B.mat"]},
        {"name": "tex/c", "assets": ["Textures/*.png"]},
        {"name": "scene/town.kestrel", "assets": ["Scenes/Town.kestrel"]},
        {"each": "Data/**"}
    ],
    "scripts": {"lua": "Script/Lua", "config": "Script/Config"}
})";

// The tree holds one chain of references across bundles: the prefab and the scene both refer to
// the material, and the material refers to the texture by path and to the shader by its name,
// Demo/Unlit. A test that changes these files also changes the dependencies the bundler finds.
class BundlerTest : public ::testing::Test {
public:
    // Rewrites its own files but deletes nothing. The test of faulty inputs calls it again before
    // each case to undo the previous one, so a file that a case adds stays in the tree.
    void SetUp() override {
        _src = _world.Root() + "/src";
        Put("UI/A.prefab", R"({"name": "A", "components": [{"type": "MeshRenderer",
            "fields": {"sharedMaterials": [{"asset": "Materials/B.mat"}]}}]})");
        Put("Materials/B.mat",
            R"({"shader": "Demo/Unlit", "properties": {"_MainTex": {"texture": "Textures/C.png"}}})");
        Put("Textures/C.png", Png());
        Put("Shaders/Unlit.shader", R"({"name": "Demo/Unlit", "passes": [{"name": "Main"}]})");
        Put("Scenes/Town.kestrel", R"({"objects": [{"name": "Well", "components": [{"type": "MeshRenderer",
            "fields": {"sharedMaterials": [{"asset": "Materials/B.mat"}]}}]}]})");
        Put("Data/one.txt", "1");
        Put("Data/deep/two.txt", "2");
        Put("Script/Lua/Launch.lua", "return 'launch'");
        Put("Script/Lua/Net/Proto.lua", "return 'proto'");
        // The length is given because the text begins with a zero byte: without it the string
        // would be empty. Two control bytes and the five letters make 7.
        Put("Script/Config/Item.bytes", std::string("\x00\x01table", 7));
        Put("map.json", kMap);
    }

    // Replaces an existing file and creates missing folders. As `_src` goes in front, there is
    // always a slash to cut at, even for map.json. The path may also climb out of the tree:
    // ../victim.txt lands in the world's root.
    void Put(const std::string& rel, const std::string& bytes) {
        std::string path = _src + "/" + rel;
        engine::files::EnsureDirectory(path.substr(0, path.find_last_of('/')));
        engine::files::WriteAtomic(path, bytes);
    }

    // The package mode and repackaging key keep their defaults, under which the package holds all
    // nine files without a prefix. The version 3 set here is the _3 at the end of the version file
    // names in the store.
    bundler::Options Opts(const std::string& out) const {
        bundler::Options o;
        o.sourceDir = _src;
        o.mapFile = _src + "/map.json";
        o.storeDir = out + "/store";
        o.streamingDir = out + "/streaming";
        o.version = 3;
        return o;
    }

    // A packaged file is named by the hash of its logical name alone. In the store an underscore
    // follows, then the file's MD5 or, for the version file, the version number.
    std::string Streaming(const std::string& out, const std::string& logical) const {
        return out + "/streaming/" + ABDLManager::GetStringByMd5(logical);
    }

    engine::testing::World _world;
    std::string _src;
};

TEST_F(BundlerTest, FindsADependencyChainAndWritesItToTheManifest) {
    std::string out = _world.Root() + "/out";
    bundler::Result r = bundler::Build(Opts(out));
    using V = std::vector<std::string>;
    EXPECT_EQ(r.directDependencies.at("ui/a.prefab"), V{"mats/b"});
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(r.allDependencies.at("ui/a.prefab"), (V{"mats/b", "tex/c"}));
    EXPECT_EQ(r.allDependencies.at("mats/b"), V{"tex/c"});
    // at() throws for an absent key, so a bundle without dependencies must still have an entry, an
    // empty one.
    EXPECT_EQ(r.allDependencies.at("tex/c"), V{});
    EXPECT_EQ(r.allDependencies.at("scene/town.kestrel"), (V{"mats/b", "tex/c"}));

    // The manifest as the client reads it: the bundle "streamingassets", its asset "AssetBundleManifest".
    auto mb = engine::AssetBundle::LoadFromFile(Streaming(out, "streamingassets"));
    ASSERT_TRUE(mb);
    auto manifest = mb->LoadAsset<engine::AssetBundleManifest>("AssetBundleManifest");
    ASSERT_TRUE(manifest);
    // The order is sorted, which puts data/deep/two.txt before data/one.txt. The manifest's own
    // bundle is not in the list.
    EXPECT_EQ(manifest->GetAllAssetBundles(),
              (V{"data/deep/two.txt", "data/one.txt", "mats/b", "scene/town.kestrel", "script/config.bytes",
                 "script/lua.bytes", "tex/c", "ui/a.prefab"}));
    EXPECT_EQ(manifest->GetAllDependencies("ui/a.prefab"), (V{"mats/b", "tex/c"}));
    EXPECT_EQ(manifest->GetDirectDependencies("ui/a.prefab"), V{"mats/b"});

    // Loaded in dependency order, the prefab's references reach the texture two bundles away.
    auto c = engine::AssetBundle::LoadFromFile(Streaming(out, "tex/c"));
    auto b = engine::AssetBundle::LoadFromFile(Streaming(out, "mats/b"));
    auto a = engine::AssetBundle::LoadFromFile(Streaming(out, "ui/a.prefab"));
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->GetAllAssetNames(), V{"Assets/UI/A.prefab"});
    EXPECT_EQ(b->GetAllAssetNames(), V{"Assets/Materials/B.mat"})
        << "the shader no bundle claims rides along unlisted";
    // The short name A finds the asset that is listed as Assets/UI/A.prefab.
    auto prefab = a->LoadAsset<engine::SceneObject>("A");
    ASSERT_TRUE(prefab);
    auto mat = prefab->GetComponent<engine::MeshRenderer>()->SharedMaterials().at(0);
    ASSERT_TRUE(mat);
    EXPECT_EQ(mat->GetShader()->FindPass("Main"), 0);
    auto tex = std::dynamic_pointer_cast<engine::Texture2D>(mat->MainTexture());
    ASSERT_TRUE(tex);
    // Compares pointers, not pictures: the material must use the very texture that the bundle
    // tex/c hands out, not a second copy packed along with the material.
    EXPECT_EQ(tex, c->LoadAsset<engine::Texture2D>("C"));
    EXPECT_EQ(tex->GetPixel(1, 0), engine::Color::Green());

    auto town = engine::AssetBundle::LoadFromFile(Streaming(out, "scene/town.kestrel"));
    ASSERT_TRUE(town);
    // The scene is asked for by its file name without folder or extension, after its bundle is
    // loaded.
    engine::SceneManager::LoadScene("Town");
    auto well = engine::SceneObject::Find("Well");
    ASSERT_TRUE(well);
    // The scene and the prefab share one material instance, so a common dependency is neither
    // packed nor loaded twice.
    EXPECT_EQ(well->GetComponent<engine::MeshRenderer>()->SharedMaterials().at(0), mat);
    // Counting warnings as well makes a load that succeeds but complains fail the test.
    EXPECT_EQ(_world.Log().Count(engine::LogType::Error) + _world.Log().Count(engine::LogType::Warning), 0u);
}

TEST_F(BundlerTest, PrefabsCarryTheClientsOwnComponentsWithTheirAuthoredFields) {
    // This prefab no longer refers to the material, so the result depends only on the button's
    // fields. Each value authored here must come back from the loaded bundle.
    Put("UI/A.prefab", R"({"name": "A", "components": [{"type": "RectTransform"},
        {"type": "Brindle.UI.BrindleButton", "fields": {"_showPressed": true, "_pressed": [0.9, 0.8, 1.0],
         "_showDiverge": true, "_diverge": [1.2, 1.3, 1.0], "_divergeDuration": 0.4, "soundId": 7}}]})");
    std::string out = _world.Root() + "/out";
    bundler::Build(Opts(out));
    // The client knows the same component types when it loads the bundle.
    RegisterSystemTypes();
    auto c = engine::AssetBundle::LoadFromFile(Streaming(out, "tex/c"));
    auto b = engine::AssetBundle::LoadFromFile(Streaming(out, "mats/b"));
    auto a = engine::AssetBundle::LoadFromFile(Streaming(out, "ui/a.prefab"));
    ASSERT_TRUE(a);
    auto prefab = a->LoadAsset<engine::SceneObject>("A");
    ASSERT_TRUE(prefab);
    auto button = prefab->GetComponent<Brindle::UI::BrindleButton>();
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->_showPressed);
    EXPECT_TRUE(button->_showDiverge);
    EXPECT_EQ(button->_pressed, engine::Vector3(0.9f, 0.8f, 1.0f));
    EXPECT_EQ(button->_diverge, engine::Vector3(1.2f, 1.3f, 1.0f));
    EXPECT_FLOAT_EQ(button->_divergeDuration, 0.4f);
    EXPECT_EQ(button->soundId, 7);
}

TEST_F(BundlerTest, StoresEveryFileUnderItsHashedNameAndListsItInTheVersionFile) {
    std::string out = _world.Root() + "/out";
    bundler::Options o = Opts(out);
    std::vector<std::string> progress;
    // `done` already includes the file being named, so the first step reads 1/9 and the last 9/9.
    // The manifest comes last, after the bundles it lists.
    o.progress = [&](std::size_t done, std::size_t total, const std::string& name) {
        progress.push_back(std::to_string(done) + "/" + std::to_string(total) + " " + name);
    };
    bundler::Result r = bundler::Build(o);
    ASSERT_EQ(r.files.size(), 9u);
    ASSERT_EQ(progress.size(), 9u) << "one progress step per file";
    EXPECT_EQ(progress.front(), "1/9 data/deep/two.txt");
    EXPECT_EQ(progress.back(), "9/9 streamingassets");
    // The version file as the hot update reads it, from the store under its name + "_" + version.
    auto text = ReadAll(out + "/store/" + ABDLManager::GetStringByMd5("Version") + "_3");
    ASSERT_TRUE(text);
    HotFixVersion v = HotFixVersion::Read(*text);
    EXPECT_EQ(v.ResVersion, 3);
    EXPECT_TRUE(v.IsResFull);
    // The version file does not list itself: the store holds ten files for nine entries.
    ASSERT_EQ(v.ResFileByName.Count(), r.files.size());
    for (const auto& f : r.files) {
        EXPECT_EQ(f.storedName, ABDLManager::GetStringByMd5(f.logicalName));
        EXPECT_EQ(f.storedName.size(), 32u);
        const HotFixEntry* e = v.ResFileByName.Find(f.storedName);
        ASSERT_NE(e, nullptr) << f.logicalName;
        // The path is built from the entry alone, as name_MD5, which shows that the version file
        // is enough to find every stored file.
        auto stored = ReadAll(out + "/store/" + std::string(e->Name) + "_" + std::string(e->MD5));
        ASSERT_TRUE(stored) << f.logicalName;
        EXPECT_EQ(bundler::Md5Hex(*stored), e->MD5);
        EXPECT_EQ(static_cast<int>(stored->size()), e->Size);
        EXPECT_EQ(ReadAll(Streaming(out, f.logicalName)), stored)
            << "an ordinary package holds the same bytes";
        // Four files count as local: the prefab through its flag in the map, and the manifest and
        // both script bundles without one. rfind with position 0 tests for a prefix.
        bool local = f.logicalName == "ui/a.prefab" || f.logicalName == "streamingassets" ||
                     f.logicalName.rfind("script/", 0) == 0;
        EXPECT_EQ(e->Local, local) << f.logicalName;
        EXPECT_FALSE(e->IsMaJia);
    }
    // The two texts can be equal only because the default package holds everything; a package of
    // local files alone has a shorter list.
    EXPECT_EQ(ReadAll(out + "/streaming/" + ABDLManager::GetStringByMd5("Version")), text)
        << "the package's copy lists the same files";
}

TEST_F(BundlerTest, TheScriptBundlesDecipherToTheOriginalFiles) {
    std::string out = _world.Root() + "/out";
    bundler::Build(Opts(out));
    auto stored = ReadAll(Streaming(out, "script/lua.bytes"));
    ASSERT_TRUE(stored);
    EXPECT_FALSE(engine::AssetBundle::LoadFromMemory(*stored)) << "enciphered, it is not a bundle";
    // Deciphering gives back the bytes of an ordinary bundle, which LoadFromMemory then accepts.
    // Inside, the Lua sources are listed with the extension .bytes, so Launch.lua becomes
    // Launch.bytes.
    auto plain = GameUtils::ABDecryption(GameUtils::Bytes(stored->begin(), stored->end()), false);
    auto lua = engine::AssetBundle::LoadFromMemory(std::string(plain.begin(), plain.end()));
    ASSERT_TRUE(lua);
    EXPECT_EQ(lua->GetAllAssetNames(), (std::vector<std::string>{"Assets/Script/Lua/Launch.bytes",
                                                                 "Assets/Script/Lua/Net/Proto.bytes"}));
    EXPECT_EQ(lua->LoadAsset<engine::TextAsset>("Assets/Script/Lua/Net/Proto.bytes")->Bytes(),
              "return 'proto'");

    auto cfg = ReadAll(Streaming(out, "script/config.bytes"));
    auto cfgPlain = GameUtils::ABDecryption(GameUtils::Bytes(cfg->begin(), cfg->end()), false);
    auto config = engine::AssetBundle::LoadFromMemory(std::string(cfgPlain.begin(), cfgPlain.end()));
    ASSERT_TRUE(config);
    // The leading zero byte makes this comparison strict: a step that treated the content as a C
    // string would cut it to nothing.
    EXPECT_EQ(config->LoadAsset<engine::TextAsset>("Assets/Script/Config/Item.bytes")->Bytes(),
              std::string("\x00\x01table", 7));
}

TEST_F(BundlerTest, ARepackagedReleasePrefixesAndRenamesThePackagedFiles) {
    std::string out = _world.Root() + "/out";
    bundler::Options o = Opts(out);
    // The key changes the package in three ways: it is put before the logical name ahead of
    // hashing, each file gains two leading bytes, and the version file is named after AbVersion.
    // The store's files stay as in an ordinary release.
    o.keyMaJia = "Ab";
    bundler::Result r = bundler::Build(o);
    for (const auto& f : r.files) {
        EXPECT_FALSE(engine::files::Exists(Streaming(out, f.logicalName))) << f.logicalName;
        auto packaged = ReadAll(Streaming(out, "Ab" + f.logicalName));
        ASSERT_TRUE(packaged) << "stored under the hashed key + name: " << f.logicalName;
        EXPECT_EQ(packaged->size(), f.bytes.size() + 2) << "a prefix as long as the key";
        EXPECT_EQ(packaged->substr(2), f.bytes);
        auto store = ReadAll(out + "/store/" + f.storedName + "_" + f.md5);
        EXPECT_EQ(store, f.bytes) << "the store's copy has neither";
    }
    // The offset 2 is the length of the key. The loop above found this file as Abtex/c, so the
    // hashed name must not depend on letter case.
    auto a = engine::AssetBundle::LoadFromFile(Streaming(out, "abtex/c"), 2);
    EXPECT_TRUE(a) << "the client skips the prefix with the byte offset";
    auto text = ReadAll(out + "/streaming/" + ABDLManager::GetStringByMd5("AbVersion"));
    ASSERT_TRUE(text) << "the package's version file has the repackaging version name";
    HotFixVersion v = HotFixVersion::Read(*text);
    for (const auto& e : v.ResFileByName) {
        EXPECT_TRUE(e.IsMaJia);
    }

    // An update built for that package marks only the files that did not change since.
    Put("Data/one.txt", "changed");
    // The base is the version file of the package built above, so the new build can compare each
    // file with what that package holds.
    o.maJiaBase = out + "/streaming/" + ABDLManager::GetStringByMd5("AbVersion");
    std::string out2 = _world.Root() + "/out2";
    o.storeDir = out2 + "/store";
    o.streamingDir = "";
    bundler::Result r2 = bundler::Build(o);
    for (const auto& e : r2.storeVersion.ResFileByName) {
        // Eight of the nine entries keep the mark. The manifest is among them: only the content of
        // data/one.txt changed, not the set of bundles or their dependencies.
        EXPECT_EQ(e.IsMaJia, e.Name != ABDLManager::GetStringByMd5("data/one.txt")) << e.Name;
    }
}

// Keys are paths relative to `dir`, so trees in different folders compare equal when their
// contents do, and the map sorts away the order in which the directory is walked.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        if (e.is_regular_file()) {
            files[std::filesystem::relative(e.path(), dir).string()] = *ReadAll(e.path().string());
        }
    }
    return files;
}

TEST_F(BundlerTest, TheSameInputGivesByteIdenticalOutput) {
    bundler::Build(Opts(_world.Root() + "/first"));
    bundler::Build(Opts(_world.Root() + "/second"));
    auto first = Snapshot(_world.Root() + "/first");
    // Store and package each hold the nine files and a version file: 2 * 9 + 2 = 20. The count
    // also keeps two empty trees from passing as identical.
    EXPECT_EQ(first.size(), 2u * 9 + 2);
    EXPECT_EQ(first, Snapshot(_world.Root() + "/second"));
}

TEST_F(BundlerTest, ThePackageCanHoldOnlyWhatTheStartNeeds) {
    std::string out = _world.Root() + "/out";
    bundler::Options o = Opts(out);
    o.package = bundler::PackageMode::Local;
    bundler::Result r = bundler::Build(o);
    EXPECT_FALSE(r.packageVersion.IsResFull);
    // The four are ui/a.prefab, the manifest and the two script bundles.
    EXPECT_EQ(r.packageVersion.ResFileByName.Count(), 4u);
    EXPECT_TRUE(engine::files::Exists(Streaming(out, "ui/a.prefab")));
    // Being a dependency of a local bundle does not make a bundle local: ui/a.prefab needs mats/b,
    // which is still left to the store.
    EXPECT_FALSE(engine::files::Exists(Streaming(out, "mats/b")));
    EXPECT_EQ(r.storeVersion.ResFileByName.Count(), 9u);
}

TEST_F(BundlerTest, FaultsOfTheInputAreReportedNamingTheFile) {
    struct Case {
        const char* name;
        // The cases capture nothing and receive the fixture as an argument; each spoils one thing
        // in an otherwise valid tree.
        std::function<void(BundlerTest&)> change;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"a file in two bundles",
         [](BundlerTest& t) {
             t.Put("map.json", R"({"bundles": [{"name": "x", "assets": ["Data/one.txt"]},
                                                    {"name": "y", "assets": ["Data/*.txt"]}]})");
         },
         "Data/one.txt is in two bundles: x and y"},
        {"a reference to a missing file",
         [](BundlerTest& t) {
             t.Put("Materials/B.mat", R"({"shader": "S", "properties": {"_T": {"texture": "Gone.png"}}})");
         },
         "Materials/B.mat refers to Gone.png, which is not in the source tree"},
        {"a pattern without matches",
         [](BundlerTest& t) {
             t.Put("map.json", R"({"bundles": [{"name": "x", "assets": ["Nothing/*.png"]}]})");
         },
         "the pattern Nothing/*.png of the bundle map matches no file"},
        {"a scene with other assets",
         [](BundlerTest& t) {
             t.Put("map.json",
                   R"({"bundles": [{"name": "x", "assets": ["Scenes/Town.kestrel", "Data/one.txt"]}]})");
         },
         "bundle x mixes scenes with other assets"},
        {"a reserved bundle name",
         [](BundlerTest& t) {
             // Lower-cased, this name equals that of the manifest's bundle, so the check has to
             // follow the change of case.
             t.Put("map.json", R"({"bundles": [{"name": "StreamingAssets", "assets": ["Data/one.txt"]}]})");
         },
         "the bundle name streamingassets is used twice or reserved"},
        {"an unknown component type",
         [](BundlerTest& t) { t.Put("UI/A.prefab", R"({"components": [{"type": "Nope"}]})"); },
         "UI/A.prefab: object 'New Object': 'Nope' is not a component type"},
        {"a picture that does not decode", [](BundlerTest& t) { t.Put("Textures/C.png", "not a picture"); },
         "Textures/C.png: not a picture that decodes"},
        {"a map that is not JSON", [](BundlerTest& t) { t.Put("map.json", "{"); },
         "map.json: not valid JSON"},
        // A misspelt key would leave its setting out: the top level would build only the manifest.
        {"a misspelt top-level key",
         [](BundlerTest& t) { t.Put("map.json", R"({"bundle": [{"each": "Data/**"}]})"); },
         "map.json: the map has an unknown key \"bundle\""},
        {"a misspelt key of a bundle",
         [](BundlerTest& t) { t.Put("map.json", R"({"bundles": [{"each": "Data/**", "locale": true}]})"); },
         "map.json: bundle 1 has an unknown key \"locale\""},
        {"a misspelt key of the scripts",
         [](BundlerTest& t) { t.Put("map.json", R"({"scripts": {"lau": "Script/Lua"}})"); },
         "map.json: scripts has an unknown key \"lau\""},
        {"a misspelt key of a prefab object",
         [](BundlerTest& t) { t.Put("UI/A.prefab", R"({"name": "A", "postion": [1, 2, 3]})"); },
         "UI/A.prefab: object 'A': unknown key \"postion\""},
        {"a misspelt key of a child's component",
         [](BundlerTest& t) {
             // The message must name the child B that holds the component, not the root object A.
             t.Put("UI/A.prefab", R"({"name": "A", "children": [{"name": "B",
                 "components": [{"type": "MeshRenderer", "feilds": {}}]}]})");
         },
         "UI/A.prefab: object 'B', component 'MeshRenderer': unknown key \"feilds\""},
        {"a source larger than the version file can state",
         [](BundlerTest& t) {
             t.Put("Data/huge.txt", "");
             // Sparse: it takes no room on the disk, and it must not be read into memory either.
             std::filesystem::resize_file(t._src + "/Data/huge.txt", std::uintmax_t{1} << 31);
         },
         "Data/huge.txt is larger than the version file can state"},
    };
    for (const auto& c : cases) {
        // Restores the files that the previous case overwrote, so each case starts from the valid
        // tree.
        SetUp();
        c.change(*this);
        try {
            bundler::Build(Opts(_world.Root() + "/bad"));
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const bundler::BundlerError& e) {
            // Only part of the message is compared, which leaves room for text around it such as a
            // folder. An exception of another type is not caught here and fails the test.
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

}  // namespace

namespace {

TEST(GlobMatch, MatchesWithinPartsAndAcrossThemWithDoubleStars) {
    struct Case {
        const char* pattern;
        const char* path;
        bool matches;
    };
    const Case cases[] = {
        {"Textures/*.png", "Textures/C.png", true},
        {"Textures/*.png", "Textures/sub/C.png", false},
        {"Textures/?.png", "Textures/C.png", true},
        {"Textures/?.png", "Textures/CD.png", false},
        {"*a*b", "xaxxb", true},
        {"*a*b", "xaxxbx", false},
        {"a*", "a", true},
        {"**", "any/depth/file", true},
        {"Data/**", "Data/one.txt", true},
        {"Data/**/x.txt", "Data/x.txt", true},
        {"Data/**/x.txt", "Data/a/b/x.txt", true},
        {"Data/**/x.txt", "Data/a/b/y.txt", false},
        {"**/b/**/c", "a/b/x/b/c", true},
        {"**/b/**/c", "a/b/x/c/d", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bundler::GlobMatch(c.pattern, c.path), c.matches) << c.pattern << " on " << c.path;
    }
}

TEST(GlobMatch, PatternsOfManyStarsOnNearMissesEndQuickly) {
    // Backtracking over every star would take about 60^20 steps on each of these.
    std::string stars;
    for (int i = 0; i < 20; ++i) {
        stars += "*a";
    }
    // Twenty pairs of star and letter leave countless ways to share out the 60 letters, and all
    // fail on the missing b. There is no time limit in the test; a matcher that tried them all
    // would simply not finish.
    EXPECT_FALSE(bundler::GlobMatch(stars + "*b", std::string(60, 'a')));
    EXPECT_TRUE(bundler::GlobMatch(stars + "*b", std::string(60, 'a') + "b"));
    std::string parts, path;
    for (int i = 0; i < 20; ++i) {
        parts += "**/a/";
        path += "a/";
    }
    // The right side is built before it is appended, so the 20 parts become 20 + 40 = 60, the same
    // size as the letters above.
    path += path + path;
    EXPECT_FALSE(bundler::GlobMatch(parts + "b", path + "c"));
    EXPECT_TRUE(bundler::GlobMatch(parts + "b", path + "b"));
}

}  // namespace

namespace {

TEST_F(BundlerTest, ReportsEachBundleAndWhatANewVersionChanges) {
    const std::string out = _world.Root() + "/out";
    bundler::Result first = bundler::Build(Opts(out));
    // Built from the result's own name for the version file; the store adds the version number 3.
    const std::string oldVersionFile = out + "/store/" + first.versionFileName + "_3";

    rapidjson::Document report;
    const std::string json = bundler::ReportJson(first);
    report.Parse(json.c_str());
    ASSERT_FALSE(report.HasParseError()) << json;
    EXPECT_EQ(report["version"].GetInt(), 3);
    ASSERT_EQ(report["bundles"].Size(), first.files.size());
    // Points into `report`, so the document must stay alive and unparsed again while it is used.
    const rapidjson::Value* prefab = nullptr;
    for (const auto& b : report["bundles"].GetArray()) {
        if (std::string(b["name"].GetString()) == "ui/a.prefab") {
            prefab = &b;
        }
    }
    ASSERT_NE(prefab, nullptr) << json;
    const std::string stored = (*prefab)["storedName"].GetString();
    EXPECT_EQ(stored, ABDLManager::GetStringByMd5("ui/a.prefab"));
    auto bytes = ReadAll(out + "/store/" + stored + "_" + (*prefab)["md5"].GetString());
    ASSERT_TRUE(bytes) << "the report names the stored file";
    EXPECT_EQ((*prefab)["size"].GetUint64(), bytes->size());
    EXPECT_EQ((*prefab)["md5"].GetString(), bundler::Md5Hex(*bytes));
    EXPECT_TRUE((*prefab)["local"].GetBool());
    // The direct list holds mats/b alone; the full list adds tex/c, which is reached through it.
    EXPECT_EQ((*prefab)["dependencies"].Size(), 1u);
    EXPECT_EQ(std::string((*prefab)["dependencies"][0].GetString()), "mats/b");
    EXPECT_EQ((*prefab)["allDependencies"].Size(), 2u);

    // The next version: one file changed, one added, one removed.
    Put("Data/one.txt", "one, again");
    Put("Data/three.txt", "3");
    std::filesystem::remove(_src + "/Data/deep/two.txt");
    // Same output folder on purpose: versions live side by side in a store, and the old version
    // file is read only after the second build, which must have left it in place.
    bundler::Options o = Opts(out);
    o.version = 4;
    bundler::Result second = bundler::Build(o);
    auto oldText = ReadAll(oldVersionFile);
    ASSERT_TRUE(oldText);
    bundler::VersionDiff diff = bundler::DiffVersions(second, HotFixVersion::Read(*oldText));
    auto names = [](const std::vector<bundler::VersionChange>& list) {
        std::vector<std::string> found;
        for (const auto& c : list) {
            // A dropped file is known only from the old version file, which has hashed names, so
            // its logical name is empty and the stored name stands in.
            found.push_back(c.logicalName.empty() ? c.storedName : c.logicalName);
        }
        return found;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(names(diff.added), V{"data/three.txt"});
    // The manifest lists the bundles, so it changes with them.
    EXPECT_EQ(names(diff.changed), (V{"data/one.txt", "streamingassets"}));
    EXPECT_EQ(names(diff.dropped), V{ABDLManager::GetStringByMd5("data/deep/two.txt")});
    // Adds up the new sizes of the one added and two changed files. Dropped and unchanged files
    // cost a player nothing.
    int64_t download = 0;
    for (const auto& f : second.files) {
        if (f.logicalName == "data/three.txt" || f.logicalName == "data/one.txt" ||
            f.logicalName == "streamingassets") {
            download += static_cast<int64_t>(f.bytes.size());
        }
    }
    EXPECT_EQ(diff.downloadBytes, download);
    const std::string text = bundler::DiffText(diff);
    EXPECT_NE(text.find("+ data/three.txt ("), std::string::npos) << text;
    EXPECT_NE(text.find("- " + ABDLManager::GetStringByMd5("data/deep/two.txt")), std::string::npos) << text;
    EXPECT_NE(text.find("version 3 to 4: 1 added, 2 changed, 1 dropped; a player downloads " +
                        std::to_string(download) + " bytes"),
              std::string::npos)
        << text;
}

TEST_F(BundlerTest, APlantedLinkAtATemporaryNameIsNotWrittenThrough) {
    const std::string out = _world.Root() + "/out";
    const std::string victim = _world.Root() + "/victim.txt";
    // Lands beside the source tree, outside everything the build reads or writes.
    Put("../victim.txt", "untouched");
    engine::files::EnsureDirectory(out + "/store");
    const std::string version = out + "/store/" + ABDLManager::GetStringByMd5("Version") + "_3";
    // The name that the version file would have with .tmp added is taken by a link before the
    // build starts. If the build opened that name and wrote through the link, the victim's text
    // would be replaced.
    std::filesystem::create_symlink(victim, version + ".tmp");
    bundler::Build(Opts(out));
    EXPECT_EQ(ReadAll(victim), std::string("untouched"));
    EXPECT_TRUE(HotFixVersion::Read(*ReadAll(version)).IsResFull) << "the version file itself is written";
}

TEST_F(BundlerTest, TheProgramsExitStatusTellsUsageErrorsFromFailures) {
    using kestrel::testing::RunProgram;
    const std::string out = _world.Root() + "/out";
    const std::vector<std::string> base = {"--source",           _src, "--map", _src + "/map.json",
                                           "--resource-version", "3"};
    // Puts the arguments that every run needs in front. They name no output folder, which is why
    // the empty case below ends as a usage error.
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = base;
        args.insert(args.end(), extra.begin(), extra.end());
        return RunProgram("kestrel-bundle", args);
    };
    auto built = with({"--store", out + "/store", "--quiet", "--report", out + "/report.json"});
    EXPECT_EQ(built.status, 0) << built.err;
    EXPECT_TRUE(engine::files::Exists(out + "/report.json"));
    const std::string oldVersion = out + "/store/" + ABDLManager::GetStringByMd5("Version") + "_3";
    // The same source and version built into a second store differ in nothing from the first, so
    // all counts and the download are zero. This relies on the output being byte-identical.
    auto diff = with({"--store", out + "/store2", "--quiet", "--diff", oldVersion});
    EXPECT_EQ(diff.status, 0) << diff.err;
    EXPECT_NE(diff.out.find("version 3 to 3: 0 added, 0 changed, 0 dropped; a player downloads 0 bytes"),
              std::string::npos)
        << diff.out;

    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    // Status 2 stands for a command line that cannot be used, 0 for success. --version makes the
    // program name itself and end with 0, even with a value after it; the number of the build is
    // set by --resource-version.
    const std::vector<Case> cases = {
        {{}, 2, "give an output folder"},
        {{"--store", out, "--version", "3"}, 0, "kestrel-bundle "},
        {{"--store", out, "--resource-version", "-1"}, 2, "must not be negative"},
        {{"--store", out, "--bogus"}, 2, "--bogus"},
    };
    for (const auto& c : cases) {
        auto r = with(c.args);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        // Both streams are searched together, so a case does not fix which one carries the
        // message.
        EXPECT_NE((r.out + r.err).find(c.says), std::string::npos) << r.out << r.err;
    }
    // Runs the program directly, because `with` would add the very --map that has to be absent.
    EXPECT_EQ(RunProgram("kestrel-bundle", {"--source", _src, "--store", out}).status, 2)
        << "--map is required";
    // A fault of the input is a failure of the run.
    Put("map.json", "{");
    // The command line is complete here, so the broken map gives status 1 and not 2.
    auto failed = with({"--store", out});
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("not valid JSON"), std::string::npos) << failed.err;
}

}  // namespace
