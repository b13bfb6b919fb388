// Frames drawn by the GL device, compared with committed reference pictures.
#include <gtest/gtest.h>

#include "GlesPictures.h"
#include "engine/core/Files.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Screen.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/ShowcaseScene.h"
#include "engine/render/Texture2D.h"

namespace engine::gltest {
namespace {

using GlesPicture = GlesTest;

TEST_F(GlesPicture, LitSceneWithShadow) {
    ShowcaseScene::Build();
    auto picture = Frame();
    ASSERT_TRUE(picture);
    EXPECT_TRUE(MatchesReference(*picture, "lit-scene-with-shadow"));
}

}  // namespace
}  // namespace engine::gltest
