// Name helpers that bundle names, resource paths and file types all go through.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/Files.h"

namespace engine {
namespace {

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

TEST(Files, OnlyAsciiLettersAreLowerCased) {
    EXPECT_EQ(files::AsciiLower("Script/Lua.BYTES"), "script/lua.bytes");
    EXPECT_EQ(files::AsciiLower("ÄÖ键-AB"), "ÄÖ键-ab");  // other bytes pass unchanged
}

TEST(Files, ListingSkipsHiddenNamesAndSortsTheRest) {
    const auto root = std::filesystem::temp_directory_path() / ("kestrel-list-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    for (const char* f : {"b.txt", "a/z.lua", "a/.hidden", ".git/config", "a/b/c.bytes"}) {
        std::filesystem::create_directories((root / f).parent_path());
        std::ofstream(root / f) << "x";
    }
    std::error_code ec;
    EXPECT_EQ(files::ListFiles(root.string(), ec),
              (std::vector<std::string>{"a/b/c.bytes", "a/z.lua", "b.txt"}));
    EXPECT_FALSE(ec);
    files::ListFiles((root / "missing").string(), ec);
    EXPECT_TRUE(ec);
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace engine
