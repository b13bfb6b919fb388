// The update worker against the local store: the size prompt, the version file after each stored file,
// files that arrive corrupted or truncated, resuming, parallel transfers with one retry prompt, progress,
// and a device too small for the update.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "DevServer.h"
#include "HotFixFixture.h"
#include "engine/core/Application.h"
#include "engine/core/Files.h"
#include "hotfix/HotFixDisk.h"
#include "hotfix/HotFixManager.h"
#include "hotfix/HotFixWork.h"
#include "launch/texts/L.h"

namespace {

using hotfixtest::File;
using hotfixtest::Md5;

// Joins name, underscore and MD5 into the key under which the store serves a file. The tests count
// requests by it and aim wrongBodyFor at one file with it, so it has to follow the store's naming
// exactly.
std::string Store(const File& f) {
    return f.name + "_" + Md5(f.bytes);
}

// Fills n bytes from a linear congruential generator, so the same size and seed give the same
// content on every run and a failure can be repeated. The arithmetic relies on unsigned
// wrap-around, which the language defines.
std::string Bytes(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    unsigned x = seed * 2654435761u + 1;
    for (auto& c : s) {
        x = x * 1103515245u + 12345u;
        // Takes the top byte of the state, because the low bits of such a generator repeat after
        // short periods; the lowest one merely alternates.
        c = static_cast<char>(x >> 24);
    }
    return s;
}

// Builds the short version-file entry of a file stored during an update: name, MD5 and size,
// without the fourth field that a full entry ends with.
std::string Line(const File& f) {
    return f.name + "," + Md5(f.bytes) + "," + std::to_string(f.bytes.size()) + "\n";
}

TEST(HotFixWorkTest, RefusingTheSizePromptQuitsBeforeAnyDownload) {
    hotfixtest::Fixture fx;
    File a{"aa01", Bytes(1536, 1)};
    fx.Package(1, {});
    fx.Publish(2, {a});
    std::string asked;
    fx.Prompts().answerTwoKey = [&](const std::string& text) {
        asked = text;
        return false;
    };
    ASSERT_TRUE(fx.RunUpdate());
    // 1536 / 1024 = 1.5, so the prompt has to keep one decimal and not round to whole kilobytes.
    EXPECT_EQ(asked, L::Language(12, {"1.5KB"}));
    EXPECT_TRUE(fx.Quit());
    // Three more frames give a download that started despite the refusal time to show up in the
    // request count.
    fx.World().StepFrames(3);
    EXPECT_EQ(fx.Requests(Store(a)), 0);
    EXPECT_FALSE(engine::files::Exists(fx.PersistentPath("aa01")));
    EXPECT_FALSE(fx.Launched());
}

TEST(HotFixWorkTest, CorruptedFileIsNeverStoredAndTheVersionFileListsWhatIsStoredInThreeFields) {
    hotfixtest::Fixture fx;
    // One transfer at a time fixes the order: aa01 is stored before aa02 fails, so the version
    // file can be compared as exact text below.
    HotFixWork::FilesInFlight = 1;
    File kept{"aa00", "kept", true};
    File a{"aa01", Bytes(3000, 2)}, b{"aa02", Bytes(5000, 3)};
    fx.Package(1, {});
    fx.Persistent(1, false, {kept});
    fx.Publish(2, {kept, a, b});
    devserver::Faults faults;
    faults.wrongBodyFor = Store(b);
    fx.Services().Server().SetFaults(faults);
    int retries = 0;
    fx.Prompts().answerTwoKey = [&](const std::string& text) {
        if (text == L::Language(14)) {
            ++retries;
            return false;  // leave it pending: the test looks at the disk first
        }
        return true;
    };
    ASSERT_TRUE(fx.RunUpdate());
    ASSERT_EQ(retries, 1);
    EXPECT_TRUE(fx.Quit());  // "no" quits
    EXPECT_EQ(engine::files::ReadAll(fx.PersistentPath("aa01")), a.bytes);
    EXPECT_FALSE(engine::files::Exists(fx.PersistentPath("aa02")));
    // The part file has to go as well, or a later run would resume from the bad bytes.
    EXPECT_FALSE(engine::files::Exists(HotFixDisk::PartPath(fx.PersistentPath("aa02"))));
    // The current entry in full form, then the stored file in three fields, under an incomplete line.
    EXPECT_EQ(fx.PersistentVersion(),
              "2,False\n" + std::string("aa00,") + Md5("kept") + ",4,True\n" + Line(a));
    EXPECT_TRUE(fx.World().Log().Contains("does not match its entry"));
}

TEST(HotFixWorkTest, RetryAfterACorruptedFileStoresTheGoodOne) {
    hotfixtest::Fixture fx;
    File a{"aa01", Bytes(4000, 4)};
    fx.Package(1, {});
    fx.Publish(2, {a});
    devserver::Faults faults;
    faults.wrongBodyFor = Store(a);
    fx.Services().Server().SetFaults(faults);
    fx.Prompts().answerTwoKey = [&](const std::string& text) {
        if (text == L::Language(14)) {
            fx.Services().Server().SetFaults({});  // the store is mended before "yes"
        }
        return true;
    };
    ASSERT_TRUE(fx.RunUpdate());
    ASSERT_TRUE(fx.Launched());
    EXPECT_EQ(fx.Prompts().Count("two:" + L::Language(14)), 1);
    EXPECT_EQ(engine::files::ReadAll(fx.PersistentPath("aa01")), a.bytes);
    // Compares the whole text, so any leftover of the interrupted state in the version file would
    // fail here.
    EXPECT_EQ(fx.PersistentVersion(), fx.StoreVersionText());
}

TEST(HotFixWorkTest, TruncatedTransfersResumeWhereTheyStopped) {
    hotfixtest::Fixture fx;
    File a{"aa01", Bytes(100000, 5)};
    fx.Package(1, {});
    fx.Publish(2, {a});
    devserver::Faults faults;
    // The fault stays set for the whole run and cuts each transfer after 40000 bytes, so a
    // download that began from zero every time could never reach 100000. The launch itself
    // therefore depends on the part file being kept.
    faults.dropAfterBytes = 40000;
    fx.Services().Server().SetFaults(faults);
    ASSERT_TRUE(fx.RunUpdate(2000));
    ASSERT_TRUE(fx.Launched());
    EXPECT_EQ(engine::files::ReadAll(fx.PersistentPath("aa01")), a.bytes);
    // 40000 + 40000 + 20000: each retry asked for the rest only.
    EXPECT_EQ(fx.Requests(Store(a)), 3);
    // The first two transfers break off and each leads to a retry prompt; the third completes the
    // file.
    EXPECT_EQ(fx.Prompts().Count("two:" + L::Language(14)), 2);
}

TEST(HotFixWorkTest, ResumedFileThatDoesNotMatchIsFetchedOnceMoreFromZero) {
    hotfixtest::Fixture fx;
    File a{"aa01", Bytes(20000, 6)};
    fx.Package(1, {});
    fx.Publish(2, {a});
    // A partial file from an earlier run whose bytes are not the file's.
    engine::files::WriteAtomic(HotFixDisk::PartPath(fx.PersistentPath("aa01")), std::string(5000, 'x'));
    ASSERT_TRUE(fx.RunUpdate());
    ASSERT_TRUE(fx.Launched());
    EXPECT_EQ(engine::files::ReadAll(fx.PersistentPath("aa01")), a.bytes);
    // The first request adds the missing 15000 bytes to the 5000 on disk. The size is then right
    // at 20000 but the MD5 is not, so a second request fetches the whole file.
    EXPECT_EQ(fx.Requests(Store(a)), 2);
    // The second fetch runs without asking: a mismatch after a resume is put down to the old part,
    // not to the store.
    EXPECT_EQ(fx.Prompts().Count("two:" + L::Language(14)), 0);
}

TEST(HotFixWorkTest, ParallelTransfersEndBeforeTheOneRetryPrompt) {
    hotfixtest::Fixture fx;
    // With four in flight the first round is files 0 to 3, so the corrupted files[1] fails among
    // three good neighbours.
    HotFixWork::FilesInFlight = 4;
    std::vector<File> files;
    for (int i = 0; i < 8; ++i) {
        // Sizes run from 2000 to 2700 bytes and each file has its own seed, from 10 to 17.
        files.push_back({"ab0" + std::to_string(i), Bytes(2000 + i * 100, 10 + i)});
    }
    fx.Package(1, {});
    fx.Publish(2, files);
    devserver::Faults faults;
    faults.wrongBodyFor = Store(files[1]);
    fx.Services().Server().SetFaults(faults);
    // Stays at -1 if the retry prompt never comes, which then fails the comparison with 0.
    int inFlightAtPrompt = -1;
    fx.Prompts().answerTwoKey = [&](const std::string& text) {
        if (text != L::Language(14)) {
            return true;
        }
        // The other files of the first round were stored before the prompt came.
        inFlightAtPrompt = 0;
        for (int i : {0, 2, 3}) {
            // Adds one for each good file still missing from the disk, so 0 means that the whole
            // round had ended before the prompt.
            inFlightAtPrompt += engine::files::Exists(fx.PersistentPath(files[i].name)) ? 0 : 1;
        }
        // The right body has to be back before "yes" is returned, or the retry would fail and
        // prompt again.
        fx.Services().Server().SetFaults({});
        return true;
    };
    ASSERT_TRUE(fx.RunUpdate());
    ASSERT_TRUE(fx.Launched());
    EXPECT_EQ(fx.Prompts().Count("two:" + L::Language(14)), 1);
    EXPECT_EQ(inFlightAtPrompt, 0);
    for (const auto& f : files) {
        EXPECT_EQ(engine::files::ReadAll(fx.PersistentPath(f.name)), f.bytes) << f.name;
        // Only the corrupted file may be requested twice; a retry that repeated the whole round
        // would raise the counts of the others.
        EXPECT_EQ(fx.Requests(Store(f)), f.name == files[1].name ? 2 : 1) << f.name;
    }
    EXPECT_EQ(fx.PersistentVersion(), fx.StoreVersionText());
}

TEST(HotFixWorkTest, ProgressCountsBytesUpToTheTotal) {
    hotfixtest::Fixture fx;
    // 1048576 + 524288 = 1572864 bytes, which is the 1.5MB total in the messages below.
    File a{"aa01", Bytes(1024 * 1024, 7)}, b{"aa02", Bytes(512 * 1024, 8)};
    fx.Package(1, {});
    fx.Publish(2, {a, b});
    ASSERT_TRUE(fx.RunUpdate());
    ASSERT_TRUE(fx.Launched());
    const auto& shown = fx.Prompts().shown;
    EXPECT_TRUE(fx.Prompts().Showed("bubble:" + L::Language(13) + "0B/1.5MB"));
    EXPECT_TRUE(fx.Prompts().Showed("bubble:" + L::Language(13) + "1.5MB/1.5MB"));
    EXPECT_TRUE(fx.Prompts().Showed("slider:on"));
    // Hiding the bar is the last step but one, so exactly one entry may follow it.
    EXPECT_EQ(shown[shown.size() - 2], "slider:off");
    const auto& bar = fx.Prompts().slider;
    ASSERT_FALSE(bar.empty());
    // Equal neighbours pass, but a bar that ever moves back fails.
    EXPECT_TRUE(std::is_sorted(bar.begin(), bar.end()));
    EXPECT_FLOAT_EQ(bar.back(), 1.0f);
}

// A device too small for the update: a small tmpfs mounted for the test (root only).
class SmallDevice {
public:
    // Leaves path set only when the mount succeeded. Otherwise path is empty and reason says why,
    // so the test can skip and the destructor has nothing to undo.
    SmallDevice() {
        if (::geteuid() != 0) {
            reason = "mounting a small file system needs root";
            return;
        }
        // mkdtemp replaces the six X characters in place, so this has to be a writable array, not
        // a pointer to a literal.
        char pattern[] = "/tmp/kestrel-small-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            reason = "no temporary directory";
            return;
        }
        path = pattern;
        if (::mount("tmpfs", path.c_str(), "tmpfs", 0, "size=256k") != 0) {
            reason = "mounting a tmpfs failed";
            ::rmdir(path.c_str());
            path.clear();
        }
    }
    ~SmallDevice() {
        // The lazy unmount detaches the file system even while a file in it is still open, so the
        // empty directory can be removed straight after.
        if (!path.empty()) {
            ::umount2(path.c_str(), MNT_DETACH);
            ::rmdir(path.c_str());
        }
    }
    std::string path;
    std::string reason;
};

