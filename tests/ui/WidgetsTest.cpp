// The small widgets: the ticker of lines, animated pictures, drawing orders of renderers below
// interface panels, and the gradient mesh effect.
#include <gtest/gtest.h>

#include <vector>

#include "engine/Engine.h"
#include "engine/core/Time.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/testing/UiScene.h"
#include "engine/testing/World.h"
#include "engine/tween/Tween.h"
#include "engine/uikit/FixedFont.h"
#include "engine/uikit/Text.h"
#include "ui/GradientMask.h"
#include "ui/OrderInLayer.h"
#include "ui/Sticker.h"
#include "ui/TextAnimation.h"
#include "ui/UIComponentTypes.h"
#include "ui/UIEffectOrderInLayer.h"

using namespace engine;

namespace {

// Builds a root with count lines below it, all at height 5, and an animation that lifts a line by
// 30 in one second, so a raised line stands at 35. A World must exist first, and the test switches
// the root on when it wants the cycle to begin. The line pointers do not own anything; they are
// valid as long as root keeps its children.
struct Ticker {
    std::shared_ptr<SceneObject> root = SceneObject::Create("ticker");
    std::shared_ptr<TextAnimation> animation;
    std::vector<Transform*> lines;

    explicit Ticker(int count) {
        // Off until the test activates it, so the animation does not start before its children and
        // its two settings are in place.
        root->SetActive(false);
        for (int i = 0; i < count; ++i) {
            auto line = SceneObject::Create("line" + std::to_string(i));
            line->GetTransform()->SetParent(root->GetTransform(), false);
            // The x differs from line to line, so a test can see that a move leaves it alone.
            line->GetTransform()->SetLocalPosition({static_cast<float>(i), 5, 0});
            lines.push_back(line->GetTransform());
        }
        animation = root->AddComponent<TextAnimation>();
        animation->doLocalMoveY = 30;
        animation->duration = 1.0f;
    }
    std::vector<float> Heights() const {
        std::vector<float> out;
        for (Transform* t : lines) {
            out.push_back(t->LocalPosition().y);
        }
        return out;
    }
};

TEST(TextAnimationTest, ThreeLinesRiseInTurnWhileThePreviousOneReturns) {
    engine::testing::World world{engine::RegisterEngineTypes};
    Ticker ticker(3);
    ticker.root->SetActive(true);
    // After each second: the line that rose is up (35), the one before it back at the start (5).
    const std::vector<std::vector<float>> expected = {
        {35, 5, 5}, {5, 35, 5}, {5, 5, 35}, {35, 5, 5}, {5, 35, 5},
    };
    // In the first second no line has risen before, so nothing returns. playIndex already names
    // the next line to rise: 1 after the first second, and 3 % 3 = 0 after the third. Steps of
    // 0.25 add up to whole seconds exactly, which allows comparing the heights without a
    // tolerance.
    for (std::size_t cycle = 0; cycle < expected.size(); ++cycle) {
        world.StepSeconds(1.0, 0.25);
        EXPECT_EQ(ticker.Heights(), expected[cycle]) << "after " << cycle + 1 << " s";
        EXPECT_EQ(ticker.animation->playIndex, static_cast<int>((cycle + 1) % 3));
    }
    // Halfway through a move: one line on its way up, the other on its way down.
    world.StepSeconds(0.5, 0.25);
    auto h = ticker.Heights();
    EXPECT_GT(h[2], 5);
    EXPECT_LT(h[2], 35);
    EXPECT_GT(h[1], 5);
    EXPECT_LT(h[1], 35);
    EXPECT_EQ(ticker.animation->tweenList.size(), 2u);
}

TEST(TextAnimationTest, DisablingMidMovePutsEveryLineBackAndStopsTheMoves) {
    engine::testing::World world{engine::RegisterEngineTypes};
    Ticker ticker(3);
    ticker.root->SetActive(true);
    world.StepSeconds(1.5, 0.25);
    ASSERT_NE(ticker.Heights(), (std::vector<float>{5, 5, 5}));
    // A copy, because disabling empties the component's own list and the moves must still be asked
    // whether they have ended.
    auto tweens = ticker.animation->tweenList;
    ticker.animation->SetEnabled(false);
    EXPECT_EQ(ticker.Heights(), (std::vector<float>{5, 5, 5}));
    EXPECT_TRUE(ticker.animation->tweenList.empty());
    for (const auto& t : tweens) {
        EXPECT_FALSE(t->IsActive());
    }
    EXPECT_EQ(ticker.animation->playIndex, -1);
    // Two more seconds show that no tween left running moves a line after the reset.
    world.StepSeconds(2.0, 0.25);
    EXPECT_EQ(ticker.Heights(), (std::vector<float>{5, 5, 5}));
    // x and z are kept; enabled again the cycle starts over with the first line.
    EXPECT_FLOAT_EQ(ticker.lines[2]->LocalPosition().x, 2);
    ticker.animation->SetEnabled(true);
    world.StepSeconds(1.0, 0.25);
    EXPECT_EQ(ticker.Heights(), (std::vector<float>{35, 5, 5}));
}

TEST(TextAnimationTest, WithoutChildrenNothingMoves) {
    engine::testing::World world{engine::RegisterEngineTypes};
    Ticker ticker(0);
    ticker.root->SetActive(true);
    world.StepSeconds(2.0, 0.25);
    EXPECT_TRUE(ticker.animation->tweenList.empty());
    // No cycle begins without lines, so the index keeps the same -1 as a disabled ticker.
    EXPECT_EQ(ticker.animation->playIndex, -1);
}

// The sprites all look alike; the tests tell them apart by pointer.
std::vector<std::shared_ptr<Sprite>> Frames(int n) {
    std::vector<std::shared_ptr<Sprite>> out;
    for (int i = 0; i < n; ++i) {
        out.push_back(engine::testing::MakeSprite(
            1, 1, [](int, int) { return Color::White(); }, std::to_string(i)));
    }
    return out;
}

TEST(StickerTest, ConstantFrameTimeMovesWholeFramesAndKeepsTheRest) {
    engine::testing::World world{engine::RegisterEngineTypes};
    // The cap on a frame's delta time is raised so that the single step of 0.35 s arrives in full.
    Time::SetMaximumDeltaTime(1.0f);
    engine::testing::UiScene ui;
    auto a = ui.AddImage("a", {50, 50}, {10, 10}, Color::White());
    auto b = ui.AddImage("b", {70, 50}, {10, 10}, Color::White());
    auto frames = Frames(4);
    // A plain object that the world does not update, so the test calls Update itself after each
    // step, once the new delta time is set.
    Sticker sticker;
    sticker.AddImage(a);
    sticker.AddImage(b);
    sticker.SetConstFrameTime(0.1f);
    for (const auto& f : frames) {
        sticker.AddFrame(f, 0.5f);  // the frame's own time is not used in constant mode
    }
    EXPECT_TRUE(sticker.IsConstFrameTime());
    // 4 frames × 0.1 s, not 4 × 0.5 s.
    EXPECT_FLOAT_EQ(sticker.length, 0.4f);
    world.Step(0.35);
    sticker.Update();
    // 0.35 s holds three whole frames of 0.1 s, which leads from frame 0 to 3, and 0.05 s is
    // carried over. The next 0.1 s makes that 0.15 s, enough for one more frame: 3 + 1 = 4 wraps
    // to 0.
    EXPECT_EQ(sticker.currentFrame, 3);
    EXPECT_NEAR(sticker.currentTime, 0.05f, 1e-5);
    EXPECT_EQ(a->GetSprite(), frames[3]);
    EXPECT_EQ(b->GetSprite(), frames[3]);
    world.Step(0.1);
    sticker.Update();
    EXPECT_EQ(sticker.currentFrame, 0);  // wrapped around
    EXPECT_EQ(a->GetSprite(), frames[0]);
}

TEST(StickerTest, VaryingFrameTimesShowEachFrameForItsTime) {
    engine::testing::World world{engine::RegisterEngineTypes};
    engine::testing::UiScene ui;
    auto image = ui.AddImage("a", {50, 50}, {10, 10}, Color::White());
    auto frames = Frames(2);
    Sticker sticker;
    sticker.AddImage(image);
    sticker.AddFrame(frames[0], 0.2f);
    sticker.AddFrame(frames[1], 0.3f);
    // The list holds the time at which each frame ends, not its duration: 0.2, then 0.2 + 0.3 =
    // 0.5.
    EXPECT_EQ(sticker.frames, (std::vector<float>{0.2f, 0.5f}));
    // Puts frame 0 on show before the first Update, so the check at 0.15 s, before any change is
    // due, has a picture to find.
    image->SetSprite(frames[0]);
    // Time since the start, and the frame shown then.
    const std::pair<float, int> checks[] = {{0.15f, 0}, {0.25f, 1}, {0.45f, 1},
                                            {0.55f, 0}, {0.65f, 0}, {0.75f, 1}};
    float now = 0.0f;
    // Frames change at 0.2, 0.5 and 0.7 s, and each check is 0.05 s away from a change, so
    // rounding cannot tip the result. At 0.75 s, for example, one round of 0.5 s is over and 0.25
    // s lies in frame 1.
    for (const auto& [at, frame] : checks) {
        // The small margin keeps the rounding error summed up in now from adding one step too
        // many.
        while (now < at - 1e-4f) {
            world.Step(0.05);
            sticker.Update();
            now += 0.05f;
        }
        EXPECT_EQ(image->GetSprite(), frames[frame]) << "at " << at;
    }
    sticker.Clear();
    EXPECT_EQ(image->GetSprite(), nullptr);
    EXPECT_TRUE(sticker.images.empty() && sticker.sprites.empty() && sticker.frames.empty());
    EXPECT_EQ(sticker.length, 0.0f);
    // A sticker without frames shows nothing and never changes.
    sticker.AddImage(image);
    world.Step(0.2);
    sticker.Update();
    EXPECT_EQ(image->GetSprite(), nullptr);
    EXPECT_EQ(sticker.currentTime, 0.0f);
}

// An object with two mesh renderers below it.
std::vector<std::shared_ptr<Renderer>> AddRenderers(SceneObject& parent) {
    std::vector<std::shared_ptr<Renderer>> out;
    for (int i = 0; i < 2; ++i) {
        auto child = SceneObject::Create("fx" + std::to_string(i));
        child->GetTransform()->SetParent(parent.GetTransform(), false);
        out.push_back(child->AddComponent<MeshRenderer>());
    }
    return out;
}

TEST(OrderInLayerTest, BelowAPanelOfOrder10GivesOrder9AndFollowsThePanel) {
    engine::testing::World world{engine::RegisterEngineTypes};
    RegisterUIComponentTypes();
    auto panelObject = SceneObject::Create("panel");
    auto panel = panelObject->AddComponent<Canvas>();
    panel->sortingOrder = 10;
    auto holder = SceneObject::Create("holder");
    // Held inactive until the renderers, the panel and the layout type are set, so that activation
    // finds them all.
    holder->SetActive(false);
    auto renders = AddRenderers(*holder);
    auto order = holder->AddComponent<OrderInLayer>();
    order->mPanel = panel;
    order->mLayoutType = LayoutType::Below;
    holder->SetActive(true);
    world.Step();
    for (const auto& r : renders) {
        EXPECT_EQ(r->SortingOrder(), 9);
    }
    // The new order is passed as an argument and the panel's own sortingOrder stays 10. Below
    // gives 20 - 1 = 19.
    order->OnPanelChange(20);
    EXPECT_EQ(renders[0]->SortingOrder(), 19);
    EXPECT_EQ(renders[1]->SortingOrder(), 19);
    // Switching the type applies it against the panel's order; Depth uses the current index.
    order->SetLayoutType(LayoutType::Above);
    EXPECT_EQ(renders[0]->SortingOrder(), 11);
    order->SetLayoutType(LayoutType::Depth);
    EXPECT_EQ(renders[0]->SortingOrder(), 11);
    // In Depth the announced order is taken as it is, without an offset, and becomes the value
    // that SetIndex adds to: 3 + 5 = 8.
    order->OnPanelChange(3);
    EXPECT_EQ(renders[0]->SortingOrder(), 3);
    order->SetIndex(5);  // while the game runs: the order becomes the index plus the value
    EXPECT_EQ(renders[1]->SortingOrder(), 8);
    // mIndex keeps the sum, not the 5 that was passed.
    EXPECT_EQ(order->mIndex, 8);
}

TEST(UIEffectOrderInLayerTest, KeepsItsRenderersJustAboveTheRootPanel) {
    engine::testing::World world{engine::RegisterEngineTypes};
    auto root = SceneObject::Create("window");
    auto panel = root->AddComponent<Canvas>();
    panel->sortingOrder = 4;
    auto holder = SceneObject::Create("effects");
    // No panel is assigned to the effect; its place below the window is what ties it to the
    // canvas.
    holder->GetTransform()->SetParent(root->GetTransform(), false);
    holder->SetActive(false);
    auto renders = AddRenderers(*holder);
    auto effect = holder->AddComponent<UIEffectOrderInLayer>();
    holder->SetActive(true);
    EXPECT_EQ(renders[0]->SortingOrder(), 4);  // the panel's order when created
    world.Step();
    EXPECT_EQ(renders[0]->SortingOrder(), 5);  // one above it after the frame's updates
    // Nobody tells the effect about this change; it reads the panel's order again in the next
    // frame and applies 7 + 1 = 8.
    panel->sortingOrder = 7;
    world.Step();
    EXPECT_EQ(renders[1]->SortingOrder(), 8);
    // The order last applied is not applied again.
    renders[1]->SetSortingOrder(99);
    world.Step();
    EXPECT_EQ(renders[1]->SortingOrder(), 99);
    EXPECT_EQ(effect->_sortingOrder, 8);
}

TEST(GradientMaskTest, WritesQuadCornersIntoTheSecondTextureCoordinate) {
    engine::testing::World world{engine::RegisterEngineTypes};
    engine::testing::UiScene ui;
    auto label = ui.Rect("label", {100, 100}, {200, 40});
    auto text = label->AddComponent<Text>();
    text->SetFont(Font::Fixed());
    text->SetText("ab c");
    world.Step();
    EXPECT_EQ(ui.canvas->additionalShaderChannels & kShaderChannelTexCoord1, 0);
    // Copied by value, so the later comparison is with the positions before the effect and not
    // with the current mesh.
    auto before = text->GetMesh().Vertices();
    auto mask = label->AddComponent<GradientMask>();
    // The effect switches the canvas channel on as soon as it is added, before a frame has passed.
    EXPECT_NE(ui.canvas->additionalShaderChannels & kShaderChannelTexCoord1, 0);
    world.Step();
    const Mesh& mesh = text->GetMesh();
    // Four characters with four vertices each: the space has a quad too.
    ASSERT_EQ(mesh.VertexCount(), 16);
    const Vector2 corners[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int i = 0; i < mesh.VertexCount(); ++i) {
        // The corners repeat for each quad, independent of its size or place in the text. Vertex
        // 6, for example, is corner 6 % 4 = 2 of the second character and gets (1, 0).
        EXPECT_EQ(mesh.UV(1)[i], corners[i % 4]) << i;
    }
    EXPECT_EQ(mesh.Vertices(), before);  // nothing else changes
    mask->SetEnabled(false);
    // The step is needed for the text's mesh to be built again without the effect, which brings
    // the coordinate back to zero.
    world.Step();
    EXPECT_EQ(text->GetMesh().UV(1)[0], Vector2(0, 0));
}

}  // namespace
