// The desktop client as a user starts it: its directory flags and the system's components as scripts find
// them by name, through `kestrel script`.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// Runs the client in `dir` with `args`; its output and exit status.
std::string RunClient(const std::string& dir, const std::string& args, int& status) {
    const std::string command =
        "cd '" + dir + "' && " + std::string(KESTREL_BINARY_DIR) + "/bin/kestrel " + args + " 2>&1";
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        status = -1;
        return out;
    }
    char buf[512];
    while (std::fgets(buf, sizeof buf, pipe) != nullptr) {
        out += buf;
    }
    status = pclose(pipe);
    return out;
}

// A fresh directory to run the client in.
std::string Scratch(const std::string& name) {
    const auto dir = std::filesystem::path(::testing::TempDir()) / ("kestrel-client-" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "package");
    return std::filesystem::canonical(dir).string();
}

TEST(Client, DirectoryFlagsBecomeAbsolutePlainDirectories) {
    const std::string dir = Scratch("flags");
    const std::string show =
        "script -e \"print(Application.streamingAssetsPath) print(Application.persistentDataPath)\"";
    struct Case {
        std::string flags;
        std::string streaming;
        std::string persistent;
    };
    const Case cases[] = {
        {"--streaming-assets package/ --persistent-data data", dir + "/package", dir + "/data"},
        {"--streaming-assets " + dir + "/package// --persistent-data ./data/x/../", dir + "/package",
         dir + "/data"},
    };
    for (const Case& c : cases) {
        int status = 0;
        const std::string out = RunClient(dir, c.flags + " " + show, status);
        EXPECT_EQ(status, 0) << out;
        EXPECT_EQ(out, c.streaming + "\n" + c.persistent + "\n") << c.flags;
        EXPECT_TRUE(std::filesystem::is_directory(c.persistent)) << "the persistent directory is made";
    }
}

TEST(Client, ScriptsFindTheSdkBridgeAndTheScriptHostByName) {
    const std::string dir = Scratch("components");
    int status = 0;
    const std::string out = RunClient(dir,
                                      "--persistent-data data script -e \"local b, h = "
                                      "SDKManager.GetInstance(), TotalManager.GetInstance() "
                                      "print(b.sceneObject:GetComponent('SDKManager') == b, "
                                      "h.sceneObject:GetComponent('TotalManager') == h)\"",
                                      status);
    EXPECT_EQ(status, 0) << out;
    // (The desktop has no Java side; the SDK object logs that before.)
    EXPECT_TRUE(out.ends_with("\ntrue\ttrue\n")) << out;
}

}  // namespace
