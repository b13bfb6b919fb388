// Frame timers: when a timer fires, what a pass sees of timers created or cancelled during it, cancelling
// and dropping, and a callback that throws.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Debug.h"
#include "engine/testing/World.h"
#include "launch/timers/FrameManager.h"
#include "launch/timers/FrameTick.h"

namespace {

// Drives FrameManager by hand, one Update per simulated frame, and compares the names that the
// timer callbacks leave in _fired. Mark builds a callback that appends a name, and Pass returns
// what one update appended. A FrameTick is a handle to a timer that the manager keeps, so a timer
// still fires when its handle was a temporary, and a handle that was kept can cancel or query it.
class FrameTimersTest : public ::testing::Test {
protected:
    // Runs one pass and returns what fired during it.
    std::vector<std::string> Pass() {
        // Clearing first keeps out names added between passes, such as those of zero-frame timers,
        // which run inside their constructor.
        _fired.clear();
        FrameManager::GetInstance().Update();
        return _fired;
    }
    // The name is copied into the callback, which may run several passes after Mark has returned.
    // The list is reached through the fixture, so the fixture must outlive the timer.
    EventUtils::Event Mark(std::string name) {
        return [this, name] { _fired.push_back(name); };
    }

    engine::testing::World _world;
    std::vector<std::string> _fired;
};

using Names = std::vector<std::string>;

TEST_F(FrameTimersTest, ATimerOfNFramesFiresAtTheNthPassInRegistrationOrder) {
    FrameTick(3, Mark("three"));
    FrameTick(1, Mark("one-a"));
    FrameTick(2, Mark("two"));
    FrameTick(1, Mark("one-b"));
    EXPECT_EQ(FrameManager::GetInstance().Timers().size(), 4u) << "the manager keeps dropped handles' timers";
    // The counts are 3, 1, 2, 1: the first pass finishes both one-frame timers in the order they
    // were registered, and the next two finish the larger counts.
    EXPECT_EQ(Pass(), (Names{"one-a", "one-b"}));
    EXPECT_EQ(Pass(), (Names{"two"}));
    EXPECT_EQ(Pass(), (Names{"three"}));
    EXPECT_EQ(Pass(), Names{});
    EXPECT_TRUE(FrameManager::GetInstance().Timers().empty());
}

TEST_F(FrameTimersTest, ATimerOfZeroOrFewerFramesRunsInsideTheConstructorAndIsNeverRegistered) {
    for (int frames : {0, -3}) {
        _fired.clear();
        FrameTick tick(frames, Mark("now"));
        EXPECT_EQ(_fired, Names{"now"}) << frames;
        EXPECT_TRUE(tick.IsDestroyed());
        EXPECT_TRUE(FrameManager::GetInstance().Timers().empty());
        tick.Destroy();
        EXPECT_EQ(Pass(), Names{});
    }
}

TEST_F(FrameTimersTest, ATimerCreatedInACallbackFirstCountsInTheNextPass) {
    // The inner one-frame timer is registered during the first pass but not advanced by it, so it
    // fires in the second. The inner zero-frame timer runs at once, straight after "outer".
    FrameTick(1, [this] {
        _fired.push_back("outer");
        FrameTick(1, Mark("inner-1"));
        FrameTick(0, Mark("inner-0"));
    });
    EXPECT_EQ(Pass(), (Names{"outer", "inner-0"}));
    EXPECT_EQ(Pass(), (Names{"inner-1"}));
}

TEST_F(FrameTimersTest, CancellingStopsATimerAndDoesNothingOnceItIsFinished) {
    FrameTick cancelled(2, Mark("cancelled"));
    FrameTick fired(1, Mark("fired"));
    FrameTick other(2, Mark("other"));
    cancelled.Destroy();
    EXPECT_TRUE(cancelled.IsDestroyed());
    EXPECT_EQ(Pass(), (Names{"fired"}));
    EXPECT_TRUE(fired.IsDestroyed());
    // Destroying a fired timer must not remove another timer from the list.
    fired.Destroy();
    cancelled.Destroy();
    // Only the untouched timer may remain. It has used one of its two frames, so it fires in the
    // next pass.
    EXPECT_EQ(FrameManager::GetInstance().Timers(), std::vector<FrameTick>{other});
    EXPECT_EQ(Pass(), (Names{"other"}));
}

TEST_F(FrameTimersTest, ATimerCancelledEarlierInThePassDoesNotFire) {
    // The canceller captures this by reference and is registered while it is still empty; both
    // timers are in it by the time the pass runs the callback.
    std::vector<FrameTick> victims;
    // Registered first, so it runs first in the pass and cancels the timers that follow it.
    FrameTick(1, [this, &victims] {
        _fired.push_back("canceller");
        for (const FrameTick& v : victims) {
            v.Destroy();
        }
    });
    victims.push_back(FrameTick(1, Mark("due")));
    victims.push_back(FrameTick(2, Mark("pending")));
    EXPECT_EQ(Pass(), (Names{"canceller"}));
    EXPECT_EQ(victims[1].FramesLeft(), 2) << "a cancelled timer is not advanced either";
    EXPECT_EQ(Pass(), Names{});
}

TEST_F(FrameTimersTest, DisposeDropsPendingTimersWithoutRunningThem) {
    FrameTick a(1, Mark("a"));
    FrameTick(5, Mark("b"));
    FrameManager::GetInstance().Dispose();
    EXPECT_TRUE(a.IsDestroyed());
    EXPECT_TRUE(FrameManager::GetInstance().Timers().empty());
    // Six passes go one beyond the five frames of the longer timer, so a timer that had survived
    // would show up.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(Pass(), Names{});
    }
}

TEST_F(FrameTimersTest, AThrowingCallbackIsLoggedOnceAndItsTimerFinishesWhileThePassGoesOn) {
    FrameTick failing(1, [this] {
        _fired.push_back("failing");
        throw std::runtime_error("boom");
    });
    FrameTick(1, Mark("after"));
    EXPECT_EQ(Pass(), (Names{"failing", "after"}));
    EXPECT_TRUE(failing.IsDestroyed());
    EXPECT_TRUE(FrameManager::GetInstance().Timers().empty());
    EXPECT_EQ(Pass(), Names{});
    // The count is taken after a second pass: a timer left registered would have run and logged
    // again.
    EXPECT_EQ(_world.Log().Count(engine::LogType::Error), 1u);
    EXPECT_TRUE(_world.Log().Contains(engine::LogType::Error, "FrameTick.Update: boom"));
}

TEST_F(FrameTimersTest, ASecondManagerIsRefused) {
    // The one instance has to exist already for the construction below to be a second one.
    FrameManager::GetInstance();
    try {
        FrameManager second;
        FAIL() << "a second manager was constructed";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "单件实例错误");
    }
}

}  // namespace
