// The launcher window on its real template: one panel at a time, the prompts' buttons and their pending
// callback, the agreement panel's check box and links, the progress bar with its captions, the version
// texts, the teardown, and a template that lacks a child. Clicks go through the event system.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "LauncherKit.h"
#include "engine/Engine.h"
#include "engine/core/Application.h"
#include "engine/core/Files.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/render/Texture2D.h"
#include "engine/uikit/Image.h"
#include "engine/uikit/Text.h"
#include "hotfix/LaunchPictures.h"
#include "launch/paths/AssetDataPath.h"
#include "launch/texts/L.h"

using namespace launchertest;

namespace {

// Runs the static HotFixWindow in a fresh world for each window test and works it as a player
// would: show a panel, step the world, click a button by its path. The outcome is read back from
// the panels that are visible, their texts and the answers collected by Record. Most of the checks
// concern what outlasts a click, such as the pending callback, the stored agreement or the panel
// itself. The test of the broken template sets up its own world and resources, and the address
// test needs neither.
struct WindowWorld {
    engine::testing::World world{engine::RegisterEngineTypes};
    std::vector<bool> answers;

    WindowWorld() {
        UseClientResources();
        AddEventSystem();
    }
    EventUtils::EventWithBool Record() {
        // Captures this, so the WindowWorld has to outlive the callback and must not be copied or
        // moved while the window holds it.
        return [this](bool v) { answers.push_back(v); };
    }
    std::vector<std::string> ShownPanels() const {
        std::vector<std::string> out;
        // Follows the order of _sPanel, so an expected list with two panels has to name them in
        // that order.
        for (const auto& name : HotFixWindow::_sPanel) {
            if (Shown(name)) {
                out.push_back(name);
            }
        }
        return out;
    }
    std::string TextOf(const std::string& path) {
        return Find(path)->GetComponent<engine::Text>()->GetText();
    }
};

using Panels = std::vector<std::string>;

TEST(HotFixWindowTest, OnePanelAtATimeAndTheOneKeyPromptConfirmsWithBothButtonsUntilReplaced) {
    WindowWorld w;
    HotFixWindow::ShowBubbleTips("hello", false);
    w.world.Step();
    EXPECT_EQ(w.ShownPanels(), Panels{"MessagePanel"});
    EXPECT_EQ(w.TextOf("MessagePanel/Text"), "hello");
    EXPECT_FALSE(Shown("MessagePanel/Slider")) << "the bar is hidden until progress is shown";
    // These captions are already in place while only MessagePanel is up, before the one-key prompt
    // has ever been shown.
    EXPECT_EQ(w.TextOf("OneKeyPanel/TopTitle/Text"), L::Language(15));
    EXPECT_EQ(w.TextOf("OneKeyPanel/CountersignBtn/Text"), L::Language(16));

    // Replaced by the second prompt before any click, so w.answers has to stay empty.
    HotFixWindow::ShowTipsOneKey("first", w.Record(), false);
    std::vector<bool> other;
    HotFixWindow::ShowTipsOneKey(
        "second", [&other](bool v) { other.push_back(v); }, false);
    w.world.Step();
    EXPECT_EQ(w.ShownPanels(), Panels{"OneKeyPanel"});
    EXPECT_EQ(w.TextOf("OneKeyPanel/Content"), "second")
        << "the same panel again only changes text and callback";
    Click(w.world, "OneKeyPanel/CountersignBtn");
    Click(w.world, "OneKeyPanel/CloseButton");
    EXPECT_TRUE(w.answers.empty());
    EXPECT_EQ(other, (std::vector<bool>{true, true})) << "both buttons confirm; the callback stays set";

    HotFixWindow::ShowBubbleTips("done", false);
    w.world.Step();
    EXPECT_FALSE(HotFixWindow::_event) << "a message clears the pending callback";
}

TEST(HotFixWindowTest, TheTwoKeyPromptRefusesWithCloseAndCancelAndIsSkippedWhileHotfixingNow) {
    WindowWorld w;
    HotFixWindow::ShowTipsTwoKey("download?", w.Record(), false);
    w.world.Step();
    EXPECT_EQ(w.ShownPanels(), Panels{"TwoKeyPanel"});
    EXPECT_EQ(w.TextOf("TwoKeyPanel/Content"), "download?");
    EXPECT_EQ(w.TextOf("TwoKeyPanel/CountersignBtn/Text"), L::Language(17));
    EXPECT_EQ(w.TextOf("TwoKeyPanel/CancelBtn/Text"), L::Language(18));
    // The prompt is not shown again between the three clicks: answering neither hides it nor
    // clears its callback.
    Click(w.world, "TwoKeyPanel/CancelBtn");
    Click(w.world, "TwoKeyPanel/CloseButton");
    Click(w.world, "TwoKeyPanel/CountersignBtn");
    EXPECT_EQ(w.answers, (std::vector<bool>{false, false, true}));

    w.answers.clear();
    // Puts another panel up first, so that the check below can tell a skipped prompt from one that
    // was shown.
    HotFixWindow::ShowBubbleTips("busy", false);
    AssetDataPath::IsHotfixNow = true;
    HotFixWindow::ShowTipsTwoKey("download?", w.Record(), false);
    w.world.Step();
    EXPECT_EQ(w.answers, (std::vector<bool>{true})) << "answered at once";
    EXPECT_EQ(w.ShownPanels(), Panels{"MessagePanel"}) << "the prompt is never shown";
}

TEST(HotFixWindowTest, AgreeingNeedsTheTickThenPersistsTheAgreementAndDecliningAsksFirst) {
    WindowWorld w;
    HotFixWindow::ShowUserAgreementPanel(w.Record());
    w.world.Step();
    EXPECT_EQ(w.ShownPanels(), Panels{"UserAgreementPanel"});

    // The box starts unticked, so this click must neither answer nor store anything.
    Click(w.world, "UserAgreementPanel/Btn1");
    EXPECT_TRUE(w.answers.empty());
    EXPECT_EQ(w.ShownPanels(), (Panels{"UserAgreementPanel", "UserAgreementTipsPanel2"}))
        << "without the tick only the reminder shows";
    EXPECT_EQ(engine::PlayerPrefs::GetInt("UserAgreement", 0), 0);
    Click(w.world, "UserAgreementTipsPanel2/Btn1");
    EXPECT_EQ(w.ShownPanels(), Panels{"UserAgreementPanel"});

    // Btn2 declines, which only opens a question. There Btn1 goes back to the agreement, and Btn2,
    // clicked at the end, quits the game.
    Click(w.world, "UserAgreementPanel/Btn2");
    EXPECT_EQ(w.ShownPanels(), (Panels{"UserAgreementPanel", "UserAgreementTipsPanel"}));
    Click(w.world, "UserAgreementTipsPanel/Btn1");
    EXPECT_EQ(w.ShownPanels(), Panels{"UserAgreementPanel"}) << "back to the agreement";
    EXPECT_FALSE(w.world.GetPlayer().QuitRequested());

    // One click sets the tick, and the same Btn1 that brought the reminder now answers true and
    // stores 1.
    Click(w.world, "UserAgreementPanel/Toggle");
    Click(w.world, "UserAgreementPanel/Btn1");
    EXPECT_EQ(w.answers, (std::vector<bool>{true}));
    EXPECT_EQ(engine::PlayerPrefs::GetInt("UserAgreement", 0), 1);
    EXPECT_EQ(w.ShownPanels(), Panels{"UserAgreementPanel"}) << "the panel stays until the next one";

    Click(w.world, "UserAgreementPanel/Btn2");
    Click(w.world, "UserAgreementTipsPanel/Btn2");
    EXPECT_TRUE(w.world.GetPlayer().QuitRequested()) << "leaving the game quits through the SDK";
}

TEST(HotFixWindowTest, ThePermissionButtonHidesItsPanelAndConfirms) {
    WindowWorld w;
    HotFixWindow::ShowTipsPermissionPanel(w.Record());
    w.world.Step();
    EXPECT_EQ(w.ShownPanels(), Panels{"PermissionPanel"});
    EXPECT_EQ(w.TextOf("PermissionPanel/Content"), L::Language(101));
    Click(w.world, "PermissionPanel/PermissionBtn");
    EXPECT_EQ(w.answers, (std::vector<bool>{true}));
    // Unlike the agreement, which stays up after its answer, this panel hides itself and leaves
    // nothing shown.
    EXPECT_TRUE(w.ShownPanels().empty());
}

TEST(HotFixWindowTest, TheLinksOpenTheAgreementAndPrivacyPagesNormalised) {
    WindowWorld w;
    std::vector<std::string> opened;
    // Takes the place of the browser, so the test sees the addresses after normalisation and opens
    // no page.
    engine::Application::SetOpenURLHandler([&opened](const std::string& url) { opened.push_back(url); });
    AssetDataPath::UserAgreementUrl1 = "https://pages.test/agreement page.html";
    AssetDataPath::UserAgreementUrl2 = "http://pages.test/隐私.html";
    HotFixWindow::ShowUserAgreementPanel(w.Record());
    w.world.Step();
    // Two links lead to each page, so each address is expected twice in a row.
    for (const char* link : {"link1", "link11", "link2", "link22"}) {
        Click(w.world, std::string("UserAgreementPanel/") + link);
    }
    const std::string agreement = "https://pages.test/agreement%20page.html";
    // The two Chinese characters take three UTF-8 bytes each, which gives six escapes.
    const std::string privacy = "http://pages.test/%E9%9A%90%E7%A7%81.html";
    EXPECT_EQ(opened, (std::vector<std::string>{agreement, agreement, privacy, privacy}));
    EXPECT_TRUE(w.answers.empty());
}

TEST(HotFixWindowTest, TheBarFollowsTheFillAndTheCaptionsChangeAtTheirThresholds) {
    WindowWorld w;
    HotFixWindow::ShowBubbleTips("start", false);
    HotFixWindow::OnSetSliderShowLanguage(std::vector<std::string>{"c0", "c1", "c2"});
    HotFixWindow::OnResLoading(0.4f);
    w.world.Step();
    EXPECT_TRUE(Shown("MessagePanel/Slider") && Shown("MessagePanel/dog_Bone") &&
                Shown("MessagePanel/Dog_Img"));
    EXPECT_FLOAT_EQ(HotFixWindow::_imgSlider->FillAmount(), 0.4f);
    // The dog moves with the fill: 0.4 * 1100 - 600 = -160, and a full bar would put it at 500.
    EXPECT_NEAR(HotFixWindow::_dog_Pos->AnchoredPosition().x, 0.4f * 1100 - 600, 1e-3);
    EXPECT_NEAR(HotFixWindow::_dog_Pos->AnchoredPosition().y, 30, 1e-3);
    EXPECT_EQ(w.TextOf("MessagePanel/Text"), "start") << "between 0.3 and 0.5 the line keeps its text";

    struct Case {
        float fill;
        const char* caption;
    };
    // 0.304 still gets c0 and 0.495 already gets c1, so the band that keeps its text is slightly
    // narrower than 0.3 to 0.5. "before" is shown ahead of each fill so that a caption left unset
    // cannot pass.
    for (const Case& c :
         {Case{0.2f, "c0"}, Case{0.304f, "c0"}, Case{0.495f, "c1"}, Case{0.85f, "c2"}, Case{1.0f, "c2"}}) {
        HotFixWindow::ShowBubbleTips("before", false);
        HotFixWindow::SetSliderValue(c.fill);
        EXPECT_EQ(w.TextOf("MessagePanel/Text"), c.caption) << "fill " << c.fill;
    }
    // A fill of 0.9 wants the third caption, which this list lacks, so the line keeps the c2 of
    // the last case.
    HotFixWindow::OnSetSliderShowLanguage(std::vector<std::string>{"only one"});
    HotFixWindow::SetSliderValue(0.9f);
    EXPECT_EQ(w.TextOf("MessagePanel/Text"), "c2") << "a short caption list shows what it has";
    // Without a caption list even a full bar leaves the message alone.
    HotFixWindow::OnSetSliderShowLanguage(std::nullopt);
    HotFixWindow::ShowBubbleTips("kept", false);
    HotFixWindow::OnCompleteLoading();
    EXPECT_FLOAT_EQ(HotFixWindow::_imgSlider->FillAmount(), 1.0f);
    EXPECT_EQ(w.TextOf("MessagePanel/Text"), "kept");
    HotFixWindow::SetSliderShow(false);
    EXPECT_FALSE(Shown("MessagePanel/Slider") || Shown("MessagePanel/dog_Bone") ||
                 Shown("MessagePanel/Dog_Img"));
}

TEST(HotFixWindowTest, VersionsAreShownAsDigitDotDigitDotFiveDigits) {
    WindowWorld w;
    // The number is padded to seven digits before it is split: 5 becomes 0000005 and so 0.0.00005.
    // A longer number keeps its first seven digits, so 123456789 is cut to 1234567.
    EXPECT_EQ(HotFixWindow::FormatVersion(1000004), "1.0.00004");
    EXPECT_EQ(HotFixWindow::FormatVersion(5), "0.0.00005");
    EXPECT_EQ(HotFixWindow::FormatVersion(123456789), "1.2.34567") << "digits beyond the seventh are dropped";
    HotFixWindow::SetVersionValue(1000004, 1000020);
    EXPECT_EQ(w.TextOf("LocalVersions"), L::Language(10) + "1.0.00004");
    EXPECT_EQ(w.TextOf("NewVersions"), L::Language(11) + "1.0.00020");
}

TEST(HotFixWindowTest, PicturesGoIntoTheBackgroundAndLogoAndTheTeardownDestroysThem) {
    WindowWorld w;
    auto background = std::make_shared<engine::Texture2D>(40, 20, "bg");
    auto logo = std::make_shared<engine::Texture2D>(16, 8, "logo");
    // Both pictures are set before ShowLogo, the first call here that needs a window.
    LaunchPictures::Background() = background;
    LaunchPictures::Logo() = logo;
    HotFixWindow::ShowLogo("Logo");
    w.world.Step();
    EXPECT_EQ(w.ShownPanels(), Panels{"Logo"});
    auto bgSprite = Find("DynamicPanel")->GetComponent<engine::Image>()->GetSprite();
    ASSERT_TRUE(bgSprite);
    EXPECT_EQ(bgSprite->Texture(), background);
    // The pivot is the lower left corner, and the sprite spans the full 40 pixels of the texture's
    // width.
    EXPECT_EQ(bgSprite->Pivot(), engine::Vector2(0.0f, 0.0f));
    EXPECT_EQ(bgSprite->TextureRect().width, 40);
    EXPECT_EQ(HotFixWindow::_imgLogo->GetSprite()->Texture(), logo);

    // Keeps the old root at hand, to ask whether it was destroyed and to compare it with the next
    // window.
    auto root = HotFixWindow::_hotFixView;
    HotFixWindow::OnDestroy();
    w.world.Step();
    EXPECT_TRUE(root->IsDestroyed());
    EXPECT_TRUE(background->IsDestroyed() && logo->IsDestroyed());
    // The slots are emptied along with the textures, so the next window cannot pick up a destroyed
    // picture.
    EXPECT_FALSE(LaunchPictures::Background() || LaunchPictures::Logo());
    EXPECT_FALSE(HotFixWindow::isInitAll);
    EXPECT_TRUE(HotFixWindow::_sPanelNow.empty());

    HotFixWindow::ShowBubbleTips("again", false);
    w.world.Step();
    EXPECT_NE(HotFixWindow::_hotFixView, root) << "the next use builds a new window";
    EXPECT_EQ(w.ShownPanels(), Panels{"MessagePanel"});
    EXPECT_NE(Find("DynamicPanel")->GetComponent<engine::Image>()->GetSprite()->Texture(), background)
        << "without a background picture the template's own stays";
}

TEST(HotFixWindowTest, ATemplateWithoutAChildIsABuildErrorThatNamesIt) {
    engine::testing::World world{engine::RegisterEngineTypes};
    RegisterSystemTypes();
    const std::string root = world.Root() + "/Resources";
    engine::files::EnsureDirectory(root + "/CSWindow/Prefabs");
    // Only MessagePanel is present, so the build gets past it and stops at OneKeyPanel, the name
    // the message has to contain.
    engine::files::WriteAtomic(root + "/CSWindow/Prefabs/HotFixView.prefab",
                               R"({"name": "HotFixView", "components": [{"type": "RectTransform"}],
                                   "children": [{"name": "MessagePanel", "components": [{"type": "RectTransform"}]}]})");
    engine::Resources::SetRoot(root);
    try {
        HotFixWindow::ShowBubbleTips("x", false);
        FAIL() << "a template without its panels cannot make a window";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("OneKeyPanel"), std::string::npos) << e.what();
    }
    // Checked after the exception: with no view kept, a later call finds no window that lacks
    // panels.
    EXPECT_FALSE(HotFixWindow::_hotFixView) << "nothing half-built is kept";
}

TEST(HotFixWindowTest, AddressesAreNormalisedForTheBrowser) {
    struct Case {
        const char* in;
        const char* out;
    };
    // An escape already present stays %20 and does not become %2520, and ?, = and & keep their
    // meaning. Blanks, quotes, angle brackets and control bytes are escaped; a newline, byte 0x0A,
    // becomes %0A.
    for (const Case& c : {Case{"https://a.test/x?y=1&z=%20", "https://a.test/x?y=1&z=%20"},
                          Case{"https://a.test/a b", "https://a.test/a%20b"},
                          Case{"https://a.test/\"<x>\"", "https://a.test/%22%3Cx%3E%22"},
                          Case{"https://a.test/\n", "https://a.test/%0A"}}) {
        EXPECT_EQ(HotFixWindow::NormaliseUrl(c.in), c.out);
    }
}

}  // namespace
