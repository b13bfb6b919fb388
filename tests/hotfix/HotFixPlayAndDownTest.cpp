// Downloads while playing against the local store: files needed before the start go through the
// worker, the rest wait for the task; urgent files jump the queue, two asks share one download, the
// failure codes, and the final version file.
#include <gtest/gtest.h>

#include <sstream>

#include "DevServer.h"
#include "HotFixFixture.h"
#include "engine/core/Files.h"
#include "hotfix/HotFixDisk.h"
#include "hotfix/HotFixManager.h"
#include "hotfix/HotFixWork.h"
#include "launch/host/HotFixBundleUpdates.h"
#include "launch/host/TotalManager.h"
#include "launch/paths/AssetDataPath.h"

namespace {

using hotfixtest::File;
using hotfixtest::Md5;

// Drives the download task by hand, starting each test from the state SetUp leaves: version 2
// installed, the game launched, bb00 stored and bb01 to bb06 still pending. The tests ask for
// files, step frames and make the store or the disk fail. They read the outcome from the bytes in
// the persistent folder, the order of lines in the persistent version file and the request counts
// at the server. Those counts are looked up by the key built here, so a file's content is part of
// its store name.
std::string Store(const File& f) {
    return f.name + "_" + Md5(f.bytes);
}

// The names of the entries in a version text after its first line, in order.
std::vector<std::string> Names(const std::string& text) {
    std::vector<std::string> names;
    std::istringstream in(text);
    std::string line;
    // Drops the version line, so "2,False" followed by "bb00,..." gives just bb00.
    std::getline(in, line);
    while (std::getline(in, line)) {
        if (!line.empty()) {
            names.push_back(line.substr(0, line.find(',')));
        }
    }
    return names;
}

class PlayAndDownTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before RunUpdate, so that the update leaves the files not marked as needed first to
        // the task.
        AssetDataPath::HotFixPlayAndDown = true;
        // With one download at a time, the order of lines in the version file is the order in
        // which the task chose the files.
        HotFixWork::FilesInFlight = 1;
        files = {{"bb00", "needed first", true}};
        for (int i = 1; i <= 6; ++i) {
            // Sizes and letters differ, so bb03 is 3003 times 'd' and a mix-up shows in the byte
            // comparison. Since bb00 sits at index 0, files[i] is bb0i.
            files.push_back({"bb0" + std::to_string(i), std::string(3000 + i, static_cast<char>('a' + i))});
        }
        fx.Package(1, {});
        fx.Publish(2, files);
        // A fatal failure in SetUp keeps the test body from running, so no test uses a null
        // manager.
        ASSERT_TRUE(fx.RunUpdate());
        ASSERT_TRUE(fx.Launched());
        manager = HotFixManager::GetInstance();
    }

    bool StepUntilComplete() {
        return fx.Step([&] { return manager->IsHoxFixComplete(); });
    }

    // Declared first and so destroyed last, after the test's own reference to the manager is gone.
    hotfixtest::Fixture fx;
    std::vector<File> files;
    std::shared_ptr<HotFixManager> manager;
};

TEST_F(PlayAndDownTest, OnlyLocalFilesAreFetchedBeforeTheStartAndTheRestWaitsToBeAsked) {
    EXPECT_EQ(engine::files::ReadAll(fx.PersistentPath("bb00")), files[0].bytes);
    // True means still to be fetched, not part of the update: bb00 is already stored and gives
    // false, as bb03 does at the end.
    EXPECT_TRUE(manager->IsHotFixFile("bb03"));
    EXPECT_FALSE(manager->IsHotFixFile("bb00"));
    EXPECT_FALSE(manager->IsHoxFixComplete());
    fx.World().StepFrames(5);
    EXPECT_EQ(fx.Requests(Store(files[1])), 0);
    EXPECT_EQ(Names(fx.PersistentVersion()), std::vector<std::string>{"bb00"});

    manager->StartPlayAndDown();
    ASSERT_TRUE(StepUntilComplete());
    // With every file stored the version file is the remote one, verbatim.
    EXPECT_EQ(fx.PersistentVersion(), fx.StoreVersionText());
    for (const auto& f : files) {
        EXPECT_EQ(engine::files::ReadAll(fx.PersistentPath(f.name)), f.bytes) << f.name;
    }
    EXPECT_FALSE(manager->IsHotFixFile("bb03"));
}

TEST_F(PlayAndDownTest, UrgentThenSoonThenBackgroundEvenWhileRunning) {
    // Stop the chain before its end (the last file fails) to read the order of the stored lines.
    devserver::Faults faults;
    // bb03 is the next background file after bb02, so when it fails, each of the three priorities
    // has been served and bb05 has not been reached.
    faults.wrongBodyFor = Store(files[3]);  // bb03
    fx.Services().Server().SetFaults(faults);
    std::vector<int> codes;
    manager->LuaPlayAndDownEvent([&](int code) { codes.push_back(code); });
    manager->StartPlayAndDown();
    // bb04 is asked for before bb06 but stored after it: urgency beats the order of asking.
    manager->SequenceHoxFixFile("bb04");
    manager->LoadHoxFixFile("bb06", [](HotFixEvent, const std::string&) {});
    ASSERT_TRUE(fx.Step([&] { return !codes.empty(); }));
    EXPECT_EQ(codes, std::vector<int>{2});
    // bb01 was already running; then urgent bb06, soon bb04, background bb02, and bb03 failed.
    EXPECT_EQ(Names(fx.PersistentVersion()),
              (std::vector<std::string>{"bb00", "bb01", "bb06", "bb04", "bb02"}));
}