TEST(HotFixWorkTest, StorageMessageComesBeforeAnyByteWhenTheUpdateCannotFit) {
    // Declared before the fixture and so destroyed after it: the mounted directory outlives the
    // fixture whose data path points there.
    SmallDevice device;
    if (device.path.empty()) {
        GTEST_SKIP() << "storage-full test skipped: " << device.reason;
    }
    hotfixtest::Fixture fx;
    engine::Application::SetPersistentDataPath(device.path);
    // Each file of 200 KB would fit into the 256 KB on its own, but both need 400 KB, so the space
    // check has to work on the total.
    File a{"aa01", Bytes(200 * 1024, 9)}, b{"aa02", Bytes(200 * 1024, 10)};
    fx.Package(1, {});
    fx.Publish(2, {a, b});
    ASSERT_TRUE(fx.RunUpdate());
    EXPECT_EQ(fx.Prompts().pendingText, L::Language(8));
    EXPECT_EQ(fx.Prompts().Count("two:"), 0);
    EXPECT_EQ(fx.Requests(Store(a)) + fx.Requests(Store(b)), 0);
    // Not even a version file or a part file may have been written at this point.
    EXPECT_TRUE(std::filesystem::is_empty(device.path));
    // Answers the storage message, which has been pending until now; confirming it leads to the
    // quit.
    fx.Prompts().pending(true);
    EXPECT_TRUE(fx.Quit());
}

}  // namespace
