// The launcher in a real desktop window under SDL's offscreen video driver (no display needed): mouse
// events through the window's event path reach the agreement panel's check box and button, the window's
// frames are drawn and presented, minimising pauses and restoring resumes, and closing quits.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <vector>

#include "LauncherKit.h"
#include "engine/Engine.h"
#include "engine/core/Player.h"
#include "engine/window/DesktopScreen.h"
#include "engine/window/DesktopWindow.h"

using namespace launchertest;

namespace {

// World, window and collected answers of one test. Members are destroyed in reverse order, so
// world has to stay declared before screen, which is built on the world's player.
struct OffscreenWindow {
    engine::testing::World world{engine::RegisterEngineTypes};
    std::unique_ptr<engine::DesktopScreen> screen;
    std::vector<bool> answers;

    // Uses EXPECT because a fatal ASSERT returns from its function and cannot stand in a
    // constructor. Each test therefore asserts HasWindow itself before it calls Window(), which
    // dereferences the pointer.
    OffscreenWindow() {
        // SDL chooses its video driver when video starts, so the variable has to be set before the
        // DesktopScreen is made.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        UseClientResources();
        AddEventSystem();
        std::string note;
        screen = std::make_unique<engine::DesktopScreen>(world.GetPlayer(), engine::DesktopScreen::Options{},
                                                         &note);
        EXPECT_TRUE(screen->HasWindow()) << note;
    }
    engine::DesktopWindow& Window() { return *screen->Window(); }
    // SDL_PushEvent returns 1 on success, 0 when a filter drops the event and a negative value on
    // error. A failure here leaves only Push, not the test that called it.
    void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    // A left click where the object's centre is, in window coordinates (from the top-left corner).
    void ClickAt(const std::string& path) {
        engine::Vector2 at = Centre(path);
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.windowID = Window().WindowId();
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = SDL_PRESSED;
        e.button.clicks = 1;
        e.button.x = static_cast<int>(at.x);
        // Centre counts y from the bottom edge and SDL from the top: in a window 750 high, y 100
        // becomes 650.
        e.button.y = static_cast<int>(Window().Height() - at.y);
        Push(e);
        e.type = SDL_MOUSEBUTTONUP;
        e.button.state = SDL_RELEASED;
        Push(e);
        // Press and release are both queued by now and handled in this step. Its 0.35 s outlasts
        // the 0.3 s in which a button takes no further click, so calls can follow each other
        // directly.
        world.Step(0.35);
    }
    // A finger down and up on the object's centre.
    void TouchAt(const std::string& path) {
        engine::Vector2 at = Centre(path);
        SDL_Event e{};
        e.type = SDL_FINGERDOWN;
        e.tfinger.fingerId = 3;
        // SDL gives finger positions as fractions of the window, not pixels, and again from the
        // top: y 150 of 750 becomes 1 - 0.2 = 0.8.
        e.tfinger.x = at.x / static_cast<float>(Window().Width());
        e.tfinger.y = 1.0f - at.y / static_cast<float>(Window().Height());
        Push(e);
        e.type = SDL_FINGERUP;
        Push(e);
        world.Step(0.35);
    }
    void WindowEvent(Uint8 event) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = Window().WindowId();
        e.window.event = event;
        Push(e);
        // The queued event takes effect during a frame, so callers can check the new state on
        // return.
        world.Step();
    }
};

TEST(LauncherWindowTest, ClicksThroughTheWindowReachTheAgreementPanel) {
    OffscreenWindow w;
    ASSERT_TRUE(w.screen->HasWindow());
    EXPECT_EQ(engine::Screen::Width(), w.Window().Width()) << "the screen is the window";
    HotFixWindow::ShowUserAgreementPanel([&w](bool v) { w.answers.push_back(v); });
    w.world.Step();
    w.ClickAt("UserAgreementPanel/Btn1");
    EXPECT_TRUE(Shown("UserAgreementTipsPanel2")) << "the click reached agree: the box is not ticked yet";
    EXPECT_TRUE(w.answers.empty());
    // The hint is closed and the box ticked before agreeing again. The single true expected
    // afterwards shows that only the last click gave an answer.
    w.ClickAt("UserAgreementTipsPanel2/Btn1");
    w.ClickAt("UserAgreementPanel/Toggle");
    w.ClickAt("UserAgreementPanel/Btn1");
    EXPECT_EQ(w.answers, (std::vector<bool>{true}));
    EXPECT_GT(w.screen->FramesPresented(), 0);
    const engine::FrameBuffer& frame = w.screen->Draw();
    EXPECT_EQ(frame.width, w.Window().Width());
    // The agreement button is drawn where it was clicked: gold, not the dark frame around it.
    engine::Vector2 at = Centre("UserAgreementPanel/Btn1");
    // Frame rows run from the top, hence height - 1 - y. The sample lies 12 rows below and 60
    // pixels right of the centre, at 4 bytes a pixel; with height 750 and y 100 the row is 661.
    const uint8_t* p =
        frame.Row(frame.height - 1 - static_cast<int>(at.y) + 12) + static_cast<int>(at.x + 60) * 4;
    // Strong red together with strong green tells the gold from the dark frame.
    EXPECT_GT(p[0], 150);
    EXPECT_GT(p[1], 100);
}

TEST(LauncherWindowTest, ATouchIsAClickToo) {
    OffscreenWindow w;
    ASSERT_TRUE(w.screen->HasWindow());
    HotFixWindow::ShowUserAgreementPanel([&w](bool v) { w.answers.push_back(v); });
    w.world.Step();
    w.TouchAt("UserAgreementPanel/Btn2");
    EXPECT_TRUE(Shown("UserAgreementTipsPanel")) << "declining asks first";
    w.TouchAt("UserAgreementTipsPanel/Btn1");
    EXPECT_FALSE(Shown("UserAgreementTipsPanel"));
}

TEST(LauncherWindowTest, MinimisingPausesRestoringResumesAndClosingQuits) {
    OffscreenWindow w;
    ASSERT_TRUE(w.screen->HasWindow());
    w.WindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    EXPECT_TRUE(w.world.GetPlayer().IsPaused());
    // Read after WindowEvent has run its own frame, so only the next step could add to the count.
    const auto presented = w.screen->FramesPresented();
    w.world.Step();
    EXPECT_EQ(w.screen->FramesPresented(), presented) << "a minimised window draws nothing";
    w.WindowEvent(SDL_WINDOWEVENT_RESTORED);
    EXPECT_FALSE(w.world.GetPlayer().IsPaused());
    // Checked before the close event, so the quit request seen afterwards comes from closing and
    // not from minimising or restoring.
    EXPECT_FALSE(w.world.GetPlayer().QuitRequested());
    w.WindowEvent(SDL_WINDOWEVENT_CLOSE);
    EXPECT_TRUE(w.world.GetPlayer().QuitRequested());
}

}  // namespace
