// Cameras: points go from world to screen and back; the main camera and the depth order.
#include <gtest/gtest.h>

#include "engine/core/SceneObject.h"
#include "engine/core/Screen.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTypes.h"
#include "engine/testing/World.h"

namespace engine {
namespace {

TEST(Camera, WorldScreenRoundTripInBothProjections) {
    testing::World world{engine::RegisterRenderTypes};
    // A fixed size makes the expected centre (400, 300) whatever resolution was set before.
    Screen::SetResolution(800, 600);
    for (bool ortho : {false, true}) {
        auto o = SceneObject::Create("cam");
        auto cam = o->AddComponent<Camera>();
        cam->orthographic = ortho;
        o->GetTransform()->SetPosition({1, 2, -10});
        o->GetTransform()->SetEulerAngles({10, 20, 0});
        // The point straight ahead lands in the middle of the screen.
        Vector3 ahead = o->GetTransform()->Position() + o->GetTransform()->Forward() * 7.0f;
        Vector3 s = cam->WorldToScreenPoint(ahead);
        EXPECT_NEAR(s.x, 400, 1e-2) << ortho;
        EXPECT_NEAR(s.y, 300, 1e-2) << ortho;
        // The screen point's z is the distance along the view direction in world units, here the 7
        // used above, not a normalised depth. ScreenToWorldPoint relies on it to find the way
        // back.
        EXPECT_NEAR(s.z, 7, 1e-3) << ortho;
        for (Vector3 p : {Vector3(3, 1, 5), Vector3(-2, 4, 20)}) {
            Vector3 screen = cam->WorldToScreenPoint(p);
            Vector3 back = cam->ScreenToWorldPoint(screen);
            EXPECT_NEAR(glm::length(back - p), 0, 1e-3) << ortho;
        }
        // The ray through the middle of the screen runs along the camera's forward axis in both
        // projections, so the dot product of the two directions is 1.
        Ray ray = cam->ScreenPointToRay({400, 300});
        EXPECT_NEAR(glm::dot(ray.direction, o->GetTransform()->Forward()), 1, 1e-4) << ortho;
        // Removes this camera so that the orthographic round starts without the perspective one.
        DestroyImmediate(o.get());
    }
}

TEST(Camera, MainIsTheTaggedOneAndAllAreOrderedByDepth) {
    testing::World world{engine::RegisterRenderTypes};
    // The UI camera is created first but has depth 10 against -1, so main leading the list shows
    // that it is sorted by rising depth.
    auto ui = SceneObject::Create("UICamera")->AddComponent<Camera>();
    ui->depth = 10;
    auto mainObj = SceneObject::Create("Main");
    mainObj->SetTag("MainCamera");
    auto main = mainObj->AddComponent<Camera>();
    main->depth = -1;
    EXPECT_EQ(Camera::Main(), main.get());
    auto all = Camera::AllCameras();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], main.get());
    main->SetEnabled(false);
    // A disabled camera is no longer the main one even with its tag, and the untagged UI camera
    // does not take its place.
    EXPECT_EQ(Camera::Main(), nullptr);
    EXPECT_EQ(Camera::AllCameras().size(), 1u);
}

}  // namespace
}  // namespace engine
