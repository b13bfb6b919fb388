// The desktop browser: a web address reaches the browser program as one argument, untouched by any
// shell; anything but http(s) is refused with an error line and starts nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "engine/core/Application.h"
#include "engine/core/Files.h"
#include "engine/render/RenderTypes.h"
#include "engine/testing/World.h"
#include "engine/uikit/UITypes.h"
#include "engine/window/DesktopBrowser.h"

using namespace engine;

namespace {

// The browser stand-in writes its argument count and arguments, one a line, to `out`.
std::string FakeBrowser(const engine::testing::World& world, const std::string& out) {
    const std::string path = world.Root() + "/fake-browser";
    files::WriteAtomic(path, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + out + ".tmp'\nmv '" + out +
                                 ".tmp' '" + out + "'\n");
    chmod(path.c_str(), 0755);
    return path;
}

// The child runs on its own: wait (bounded) for what it writes.
std::optional<std::string> WaitForFile(const std::string& path) {
    for (int i = 0; i < 500; ++i) {
        if (auto text = files::ReadAll(path)) {
            return text;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

TEST(DesktopBrowserTest, TheAddressIsOneArgumentThatNoShellReads) {
    engine::testing::World world{engine::RegisterRenderTypes, engine::RegisterUITypes};
    const std::string out = world.Root() + "/args.txt";
    DesktopBrowser::SetProgram(FakeBrowser(world, out));
    DesktopBrowser::Install();
    const std::string url =
        "https://pages.test/a?x=1&y=$(touch${IFS}" + world.Root() + "/pwned);z=`id`|cat&w='q'";
    Application::OpenURL(url);
    auto args = WaitForFile(out);
    ASSERT_TRUE(args);
    EXPECT_EQ(*args, "1\n" + url + "\n");
    EXPECT_FALSE(std::filesystem::exists(world.Root() + "/pwned"));
}

TEST(DesktopBrowserTest, AnythingButAWebAddressIsRefused) {
    engine::testing::World world{engine::RegisterRenderTypes, engine::RegisterUITypes};
    const std::string out = world.Root() + "/args.txt";
    DesktopBrowser::SetProgram(FakeBrowser(world, out));
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://files.test/x", "", "https://",
                            "http://a b.test/", "-https://x.test", "--help", "https://x.test/\n--new"}) {
        std::string error;
        EXPECT_FALSE(DesktopBrowser::Open(url, &error)) << url;
        EXPECT_NE(error.find("only http and https"), std::string::npos) << url;
    }
    EXPECT_TRUE(
        world.Log().Contains(LogType::Error, "DesktopBrowser.Open: refused to open \"file:///etc/passwd\""));
    EXPECT_TRUE(DesktopBrowser::IsWebAddress("HTTP://x.test/"));
    std::string error;
    DesktopBrowser::SetProgram(world.Root() + "/no-such-browser");
    EXPECT_FALSE(DesktopBrowser::Open("https://x.test/", &error));
    EXPECT_NE(error.find("cannot start"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(out)) << "nothing was started";
}

}  // namespace
