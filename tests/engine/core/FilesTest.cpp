// Name helpers that bundle names, resource paths and file types all go through, and atomic writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/Files.h"
#include "engine/testing/World.h"

namespace engine {
namespace {

// A dot counts as the start of an extension when it is in the last path part and does not lead it.
// So "a.b/file" and ".hidden" stay whole, and "archive.tar.gz" loses just ".gz".
TEST(Files, ExtensionsComeOffTheLastPartOnly) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"ui/Bag.prefab", "ui/Bag"},
        {"Lua/Net/Login.lua", "Lua/Net/Login"},
        {"a.b/file", "a.b/file"},
        {".hidden", ".hidden"},
        {"dir/.hidden", "dir/.hidden"},
        {"archive.tar.gz", "archive.tar"},
        {"noext", "noext"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(files::WithoutExtension(in), out) << in;
    }
}

TEST(Files, DirectoriesBecomeAbsoluteAndPlain) {
    // The expected values for relative input are built from the current directory, so the test
    // passes wherever it is started.
    const std::string cwd = std::filesystem::current_path().string();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/srv/package/", "/srv/package"},
        {"/srv/package//", "/srv/package"},
        {"/srv/./a/../package", "/srv/package"},
        {"/", "/"},
        {"rel", cwd + "/rel"},
        {"rel/", cwd + "/rel"},
        {"./rel/x/..", cwd + "/rel"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(files::AbsoluteDirectory(in), out) << in;
    }
}

TEST(Files, OnlyAsciiLettersAreLowerCased) {
    EXPECT_EQ(files::AsciiLower("Script/Lua.BYTES"), "script/lua.bytes");
    EXPECT_EQ(files::AsciiLower("ÄÖ键-AB"), "ÄÖ键-ab");  // other bytes pass unchanged
}

TEST(Files, ListingSkipsHiddenNamesAndSortsTheRest) {
    // The process id keeps runs at the same time apart, and the removal below clears what an
    // earlier process with the same id may have left.
    const auto root = std::filesystem::temp_directory_path() / ("kestrel-list-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    for (const char* f : {"b.txt", "a/z.lua", "a/.hidden", ".git/config", "a/b/c.bytes"}) {
        // Opening an output stream does not create directories, so the parents must exist first.
        std::filesystem::create_directories((root / f).parent_path());
        std::ofstream(root / f) << "x";
    }
    std::error_code ec;
    // Paths are relative to the root, and a hidden directory hides its contents too: ".git/config"
    // is missing although "config" itself has no leading dot.
    EXPECT_EQ(files::ListFiles(root.string(), ec),
              (std::vector<std::string>{"a/b/c.bytes", "a/z.lua", "b.txt"}));
    EXPECT_FALSE(ec);
    // A dot sorts before letters, which puts ".git/config" first and "a/.hidden" ahead of
    // "a/b/c.bytes".
    EXPECT_EQ(files::ListFiles(root.string(), ec, /*withHidden=*/true),
              (std::vector<std::string>{".git/config", "a/.hidden", "a/b/c.bytes", "a/z.lua", "b.txt"}));
    files::ListFiles((root / "missing").string(), ec);
    EXPECT_TRUE(ec);
    std::filesystem::remove_all(root);
}

TEST(Files, AtomicWritesNeverWriteThroughWhatStandsAtATemporaryName) {
    testing::World world;
    const std::string path = world.Root() + "/settings.json";
    const std::string victim = world.Root() + "/victim.txt";
    files::WriteAtomic(victim, "untouched");
    // A link planted at the customary temporary name, and one put where a crashed write left its file.
    std::filesystem::create_symlink(victim, path + ".tmp");
    std::string leftover;
    // The hook learns the temporary name and then throws before the rename, which leaves the
    // temporary file behind as a crash would.
    files::SetBeforeRenameHookForTesting([&](const std::string& temp) {
        leftover = temp;
        throw std::runtime_error("process died");
    });
    EXPECT_THROW(files::WriteAtomic(path, "first"), std::runtime_error);
    // The hook must be taken out again, or the two writes below would throw as well.
    files::SetBeforeRenameHookForTesting(nullptr);
    // A link can be created only at a free name, so the leftover file has to go first.
    std::filesystem::remove(leftover);
    std::filesystem::create_symlink(victim, leftover);

    files::WriteAtomic(path, "second");
    files::WriteAtomic(path, "third", /*flush=*/false);
    EXPECT_EQ(files::ReadAll(path), std::string("third"));
    // Had either write followed one of the two links, its text would now be in this file.
    EXPECT_EQ(files::ReadAll(victim), std::string("untouched"));
}

TEST(Files, ReadAllGivesEveryByteOfFilesOfAnySize) {
    testing::World world;
    // Empty, under one read piece, and several pieces with a partial last one; every byte value,
    // zeros among them.
    for (std::size_t size : {std::size_t{0}, std::size_t{1000}, std::size_t{3 * 65536 + 17}}) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) {
            // 7919 is odd, so any 256 consecutive indexes give each byte value once: index 0 gives
            // 0 and index 1 gives 239. The leading zero would expose a reader that stops at a
            // terminator.
            bytes[i] = static_cast<char>((i * 7919) % 256);
        }
        const std::string path = world.Root() + "/f" + std::to_string(size);
        files::WriteAtomic(path, bytes);
        EXPECT_EQ(files::ReadAll(path), bytes) << size << " bytes";
    }
    // A missing file gives no value, which differs from the empty string that the size 0 case
    // above expects.
    EXPECT_EQ(files::ReadAll(world.Root() + "/missing"), std::nullopt);
}

}  // namespace
}  // namespace engine
