// The `kestrel` program on the demo's package against kestrel-devserver's library: headless for a moment
// with the agreement given, it gets to the scripts' frames and ends cleanly (exit status 0, no error line),
// also with bundles open and the connection's threads started when it ends.
#include <gtest/gtest.h>

#include <string>

#include "DemoKit.h"
#include "RunProgram.h"
#include "engine/core/Application.h"
#include "engine/core/PlayerPrefs.h"

namespace {

TEST(DemoProgramTest, TheClientReachesTheScriptsFramesAndEndsCleanly) {
    kestrel::testing::LocalServices services{demotest::DemoServerOptions()};
    engine::testing::World world;
    demotest::BuildPackage(world.StreamingAssets());
    demotest::BuildStore(services.RootDir(), demotest::kStoreVersion);
    engine::PlayerPrefs::SetInt("UserAgreement", 1);
    ASSERT_TRUE(engine::PlayerPrefs::Save());

    kestrel::testing::ProgramResult r = kestrel::testing::RunProgram(
        "kestrel", {"--headless", "--seconds", "2", "--log-level", "debug", "--streaming-assets",
                    world.StreamingAssets(), "--persistent-data", world.PersistentData(), "--login",
                    services.Server().HttpUrl()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("TotalManager.Update: the scripts' first LaunchUpdate has run"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("[error]"), std::string::npos) << r.err;
}

}  // namespace