TEST_F(PlayAndDownTest, TwoAsksForOneFileShareOneDownloadAndBothCallbacksGetTheBytes) {
    std::vector<std::string> got;
    auto ask = [&](HotFixEvent event, const std::string& bytes) {
        got.push_back(event == HotFixEvent::Complete ? bytes : "<error>");
    };
    // There is no StartPlayAndDown here. Asking for a file sets the task going, and it then
    // carries on with the remaining files until complete.
    manager->LoadHoxFixFile("bb03", ask);
    manager->LoadHoxFixFile("bb03", ask);
    ASSERT_TRUE(fx.Step([&] { return got.size() == 2; }));
    EXPECT_EQ(got, (std::vector<std::string>{files[3].bytes, files[3].bytes}));
    EXPECT_EQ(fx.Requests(Store(files[3])), 1);
    EXPECT_FALSE(manager->IsHotFixFile("bb03"));
    ASSERT_TRUE(StepUntilComplete());
    EXPECT_EQ(got.size(), 2u);
}

TEST_F(PlayAndDownTest, DownloadFailurePausesAndStartResumesWithTheSameCallbacks) {
    devserver::Faults faults;
    faults.failEveryNth = 1;
    fx.Services().Server().SetFaults(faults);
    std::vector<int> codes;
    manager->LuaPlayAndDownEvent([&](int code) { codes.push_back(code); });
    int arrived = 0;
    manager->LoadHoxFixFile("bb02", [&](HotFixEvent event, const std::string&) {
        // An error adds 100, so a final value of 1 proves one completion and no error call.
        arrived += event == HotFixEvent::Complete ? 1 : 100;
    });
    ASSERT_TRUE(fx.Step([&] { return !codes.empty(); }));
    EXPECT_EQ(codes, std::vector<int>{2});
    EXPECT_EQ(arrived, 0);  // the file's callback waits for a later run
    fx.World().StepFrames(5);
    EXPECT_EQ(codes.size(), 1u);  // paused: nothing more was tried

    fx.Services().Server().SetFaults({});
    // bb02 is not asked for again; its callback was kept through the failure and fires in this
    // run.
    manager->StartPlayAndDown();
    ASSERT_TRUE(StepUntilComplete());
    EXPECT_EQ(arrived, 1);
    EXPECT_EQ(codes.size(), 1u);
}

// Thrown from the hook that runs before a commit: the bytes arrive but cannot be stored, which
// gives code 1 instead of the download failure's 2.
void FailingCommit(const std::string&) {
    throw std::runtime_error("no space left on device");
}

TEST_F(PlayAndDownTest, StoringFailureStopsTheTaskForThisRun) {
    std::vector<int> codes;
    manager->LuaPlayAndDownEvent([&](int code) { codes.push_back(code); });
    HotFixDisk::SetBeforeCommitHookForTesting(&FailingCommit);
    manager->StartPlayAndDown();
    // Kept in a variable because a failing ASSERT_TRUE returns at once and would leave the global
    // hook installed for later tests.
    const bool failed = fx.Step([&] { return !codes.empty(); });
    HotFixDisk::SetBeforeCommitHookForTesting(nullptr);
    ASSERT_TRUE(failed);
    EXPECT_EQ(codes, std::vector<int>{1});
    EXPECT_FALSE(engine::files::Exists(fx.PersistentPath("bb01")));
    EXPECT_EQ(Names(fx.PersistentVersion()), std::vector<std::string>{"bb00"});

    int before = 0;
    for (const auto& f : files) {
        before += fx.Requests(Store(f));
    }
    // After a download failure this call resumes the task. After a storing failure neither it nor
    // an urgent ask may cause a request, so the sums over all files must match.
    manager->StartPlayAndDown();
    manager->LoadHoxFixFile("bb05", [](HotFixEvent, const std::string&) {});
    fx.World().StepFrames(10);
    int after = 0;
    for (const auto& f : files) {
        after += fx.Requests(Store(f));
    }
    EXPECT_EQ(after, before);
    EXPECT_EQ(codes.size(), 1u);
    EXPECT_FALSE(manager->IsHoxFixComplete());
}

TEST_F(PlayAndDownTest, TheBundlesReachTheTaskThroughWhatTheScriptHostInstalls) {
    TotalManager::GetInstance();
    BundleUpdates* updates = BundleUpdates::Current();
    // dynamic_cast gives null for a null pointer as well as for another type, so this also covers
    // nothing being installed.
    ASSERT_NE(dynamic_cast<HotFixBundleUpdates*>(updates), nullptr);
    EXPECT_TRUE(updates->HasPendingDownloads());
    EXPECT_TRUE(updates->IsHotFixFile("bb04"));
    EXPECT_FALSE(updates->IsHotFixFile("bb00"));
    std::vector<BundleUpdates::Bytes> got;
    updates->LoadHoxFixFile("bb04", [&](bool complete, const BundleUpdates::Bytes& bytes) {
        EXPECT_TRUE(complete);
        got.push_back(bytes);
    });
    ASSERT_TRUE(fx.Step([&] { return !got.empty(); }));
    EXPECT_EQ(std::string(got[0].begin(), got[0].end()), files[4].bytes);
    ASSERT_TRUE(StepUntilComplete());
    EXPECT_FALSE(updates->HasPendingDownloads());
}

}  // namespace
