// An update process killed with SIGKILL at random moments and started again: at every moment the
// persistent version file names only files that are complete on disk, and at the end every file matches
// its digest, the version file is the remote one verbatim, and only interrupted files were asked for
// more than once. KESTREL_HOTFIX_KILLS and KESTREL_HOTFIX_FILES make the run longer (./dev soak).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include "DevServer.h"
#include "HotFixFixture.h"
#include "engine/core/Files.h"
#include "hotfix/HotFixDisk.h"
#include "hotfix/HotFixManager.h"
#include "hotfix/HotFixVersion.h"

namespace {

using hotfixtest::File;
using hotfixtest::Md5;

int EnvInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? std::atoi(v) : fallback;
}

pid_t Spawn(const std::vector<std::string>& args) {
    // The arguments are ready before the fork: the child of a process with threads may only exec.
    std::vector<char*> argv;
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

// Every file the persistent version file lists (past the current ones) is on disk and matches.
void ExpectListedFilesComplete(hotfixtest::Fixture& fx) {
    auto text = engine::files::ReadAll(fx.PersistentPath(fx.VersionName()));
    if (!text) {
        return;
    }
    HotFixVersion v = HotFixVersion::Read(*text);
    for (const auto& f : v.ResFileByName) {
        auto digest = HotFixDisk::DigestOfFile(fx.PersistentPath(std::string(f.Name)));
        ASSERT_TRUE(digest.has_value()) << f.Name << " is listed but missing";
        EXPECT_EQ(digest->md5, f.MD5) << f.Name;
        EXPECT_EQ(digest->size, static_cast<std::uint64_t>(f.Size)) << f.Name;
    }
}

TEST(HotFixKillTest, KilledAtRandomMomentsTheUpdateEndsCompleteWithNothingFetchedTwice) {
    const int kills = EnvInt("KESTREL_HOTFIX_KILLS", 10);
    const int count = EnvInt("KESTREL_HOTFIX_FILES", 300);
    const unsigned seed = static_cast<unsigned>(EnvInt("KESTREL_HOTFIX_SEED", 20261224));
    const int inFlight = 4;
    std::printf("kill test: %d kills, %d files, seed %u\n", kills, count, seed);

    hotfixtest::Fixture fx;
    std::mt19937 random(seed);
    std::vector<File> files;
    for (int i = 0; i < count; ++i) {
        std::string bytes(2000 + random() % 30000, '\0');
        for (auto& c : bytes) {
            c = static_cast<char>(random());
        }
        char name[16];
        std::snprintf(name, sizeof name, "f%05d", i);
        files.push_back({name, std::move(bytes)});
    }
    fx.Package(1, {});
    fx.Publish(2, files);
    // A slow store, so that kills land in the middle of transfers as well as between them.
    devserver::Faults faults;
    faults.delayMs = 2;
    faults.bytesPerSecond = 512 << 10;
    fx.Services().Server().SetFaults(faults);

    const std::string child = std::string(KESTREL_BINARY_DIR) + "/bin/hotfix_update_child";
    const std::vector<std::string> args = {
        child, fx.World().PersistentData(), fx.World().StreamingAssets(), fx.Services().Server().HttpUrl(),
        "2",   HotFixManager::SignatureKey, std::to_string(inFlight)};
    std::uniform_int_distribution<int> moment(5, 250);
    int killed = 0;
    for (int k = 0; k < kills; ++k) {
        pid_t pid = Spawn(args);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(moment(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (WIFSIGNALED(status)) {
            ++killed;
        } else {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child failed before the kill";
        }
        ExpectListedFilesComplete(fx);
    }
    pid_t pid = Spawn(args);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "the last run did not end";
    ASSERT_EQ(WEXITSTATUS(status), 0);
    std::printf("kill test: %d runs killed in the middle\n", killed);
    // The store is slow enough that most runs die in the middle; otherwise the test shows nothing.
    EXPECT_GE(killed, kills / 2);

    EXPECT_EQ(fx.PersistentVersion(), fx.StoreVersionText());
    int requests = 0;
    for (const auto& f : files) {
        const int n = fx.Requests(f.name + "_" + Md5(f.bytes));
        requests += n;
        EXPECT_LE(n, 1 + killed) << f.name;
        EXPECT_EQ(engine::files::ReadAll(fx.PersistentPath(f.name)), f.bytes) << f.name;
        EXPECT_FALSE(engine::files::Exists(HotFixDisk::PartPath(fx.PersistentPath(f.name)))) << f.name;
    }
    // Each kill interrupts at most the files started and not stored: the ones in transfer and, as many
    // again, the ones whose bodies had arrived and were being checked and stored. Each of those is asked for
    // once more.
    EXPECT_LE(requests, count + killed * 2 * inFlight);
}

}  // namespace
