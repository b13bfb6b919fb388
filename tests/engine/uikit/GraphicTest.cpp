// Graphics: meshes rebuilt once per frame when dirty, mesh effects, image fills and slices, the mirror
// effect, canvas-group alpha and clipping, shown in canvas snapshots where a picture shows it best.
#include <gtest/gtest.h>

#include "engine/render/Mesh.h"
#include "engine/render/RenderTypes.h"
#include "engine/testing/UiScene.h"
#include "engine/testing/World.h"
#include "engine/uikit/CanvasGroup.h"
#include "engine/uikit/CanvasSnapshot.h"
#include "engine/uikit/MeshEffect.h"
#include "engine/uikit/Mirror.h"
#include "engine/uikit/RectClipMask.h"
#include "engine/uikit/UITypes.h"
#include "engine/uikit/VertexHelper.h"

using namespace engine;

namespace {

const Color kRed{1, 0, 0, 1};
const Color kBlue{0, 0, 1, 1};

bool Near(const Color& a, const Color& b, float tolerance = 0.02f) {
    return std::fabs(a.r - b.r) <= tolerance && std::fabs(a.g - b.g) <= tolerance &&
           std::fabs(a.b - b.b) <= tolerance && std::fabs(a.a - b.a) <= tolerance;
}

// Shifts every vertex right by `dx` and counts its calls.
class ShiftEffect final : public MeshEffect {
public:
    float dx = 5;
    int calls = 0;
    void ModifyMesh(VertexHelper& vh) override {
        ++calls;
        UIVertex v;
        for (int i = 0; i < vh.currentVertCount(); ++i) {
            vh.PopulateUIVertex(v, i);
            v.position.x += dx;
            vh.SetUIVertex(v, i);
        }
    }
};

TEST(GraphicTest, DirtyMeshesAreRebuiltOnceInTheCanvasUpdate) {
    engine::testing::World world{engine::RegisterRenderTypes, engine::RegisterUITypes};
    engine::testing::UiScene ui(100, 100);
    auto image = ui.AddImage("image", {50, 50}, {20, 10}, kRed);
    world.Step();
    ASSERT_FALSE(image->IsVerticesDirty());
    ASSERT_EQ(image->GetMesh().VertexCount(), 4);
    EXPECT_EQ(image->GetMesh().Colors()[0], kRed);

    image->SetColor(kBlue);
    image->GetRectTransform()->SetSizeDelta({40, 10});
    EXPECT_TRUE(image->IsVerticesDirty());
    EXPECT_EQ(image->GetMesh().Colors()[0], kRed);  // not before the canvas update
    world.Step();
    EXPECT_FALSE(image->IsVerticesDirty());
    EXPECT_EQ(image->GetMesh().Colors()[0], kBlue);
    EXPECT_FLOAT_EQ(image->GetMesh().Vertices()[1].x - image->GetMesh().Vertices()[0].x, 40);

    // A mesh effect changes the mesh on every rebuild while it is enabled, and switching it rebuilds.
    auto effect = image->GetSceneObject()->AddComponent<ShiftEffect>();
    world.Step();
    EXPECT_FLOAT_EQ(image->GetMesh().Vertices()[0].x, -20 + 5);
    EXPECT_EQ(effect->calls, 1);
    world.Step();
    EXPECT_EQ(effect->calls, 1);  // nothing was dirty
    effect->SetEnabled(false);
    world.Step();
    EXPECT_FLOAT_EQ(image->GetMesh().Vertices()[0].x, -20);
}

TEST(GraphicTest, FilledImagesCoverThePartOfTheirFill) {
    engine::testing::World world{engine::RegisterRenderTypes, engine::RegisterUITypes};
    engine::testing::UiScene ui(100, 100);
    auto image = ui.AddImage("bar", {50, 50}, {100, 100}, kRed);
    image->SetType(Image::Type::Filled);
    struct Case {
        const char* name;
        Image::FillMethod method;
        int origin;
        float amount;
        bool clockwise;
        // Which quarter of the picture is covered: lower-left, lower-right, upper-left, upper-right.
        bool ll, lr, ul, ur;
    };
    const Case cases[] = {
        {"horizontal from the left, half", Image::FillMethod::Horizontal, 0, 0.5f, true, true, false, true,
         false},
        {"horizontal from the right, half", Image::FillMethod::Horizontal, 1, 0.5f, true, false, true, false,
         true},
        {"vertical from the top, half", Image::FillMethod::Vertical, 1, 0.5f, true, false, false, true, true},
        {"radial from the bottom clockwise, a quarter", Image::FillMethod::Radial360, 0, 0.25f, true, true,
         false, false, false},
        {"radial from the bottom counter-clockwise, a quarter", Image::FillMethod::Radial360, 0, 0.25f, false,
         false, true, false, false},
        {"radial from the bottom clockwise, three quarters", Image::FillMethod::Radial360, 0, 0.75f, true,
         true, false, true, true},
        {"radial 90 from the lower-left corner, all", Image::FillMethod::Radial90, 0, 1.0f, true, true, true,
         true, true},
        {"nothing", Image::FillMethod::Horizontal, 0, 0.0f, true, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        image->SetFillMethod(c.method);
        image->SetFillOrigin(c.origin);
        image->SetFillAmount(c.amount);
        image->SetFillClockwise(c.clockwise);
        auto shot = CanvasSnapshot::Render(*ui.canvas, 100, 100);
        EXPECT_EQ(shot->GetPixel(25, 25).a > 0.5f, c.ll);
        EXPECT_EQ(shot->GetPixel(75, 25).a > 0.5f, c.lr);
        EXPECT_EQ(shot->GetPixel(25, 75).a > 0.5f, c.ul);
        EXPECT_EQ(shot->GetPixel(75, 75).a > 0.5f, c.ur);
    }
    image->SetFillAmount(2.0f);
    EXPECT_EQ(image->FillAmount(), 1.0f);
}

TEST(GraphicTest, SlicedImagesKeepTheirBorders) {
    engine::testing::World world{engine::RegisterRenderTypes, engine::RegisterUITypes};
    engine::testing::UiScene ui(200, 100);
    auto tex = std::make_shared<Texture2D>(30, 30);
    auto sprite = Sprite::Create(tex, {0, 0, 30, 30}, {0.5f, 0.5f}, 100.0f, Vector4(10, 10, 10, 10));
    auto image = ui.AddImage("frame", {100, 50}, {120, 60}, Color::White());
    image->SetSprite(sprite);
    image->SetType(Image::Type::Sliced);
    world.Step();
    const Mesh& mesh = image->GetMesh();
    ASSERT_EQ(mesh.VertexCount(), 9 * 4);
    // The lower-left corner piece is 10 × 10 and shows the sprite's corner third.
    EXPECT_EQ(mesh.Vertices()[3], Vector3(-60, -30, 0));
    EXPECT_EQ(mesh.Vertices()[1], Vector3(-50, -20, 0));
    EXPECT_NEAR(mesh.UV(0)[1].x, 1.0f / 3.0f, 1e-6);
    image->SetFillCenter(false);
    world.Step();
    EXPECT_EQ(image->GetMesh().VertexCount(), 8 * 4);
}

TEST(GraphicTest, MirrorDrawsThePictureAndItsMirrorImage) {
    engine::testing::World world{engine::RegisterRenderTypes, engine::RegisterUITypes};
    engine::testing::UiScene ui(100, 50);
    // Left half red, right half blue.
    auto sprite = engine::testing::MakeSprite(2, 1, [](int x, int) { return x == 0 ? kRed : kBlue; });
    auto image = ui.AddImage("frame", {50, 25}, {100, 50}, Color::White());
    image->SetSprite(sprite);
    auto mirror = image->GetSceneObject()->AddComponent<Mirror>();
    auto shot = CanvasSnapshot::Render(*ui.canvas, 100, 50);
    // The picture squeezed into the left half, its mirror image in the right half.
    EXPECT_TRUE(Near(shot->GetPixel(10, 25), kRed));
    EXPECT_TRUE(Near(shot->GetPixel(40, 25), kBlue));
    EXPECT_TRUE(Near(shot->GetPixel(60, 25), kBlue));
    EXPECT_TRUE(Near(shot->GetPixel(90, 25), kRed));
    mirror->SetIsReversed(true);
    shot = CanvasSnapshot::Render(*ui.canvas, 100, 50);
    EXPECT_TRUE(Near(shot->GetPixel(10, 25), kBlue));
    EXPECT_TRUE(Near(shot->GetPixel(60, 25), kRed));
    EXPECT_TRUE(Near(shot->GetPixel(90, 25), kBlue));
    // The quarter mirror fills the rectangle four times with the picture.
    mirror->SetIsReversed(false);
    mirror->SetMirrorType(Mirror::MirrorType::Quarter);
    world.Step();
    EXPECT_EQ(image->GetMesh().VertexCount(), 4 * 6);
    mirror->SetNativeSize();
    EXPECT_EQ(image->GetRectTransform()->GetRect().Size(), Vector2(4, 2));
}

TEST(GraphicTest, CanvasGroupAlphaAndClippingMasksShowInTheDrawing) {
    engine::testing::World world{engine::RegisterRenderTypes, engine::RegisterUITypes};
    engine::testing::UiScene ui(100, 100);
    auto panel = ui.Rect("panel", {50, 50}, {100, 100});
    auto group = panel->AddComponent<CanvasGroup>();
    auto image = ui.AddImage("image", {50, 50}, {100, 100}, kRed, panel.get());
    group->SetAlpha(0.5f);
    auto shot = CanvasSnapshot::Render(*ui.canvas, 100, 100);
    EXPECT_TRUE(Near(shot->GetPixel(50, 50), Color(1, 0, 0, 0.5f)));
    // A group that ignores the groups above it is not faded by them.
    auto inner = image->GetSceneObject()->AddComponent<CanvasGroup>();
    inner->ignoreParentGroups = true;
    shot = CanvasSnapshot::Render(*ui.canvas, 100, 100);
    EXPECT_TRUE(Near(shot->GetPixel(50, 50), kRed));

    // A clipping mask on the panel, resized to its left half, clips the image to it.
    panel->AddComponent<RectClipMask>();
    auto prt = RectTransform::Of(panel.get());
    prt->SetSizeDelta({50, 100});
    prt->SetAnchoredPosition({25, 50});
    image->GetRectTransform()->SetAnchoredPosition({50, 50});  // the image still covers the whole screen
    shot = CanvasSnapshot::Render(*ui.canvas, 100, 100);
    EXPECT_TRUE(Near(shot->GetPixel(10, 50), kRed));
    EXPECT_EQ(shot->GetPixel(80, 50).a, 0.0f);
    // A graphic that is not maskable ignores the mask.
    image->SetMaskable(false);
    shot = CanvasSnapshot::Render(*ui.canvas, 100, 100);
    EXPECT_TRUE(Near(shot->GetPixel(80, 50), kRed));
}

}  // namespace
