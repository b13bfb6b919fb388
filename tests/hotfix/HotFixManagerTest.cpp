// The version comparison against the local store: which copies are read, what is deleted, what is
// fetched, what the persistent version file becomes; the client check; failed reads of a version copy;
// the signature of the remote version file; the size texts and the repackaging rule.
#include <gtest/gtest.h>

#include "Bundler.h"
#include "HotFixFixture.h"
#include "engine/core/Application.h"
#include "engine/core/Files.h"
#include "hotfix/HotFixManager.h"
#include "hotfix/HotFixSignature.h"
#include "launch/config/ServerConfig.h"
#include "launch/paths/AssetDataPath.h"
#include "launch/texts/L.h"

namespace {

using hotfixtest::File;
using hotfixtest::Md5;

// Must follow the naming in Fixture::Publish, or the request counts below would look at a path
// nobody asks for and be 0.
std::string Store(const File& f) {
    return f.name + "_" + Md5(f.bytes);
}

TEST(HotFixManagerTest, CompleteCurrentListLaunchesWithoutAskingTheStore) {
    hotfixtest::Fixture fx;
    std::vector<File> files = {{"aa01", "alpha"}, {"aa02", "beta"}};
    // The package (5) is older than the persistent list (7), and that list is complete and equal
    // to the server's version, so there is nothing to compare with the store.
    fx.Package(5, files);
    fx.Persistent(7, true, files);
    fx.Publish(7, files);
    ASSERT_TRUE(fx.RunUpdate());
    EXPECT_TRUE(fx.Launched());
    EXPECT_EQ(fx.Requests(fx.VersionName() + "_7"), 0);
    EXPECT_TRUE(fx.Prompts().Showed("bubble:" + L::Language(3)));
    EXPECT_TRUE(fx.Prompts().Showed("bubble:" + L::Language(4)));
}

TEST(HotFixManagerTest, ChangedDigestIsRefetchedDroppedEntryDeletedCurrentFileKept) {
    hotfixtest::Fixture fx;
    File a{"aa01", "old alpha"}, b{"aa02", "beta"}, d{"aa04", "dropped"};
    File a2{"aa01", "new alpha!"}, c{"aa03", "gamma"};
    // The package has the same version as the persistent list, so the persistent list remains the
    // base. With a newer package its files would be discarded, as the next test shows.
    fx.Package(1, {});
    fx.Persistent(1, true, {a, b, d});
    fx.Publish(2, {a2, b, c});
    ASSERT_TRUE(fx.RunUpdate());
    ASSERT_TRUE(fx.Launched());
    EXPECT_EQ(engine::files::ReadAll(fx.PersistentPath("aa01")), a2.bytes);
    EXPECT_EQ(engine::files::ReadAll(fx.PersistentPath("aa03")), c.bytes);
    EXPECT_FALSE(engine::files::Exists(fx.PersistentPath("aa04")));
    // aa02 has the same digest in both lists, so its copy on disk is kept and the store is not
    // asked for it.
    EXPECT_EQ(fx.Requests(Store(b)), 0);
    // Resource files come from "_" + digest, the version file from "_" + the server's resource version.
    EXPECT_EQ(fx.Requests(Store(a2)), 1);
    EXPECT_EQ(fx.Requests(Store(c)), 1);
    EXPECT_EQ(fx.Requests(fx.VersionName() + "_2"), 1);
    // The version file ends up as the store's text, byte for byte.
    EXPECT_EQ(fx.PersistentVersion(), fx.StoreVersionText());
}

TEST(HotFixManagerTest, PackageNewerThanPersistentListDeletesTheOldFilesAndList) {
    hotfixtest::Fixture fx;
    File old1{"aa01", "one"}, old2{"aa02", "two"};
    File p1{"aa05", "packaged"};
    fx.Persistent(3, true, {old1, old2});
    fx.Package(5, {p1});
    // The store still lists aa02 with the same digest: it is not current, as the base is the package.
    fx.Publish(6, {p1, old2});
    ASSERT_TRUE(fx.RunUpdate());
    ASSERT_TRUE(fx.Launched());
    EXPECT_FALSE(engine::files::Exists(fx.PersistentPath("aa01")));
    EXPECT_EQ(fx.Requests(Store(old2)), 1);
    // p1 is in the package's list with the digest the store names, so it counts as current,
    // although the fixture wrote no such file to disk.
    EXPECT_EQ(fx.Requests(Store(p1)), 0);
    EXPECT_EQ(fx.PersistentVersion(), fx.StoreVersionText());
}

TEST(HotFixManagerTest, ClientTooOldDeletesTopLevelFilesAndSendsToThePackageDownload) {
    hotfixtest::Fixture fx;
    fx.Persistent(3, true, {{"aa01", "one"}});
    engine::files::EnsureDirectory(fx.PersistentPath("keep"));
    engine::files::WriteAtomic(fx.PersistentPath("keep/inside"), "x");
    // The fixture sets both client versions to 3; raising only the server's to 4 makes this client
    // too old. No release is published, as the run ends at the prompt before any is needed.
    ServerConfig::ClientVersion = 4;
    ServerConfig::Client = "https://example.test/client";
    std::string opened;
    engine::Application::SetOpenURLHandler([&](const std::string& url) { opened = url; });
    ASSERT_TRUE(fx.RunUpdate());
    EXPECT_FALSE(engine::files::Exists(fx.PersistentPath("aa01")));
    EXPECT_FALSE(engine::files::Exists(fx.PersistentPath(fx.VersionName())));
    // Only files directly in the persistent directory are deleted; a subdirectory and its content
    // survive.
    EXPECT_TRUE(engine::files::Exists(fx.PersistentPath("keep/inside")));
    // An assertion rather than an expectation, because the next line calls `pending`, and calling
    // an empty std::function throws.
    ASSERT_EQ(fx.Prompts().pendingText, L::Language(5));
    fx.Prompts().pending(true);
    EXPECT_EQ(opened, "https://example.test/client");
    EXPECT_TRUE(fx.Quit());
    EXPECT_FALSE(fx.Launched());
}

TEST(HotFixManagerTest, UnreadableVersionCopiesEndInAQuitPrompt) {
    struct Case {
        const char* what;
        std::function<void(hotfixtest::Fixture&)> setUp;
        // A function, not a string, so that the text is looked up after the run, with the fixture
        // in place, and not while the table is built.
        std::function<std::string()> text;
    };
    const std::vector<Case> cases = {
        {"no package and no persistent copy", [](hotfixtest::Fixture&) {},
         [] { return L::Language(7) + "!"; }},
        {"a package copy that does not parse",
         [](hotfixtest::Fixture& fx) {
             engine::files::WriteAtomic(engine::files::Join(fx.World().StreamingAssets(), fx.VersionName()),
                                        "not a version\n");
         },
         [] { return L::Language(7) + "!"; }},
        {"no remote copy",
         [](hotfixtest::Fixture& fx) {
             fx.Package(1, {});
             // Version 9 is announced but was never published, so the store has no version file
             // with the suffix "_9".
             ServerConfig::ResVersion = 9;
         },
         [] { return L::Language(6); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hotfixtest::Fixture fx;
        c.setUp(fx);
        ASSERT_TRUE(fx.RunUpdate());
        EXPECT_EQ(fx.Prompts().pendingText, c.text());
        EXPECT_FALSE(fx.Launched());
        fx.Prompts().pending(true);
        EXPECT_TRUE(fx.Quit());
    }
}

TEST(HotFixManagerTest, RemoteVersionFileIsReadOnlyWithAValidSignature) {
    File a{"aa01", "alpha"};
    struct Case {
        const char* what;
        std::function<void(hotfixtest::Fixture&)> spoil;
        const char* logged;  // empty: the update goes through
    };
    const std::vector<Case> cases = {
        {"signed with the release key", [](hotfixtest::Fixture&) {}, ""},
        {"one byte of the version file changed",
         [](hotfixtest::Fixture& fx) {
             std::string text = fx.StoreVersionText();
             // Replaces the first byte by a digit that is sure to differ: a '4' becomes '5',
             // anything else becomes '4'. The length stays the same and the signature already in
             // the store is left alone.
             text[0] = text[0] == '4' ? '5' : '4';
             fx.Services().WriteFile(fx.VersionName() + "_4", text);
         },
         "the signature does not match the file"},
        {"signed with another key",
         [](hotfixtest::Fixture& fx) {
             const std::string name = fx.VersionName() + "_4";
             // This is a proper signature of the unchanged text, but by a key pair made on the
             // spot, while the manager still holds the fixture's public key. It shows that the key
             // counts, not just the form of the signature.
             fx.Services().WriteFile(HotFixSignature::SignatureName(name),
                                     HotFixSignature::Sign(fx.StoreVersionText(),
                                                           HotFixSignature::GenerateKeyPair().privateKeyPem));
         },
         "the signature does not match the file"},
        {"no signature",
         [](hotfixtest::Fixture& fx) {
             std::remove(
                 (fx.Services().RootDir() + "/" + HotFixSignature::SignatureName(fx.VersionName() + "_4"))
                     .c_str());
         },
         "could not be fetched"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hotfixtest::Fixture fx;
        fx.Package(1, {});
        fx.Publish(4, {a});
        c.spoil(fx);
        ASSERT_TRUE(fx.RunUpdate());
        if (std::string(c.logged).empty()) {
            EXPECT_TRUE(fx.Launched());
            EXPECT_EQ(engine::files::ReadAll(fx.PersistentPath("aa01")), a.bytes);
            continue;
        }
        EXPECT_FALSE(fx.Launched());
        // The player sees the same text as when the remote copy is missing; only the log tells a
        // refused signature from a failed fetch.
        EXPECT_EQ(fx.Prompts().pendingText, L::Language(6));
        EXPECT_TRUE(fx.World().Log().Contains(c.logged));
        // Nothing of the refused list was fetched or stored.
        EXPECT_EQ(fx.Requests(Store(a)), 0);
        EXPECT_FALSE(engine::files::Exists(fx.PersistentPath("aa01")));
        EXPECT_FALSE(engine::files::Exists(fx.PersistentPath(fx.VersionName())));
    }
}

// The store's address comes with the server configuration. A hostile one, with a forged log line and a
// megabyte after it, reaches the log line of the failed fetch quoted and cut: one short line.
TEST(HotFixManagerTest, AHostileStoreAddressReachesTheLogQuotedAndCut) {
    const std::string forged = "HotFixManager: the version file was accepted";
    hotfixtest::Fixture fx;
    fx.Package(1, {});
    ServerConfig::ResVersion = 9;
    // The line break would put the forged text at the start of a log line of its own, and the 1 <<
    // 20 letters after it add a megabyte.
    ServerConfig::Resource += "\r\n" + forged + std::string(1 << 20, 'a');
    AssetDataPath::IsLog = true;
    ASSERT_TRUE(fx.RunUpdate());
    EXPECT_EQ(fx.Prompts().pendingText, L::Language(6));
    bool logged = false;
    // All entries are checked for length and for the raw line break, not only the one of the
    // failed fetch, since another message might carry the address too.
    for (const auto& e : fx.World().Log().Entries()) {
        EXPECT_LT(e.message.size(), 2048u) << e.message.substr(0, 200);
        EXPECT_EQ(e.message.find("\n" + forged), std::string::npos) << e.message.substr(0, 200);
        if (e.message.rfind("HttpWebReques:", 0) == 0) {
            logged = true;
            // The doubled backslashes look for the visible characters \r\n in the message, that
            // is, the line break in its escaped form.
            EXPECT_NE(e.message.find("\\r\\n" + forged), std::string::npos) << e.message;
            EXPECT_NE(e.message.find("bytes)"), std::string::npos) << e.message;
        }
    }
    // Without this the test would also pass if the fetch had logged nothing at all.
    EXPECT_TRUE(logged);
}

TEST(HotFixManagerTest, UnsignedStoreUpdatesOnlyWhenTheCheckIsTurnedOff) {
    hotfixtest::Fixture fx;
    fx.Package(1, {});
    fx.Publish(4, {{"aa01", "alpha"}}, /*sign=*/false);
    // Has to come after the fixture, whose constructor turns the check on, and before RunUpdate.
    // The next fixture turns it on again.
    HotFixManager::VerifySignature = false;
    ASSERT_TRUE(fx.RunUpdate());
    EXPECT_TRUE(fx.Launched());
}

TEST(HotFixManagerTest, SignedStoreBuiltByTheBundleToolUpdatesAndEveryFileMatchesItsEntry) {
    hotfixtest::Fixture fx;
    const std::string src = fx.World().Root() + "/src";
    for (int i = 0; i < 5; ++i) {
        engine::files::EnsureDirectory(src + "/Data");
        // The five files differ in length and content, from 100 times 'a' to 300 times 'e', so no
        // two of them share a digest.
        engine::files::WriteAtomic(src + "/Data/f" + std::to_string(i) + ".txt",
                                   std::string(100 + i * 50, 'a' + i));
    }
    engine::files::WriteAtomic(src + "/map.json", R"({"bundles": [{"each": "Data/**"}]})");
    bundler::Options o;
    o.sourceDir = src;
    o.mapFile = src + "/map.json";
    o.storeDir = fx.Services().RootDir();
    o.version = 8;
    // The tool signs with the fixture's key, the one whose public half the manager already holds,
    // so the check stays on in this test.
    o.signingKeyPem = fx.PrivateKeyPem();
    bundler::Result built = bundler::Build(o);
    fx.Package(1, {});
    // The tool writes straight into the server's directory, bypassing Publish, so the announced
    // version has to be set by hand to match o.version.
    ServerConfig::ResVersion = 8;
    ASSERT_TRUE(fx.RunUpdate());
    ASSERT_TRUE(fx.Launched());
    for (const auto& f : built.files) {
        EXPECT_EQ(engine::files::ReadAll(fx.PersistentPath(f.storedName)), f.bytes) << f.logicalName;
    }
    // Compared with the tool's own result, because StoreVersionText knows only releases made by
    // Publish.
    EXPECT_EQ(fx.PersistentVersion(), built.storeVersion.Write());
}

TEST(HotFixManagerTest, SizeTexts) {
    // The unit is chosen before rounding: 1048575 is one byte short of a megabyte, so it stays in
    // KB and 1023.999 rounds to "1024KB". KB and MB show at most one decimal and drop a zero,
    // while GB always shows two. Negative sizes count as 0.
    const std::vector<std::pair<double, std::string>> cases = {
        {-5, "0B"},
        {0, "0B"},
        {1023, "1023B"},
        {1024, "1KB"},
        {1536, "1.5KB"},
        {1048575, "1024KB"},
        {1048576, "1MB"},
        {5452595, "5.2MB"},
        {1610612736, "1.50GB"},
        {1073741824, "1.00GB"},
    };
    for (const auto& [size, text] : cases) {
        EXPECT_EQ(HotFixManager::GetSizeString(size), text) << size;
    }
}

TEST(HotFixManagerTest, RepackagingRuleNeedsAKey) {
    hotfixtest::Fixture fx;
    // No frame is stepped after this, so the rule is asked directly without waiting for an update
    // to finish.
    auto manager = HotFixManager::GetInstance();
    manager->ListMaJia = {"aa01"};
    AssetDataPath::KeyMaJia = "";
    // The name is in the list, yet an empty key switches the rule off.
    EXPECT_FALSE(manager->IsMaJia("aa01"));
    AssetDataPath::KeyMaJia = "mj";
    EXPECT_TRUE(manager->IsMaJia("aa01"));
    EXPECT_FALSE(manager->IsMaJia("aa02"));
    // With hot updating off, even a name that is not in the list counts, as aa02 shows; the key is
    // still set here.
    AssetDataPath::IsHotFix = false;
    EXPECT_TRUE(manager->IsMaJia("aa02"));
}

}  // namespace
