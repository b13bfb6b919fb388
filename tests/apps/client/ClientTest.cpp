// The desktop client as a user starts it: its directory flags, relative and with trailing separators,
// and the system's components as scripts find them by name.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "RunProgram.h"

namespace {

using kestrel::testing::ProgramResult;
using kestrel::testing::RunProgram;

// Runs kestrel with `args` in the directory `dir`, as a user who typed relative paths there.
ProgramResult KestrelIn(const std::string& dir, const std::vector<std::string>& args) {
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    ProgramResult r = RunProgram("kestrel", args);
    std::filesystem::current_path(before);
    return r;
}

// A fresh directory with an empty package folder.
std::string Scratch(const std::string& name) {
    const auto dir = std::filesystem::path(::testing::TempDir()) / ("kestrel-client-" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "package");
    return std::filesystem::canonical(dir).string();
}

TEST(Client, DirectoryFlagsBecomeAbsolutePlainDirectories) {
    const std::string dir = Scratch("flags");
    struct Case {
        std::vector<std::string> flags;
        std::string streaming;
        std::string persistent;
    };
    const Case cases[] = {
        {{"--streaming-assets", "package/", "--persistent-data", "data"}, dir + "/package", dir + "/data"},
        {{"--streaming-assets", dir + "/package//", "--persistent-data", "./data/x/../"},
         dir + "/package",
         dir + "/data"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.flags;
        args.insert(
            args.end(),
            {"script", "-e", "print(Application.streamingAssetsPath) print(Application.persistentDataPath)"});
        const ProgramResult r = KestrelIn(dir, args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.streaming + "\n" + c.persistent + "\n") << c.flags[1] << " " << c.flags[3];
        EXPECT_TRUE(std::filesystem::is_directory(c.persistent)) << "the persistent directory is made";
    }
}

TEST(Client, ScriptsFindTheSdkBridgeAndTheScriptHostByName) {
    const std::string dir = Scratch("components");
    const ProgramResult r =
        KestrelIn(dir, {"--persistent-data", "data", "script", "-e",
                        "local b, h = SDKManager.GetInstance(), TotalManager.GetInstance() "
                        "print(b.sceneObject:GetComponent('SDKManager') == b, "
                        "h.sceneObject:GetComponent('TotalManager') == h)"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "true\ttrue\n") << r.err;
}

}  // namespace
