// Pictures of the launcher's panels as the window draws them at 1334 × 750, against the committed
// references in tests/hotfix/pictures (also shown in docs/images): the message line with the bar at 40 %,
// the one-key and two-key prompts, the agreement panel and the logo. Small differences (glyph edges of
// another FreeType build) pass; a moved, missing or recoloured element does not.
//
// KESTREL_UPDATE_PICTURES=1 writes the references (and docs/images) anew instead of comparing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

#include "LauncherKit.h"
#include "engine/Engine.h"
#include "engine/core/Files.h"
#include "engine/render/Texture2D.h"
#include "engine/window/CanvasRasterizer.h"
#include "hotfix/LaunchPictures.h"
#include "launch/texts/L.h"

using namespace launchertest;

namespace {

// Anti-aliased glyph edges may differ by more than 48 in a few dozen pixels; one changed character
// makes well over a hundred.
constexpr int kMaxFarPixels = 64;

std::shared_ptr<engine::Texture2D> PackagePicture(const std::string& name) {
    auto bytes = engine::files::ReadAll(ClientDir() + "/StreamingAssets/" + name);
    return bytes ? engine::Texture2D::Decode(*bytes) : nullptr;
}

void CheckPicture(const std::string& name, const std::function<void()>& show) {
    engine::testing::World world{engine::RegisterEngineTypes};
    UseClientResources();
    LaunchPictures::Background() = PackagePicture("Loading1.png");
    LaunchPictures::Logo() = PackagePicture("HotFixLogo.png");
    ASSERT_TRUE(LaunchPictures::Background() && LaunchPictures::Logo());
    show();
    world.Step();
    engine::FrameBuffer frame;
    frame.Resize(1334, 750);
    engine::CanvasRasterizer().DrawScreen(frame);
    const std::string png = frame.EncodePNG();
    const std::string reference = std::string(KESTREL_SOURCE_DIR) + "/tests/hotfix/pictures/" + name + ".png";
    if (std::getenv("KESTREL_UPDATE_PICTURES") != nullptr) {
        engine::files::WriteAtomic(reference, png);
        engine::files::WriteAtomic(std::string(KESTREL_SOURCE_DIR) + "/docs/images/launcher-" + name + ".png",
                                   png);
        GTEST_SKIP() << "wrote " << reference;
    }
    auto bytes = engine::files::ReadAll(reference);
    ASSERT_TRUE(bytes) << "no reference picture " << reference;
    auto expected = engine::Texture2D::Decode(*bytes);
    ASSERT_TRUE(expected);
    ASSERT_EQ(expected->Width(), 1334);
    ASSERT_EQ(expected->Height(), 750);
    auto actual = frame.ToTexture();
    long long sum = 0;
    int far = 0;
    const auto& a = actual->RawData();
    const auto& e = expected->RawData();
    for (std::size_t i = 0; i < a.size(); i += 4) {
        int worst = 0;
        for (int c = 0; c < 3; ++c) {
            int d = std::abs(a[i + c] - e[i + c]);
            sum += d;
            worst = std::max(worst, d);
        }
        far += worst > 48 ? 1 : 0;
    }
    const double mean = static_cast<double>(sum) / (3.0 * 1334 * 750);
    if (mean > 0.6 || far > kMaxFarPixels) {
        engine::files::WriteAtomic(std::string(KESTREL_BINARY_DIR) + "/launcher-" + name + ".actual.png",
                                   png);
    }
    EXPECT_LE(mean, 0.6) << name << ": mean channel difference";
    EXPECT_LE(far, kMaxFarPixels) << name << ": pixels far off (the picture drawn is in the build folder)";
}

TEST(LauncherPicturesTest, MessageWithTheBarAt40Percent) {
    CheckPicture("message", [] {
        HotFixWindow::ShowHotFixWindow("MessagePanel");
        HotFixWindow::ShowBubbleTips(L::Language(13) + " 40%", false);
        HotFixWindow::OnResLoading(0.4f);
        HotFixWindow::SetVersionValue(1000004, 1000020);
    });
}

TEST(LauncherPicturesTest, OneKeyPrompt) {
    CheckPicture("one-key", [] {
        HotFixWindow::ShowTipsOneKey(
            L::Language(2), [](bool) {}, false);
    });
}

TEST(LauncherPicturesTest, TwoKeyPrompt) {
    CheckPicture("two-key", [] {
        HotFixWindow::ShowTipsTwoKey(
            L::Language(12, {"1.5MB"}), [](bool) {}, false);
    });
}

TEST(LauncherPicturesTest, AgreementPanel) {
    CheckPicture("agreement", [] { HotFixWindow::ShowUserAgreementPanel([](bool) {}); });
}

TEST(LauncherPicturesTest, Logo) {
    CheckPicture("logo", [] { HotFixWindow::ShowLogo("Logo"); });
}

}  // namespace
