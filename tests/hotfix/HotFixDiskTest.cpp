// The writer of a download's file deciding on its thread: a whole file with the right size and digest is
// stored under its name, anything else stays under the temporary name; and when the update worker may
// start another file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "HotFixFixture.h"
#include "engine/core/Files.h"
#include "hotfix/HotFixDisk.h"
#include "hotfix/HotFixWork.h"

namespace {

class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/kestrel-disk-XXXXXX";
        _path = ::mkdtemp(pattern);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(_path, ec);
    }
    std::string Path(const std::string& name) const { return _path + "/" + name; }

private:
    std::string _path;
};

// Bytes larger than one chunk, so that the file reaches the thread in several pieces.
std::string Body() {
    std::string s(HotFixDisk::PartWriter::kChunkBytes * 2 + 12345, '\0');
    for (std::size_t i = 0; i < s.size(); ++i) {
        s[i] = static_cast<char>((i * 131) ^ (i >> 7));
    }
    return s;
}

TEST(HotFixDiskTest, StoreRenamesOnlyAWholeMatchingFile) {
    const std::string body = Body();
    const std::string md5 = hotfixtest::Md5(body);
    struct Case {
        const char* what;
        std::string written;  // what the transfer delivers
        std::uint64_t size;
        std::string digest;
        bool store;  // Store (a completed transfer) or Close (an interrupted one)
        bool stored;
    };
    const Case cases[] = {
        {"whole and matching", body, body.size(), md5, true, true},
        {"one byte short", body.substr(1), body.size(), md5, true, false},
        {"wrong digest", body, body.size(), std::string(32, '0'), true, false},
        {"interrupted transfer", body, body.size(), md5, false, false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string final = dir.Path("file");
        const std::string part = HotFixDisk::PartPath(final);
        {
            HotFixDisk::PartWriter writer(part, false,
                                          HotFixDisk::PartWriter::Target{final, c.size, c.digest});
            // Pieces of the size a transfer hands over.
            for (std::size_t at = 0; at < c.written.size(); at += 100000) {
                writer.Write(std::string_view(c.written).substr(at, 100000));
            }
            if (c.store) {
                writer.Store();
            } else {
                writer.Close();
            }
            HotFixDisk::PartWriter::Result r = writer.Finish();
            EXPECT_TRUE(r.error.empty()) << c.what << ": " << r.error;
            EXPECT_EQ(r.stored, c.stored) << c.what;
            EXPECT_EQ(r.size, c.written.size()) << c.what;
            EXPECT_EQ(r.md5, hotfixtest::Md5(c.written)) << c.what;
        }
        EXPECT_EQ(engine::files::Exists(final), c.stored) << c.what;
        // What is not stored stays for a later attempt to resume or remove.
        EXPECT_EQ(engine::files::Exists(part), !c.stored) << c.what;
        if (c.stored) {
            EXPECT_EQ(engine::files::ReadAll(final), body) << c.what;
        }
    }
}

void FailingCommit(const std::string&) {
    throw std::runtime_error("no space left on device");
}

TEST(HotFixDiskTest, AFailingStoreIsAnErrorAndLeavesTheTemporaryFile) {
    TempDir dir;
    const std::string final = dir.Path("file");
    const std::string part = HotFixDisk::PartPath(final);
    const std::string body = "small file";
    HotFixDisk::SetBeforeCommitHookForTesting(&FailingCommit);
    HotFixDisk::PartWriter writer(part, false,
                                  HotFixDisk::PartWriter::Target{final, body.size(), hotfixtest::Md5(body)});
    writer.Write(body);
    writer.Store();
    HotFixDisk::PartWriter::Result r = writer.Finish();
    HotFixDisk::SetBeforeCommitHookForTesting(nullptr);
    EXPECT_NE(r.error.find("no space left on device"), std::string::npos) << r.error;
    EXPECT_FALSE(r.stored);
    EXPECT_FALSE(engine::files::Exists(final));
    EXPECT_EQ(engine::files::ReadAll(part), body);
}

TEST(HotFixDiskTest, AResumedFileIsDigestedWithItsEarlierBytes) {
    TempDir dir;
    const std::string final = dir.Path("file");
    const std::string part = HotFixDisk::PartPath(final);
    const std::string body = Body();
    const std::size_t split = body.size() / 3;
    engine::files::WriteAtomic(part, body.substr(0, split));
    HotFixDisk::PartWriter writer(part, true,
                                  HotFixDisk::PartWriter::Target{final, body.size(), hotfixtest::Md5(body)});
    writer.Write(std::string_view(body).substr(split));
    writer.Store();
    HotFixDisk::PartWriter::Result r = writer.Finish();
    EXPECT_TRUE(r.stored) << r.error;
    EXPECT_EQ(engine::files::ReadAll(final), body);
}

TEST(HotFixDiskTest, AFileStartsWhileATransferSlotIsFreeAndFewEnoughAreBeingStored) {
    const int saved = HotFixWork::FilesInFlight;
    struct Case {
        int slots;
        std::size_t transferring;
        std::size_t started;
        bool mayStart;
    };
    const Case cases[] = {
        // One at a time: the next file waits until the last one is stored, not only transferred.
        {1, 0, 0, true},
        {1, 0, 1, false},
        {1, 1, 1, false},
        // Several: a file being stored frees its transfer slot, up to as many stored at once as slots.
        {4, 3, 3, true},
        {4, 4, 4, false},
        {4, 0, 4, true},
        {4, 3, 7, true},
        {4, 0, 8, false},
    };
    for (const Case& c : cases) {
        HotFixWork::FilesInFlight = c.slots;
        EXPECT_EQ(HotFixWork::MayStart(c.transferring, c.started), c.mayStart)
            << c.slots << " slots, " << c.transferring << " transferring, " << c.started << " started";
    }
    HotFixWork::FilesInFlight = saved;
}

}  // namespace
