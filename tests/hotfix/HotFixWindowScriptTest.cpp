// The launcher window as scripts see it, through the full bridge: prompts with Lua callbacks answered by
// the window's buttons, both forms of the agreement panel, the message line, the bar and the versions,
// and the teardown.
#include <gtest/gtest.h>

#include "LauncherKit.h"
#include "engine/Engine.h"
#include "engine/script/BindingList.h"
#include "engine/script/LuaEnv.h"
#include "engine/testing/ScriptTest.h"
#include "engine/uikit/Image.h"
#include "engine/uikit/Text.h"

using namespace launchertest;

namespace {

// A world with every engine type and a Lua state with the whole bridge.
class HotFixWindowScriptTest : public engine::testing::ScriptTest {
protected:
    HotFixWindowScriptTest()
        : ScriptTest({engine::script::InstallAllBindings}, {engine::RegisterEngineTypes}) {}
};

TEST_F(HotFixWindowScriptTest, ScriptsShowPromptsAndHearTheAnswers) {
    UseClientResources();
    AddEventSystem();
    env.DoString(R"(
        answers = {}
        HotFixWindow.ShowTipsTwoKey("download 3MB?", function(ok) answers[#answers + 1] = ok end, false)
    )",
                 "prompt");
    world.Step();
    EXPECT_TRUE(Shown("TwoKeyPanel"));
    Click(world, "TwoKeyPanel/CancelBtn");
    Click(world, "TwoKeyPanel/CountersignBtn");
    auto results = env.DoString(R"(
        local a = tostring(answers[1]) .. "," .. tostring(answers[2])
        HotFixWindow.ShowUserAgreementPanel(function(ok) agreed = ok end)
        HotFixWindow.ShowUserAgreementPanel(false)
        HotFixWindow.ShowBubbleTips("loading", false)
        HotFixWindow.SetSliderShow(true)
        HotFixWindow.SetSliderValue(0.25)
        HotFixWindow.SetVersionValue(1000004, 1000005)
        return a
    )",
                                "window");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].As<std::string>(), "false,true");
    EXPECT_TRUE(Shown("MessagePanel"));
    EXPECT_FALSE(Shown("UserAgreementPanel"));
    EXPECT_EQ(Find("MessagePanel/Text")->GetComponent<engine::Text>()->GetText(), "loading");
    EXPECT_FLOAT_EQ(HotFixWindow::_imgSlider->FillAmount(), 0.25f);
    EXPECT_NE(Find("NewVersions")->GetComponent<engine::Text>()->GetText().find("1.0.00005"),
              std::string::npos);
    auto root = HotFixWindow::_hotFixView;
    env.DoString("HotFixWindow.OnDestroy()", "teardown");
    world.Step();
    EXPECT_TRUE(root->IsDestroyed());
}

}  // namespace
