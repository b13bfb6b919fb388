// The hot update in the real launcher window: the size prompt in the two-button panel, the progress bar
// filling up and the message line while files arrive, and a build that answers prompts by itself.
#include <gtest/gtest.h>

#include "HotFixFixture.h"
#include "LauncherKit.h"
#include "engine/Engine.h"
#include "engine/core/Files.h"
#include "engine/uikit/Image.h"
#include "engine/uikit/Text.h"
#include "hotfix/HotFixManager.h"
#include "hotfix/HotFixWindow.h"
#include "launch/paths/AssetDataPath.h"
#include "launch/texts/L.h"

namespace {

using hotfixtest::File;
using launchertest::Find;
using launchertest::Shown;

std::string TextOf(const std::string& path) {
    engine::SceneObject* o = Find(path);
    return o != nullptr ? o->GetComponent<engine::Text>()->GetText() : "<none>";
}

TEST(HotFixWindowUpdate, TheWindowAsksWithTheSizeAndShowsTheBarUntilTheLaunch) {
    hotfixtest::Fixture fx{engine::RegisterEngineTypes};
    launchertest::UseClientResources();
    HotFixPrompts::Install(nullptr);  // the launcher window's own prompts
    fx.Package(1, {});
    fx.Publish(2, {{"dd01", std::string(1536, 'a')}, {"dd02", std::string(1536, 'b')}});
    HotFixManager::GetInstance();
    ASSERT_TRUE(fx.Step([] { return Shown("TwoKeyPanel"); }));
    EXPECT_EQ(TextOf("TwoKeyPanel/Content"), L::Language(12, {"3KB"}));
    ASSERT_TRUE(HotFixWindow::_event);
    HotFixWindow::_event(true);  // the confirm button
    ASSERT_TRUE(fx.Step([&] { return fx.Launched(); }));
    EXPECT_TRUE(Shown("MessagePanel"));
    EXPECT_EQ(TextOf("MessagePanel/Text"), L::Language(4));
    EXPECT_FLOAT_EQ(HotFixWindow::_imgSlider->FillAmount(), 1.0f);
    EXPECT_FALSE(HotFixWindow::_slider->ActiveSelf());  // hidden once every file is stored
    EXPECT_EQ(fx.PersistentVersion(), fx.StoreVersionText());
}

TEST(HotFixWindowUpdate, ABuildThatAnswersPromptsByItselfDownloadsWithoutAsking) {
    hotfixtest::Fixture fx{engine::RegisterEngineTypes};
    launchertest::UseClientResources();
    HotFixPrompts::Install(nullptr);
    AssetDataPath::IsHotfixNow = true;
    fx.Package(1, {});
    fx.Publish(2, {{"dd01", "alpha"}});
    HotFixManager::GetInstance();
    ASSERT_TRUE(fx.Step([&] { return fx.Launched(); }));
    EXPECT_FALSE(Shown("TwoKeyPanel"));
    EXPECT_EQ(engine::files::ReadAll(fx.PersistentPath("dd01")), "alpha");
}

}  // namespace
