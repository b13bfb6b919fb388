// Frames drawn by the GL device through the cameras, compared with committed reference pictures: a lit
// scene with a shadow, a textured quad, a render texture blitted to the screen through a material; and
// the same frame drawn again in a fresh world gives the same bytes.
#include <gtest/gtest.h>

#include "GlesPictures.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Screen.h"
#include "engine/render/BuiltinShaders.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/Light.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/PrimitiveMeshes.h"
#include "engine/render/RenderFrame.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/ShowcaseScene.h"
#include "engine/render/Texture2D.h"

namespace engine::gltest {
namespace {

using GlesPicture = GlesTest;

int PixelsApart(const Texture2D& a, const Texture2D& b, int tolerance) {
    return Compare(a, b, tolerance).pixelsOver;
}

TEST_F(GlesPicture, LitSceneWithShadow) {
    auto parts = ShowcaseScene::Build();
    auto picture = Frame();
    ASSERT_TRUE(picture);
    EXPECT_TRUE(MatchesReference(*picture, "lit-scene-with-shadow"));

    // The shadows are in the picture: without them a good part of the ground is brighter.
    parts.light->shadows = LightShadows::None;
    auto unshadowed = Frame();
    EXPECT_GT(PixelsApart(*picture, *unshadowed, 20), 400);
}

TEST_F(GlesPicture, TexturedQuad) {
    // A 8 × 8 checker of two colours with a red corner, bilinear, on a quad turned by 20 degrees.
    auto texture = std::make_shared<Texture2D>(8, 8, "Checker");
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            texture->SetPixel(x, y, (x + y) % 2 ? Color(0.95f, 0.9f, 0.8f) : Color(0.2f, 0.3f, 0.6f));
        }
    }
    texture->SetPixel(0, 0, Color::Red());
    texture->SetFilterMode(FilterMode::Bilinear);
    texture->Apply();
    auto quad = SceneObject::Create("Quad");
    quad->GetTransform()->SetRotation(Quat::Euler(0, 0, 20));
    quad->GetTransform()->SetLocalScale({3, 3, 1});
    quad->AddComponent<MeshFilter>()->SetSharedMesh(PrimitiveMeshes::Quad());
    auto material = std::make_shared<Material>(BuiltinShaders::Find(BuiltinShaders::kUnlitTexture));
    material->SetTexture("_MainTex", texture);
    quad->AddComponent<MeshRenderer>()->SetSharedMaterial(material);
    auto eye = SceneObject::Create("Eye");
    eye->GetTransform()->SetPosition({0, 0, -5});
    auto camera = eye->AddComponent<Camera>();
    camera->clearFlags = CameraClearFlags::SolidColor;
    camera->backgroundColor = Color(0.1f, 0.1f, 0.1f, 1);
    camera->orthographic = true;
    camera->orthographicSize = 2.5f;

    auto picture = Frame();
    ASSERT_TRUE(picture);
    EXPECT_TRUE(MatchesReference(*picture, "textured-quad"));
    // The corner is the background; the middle is the checker.
    EXPECT_NEAR(picture->GetPixel(4, 4).r, 0.1f, 0.01f);
    EXPECT_GT(std::abs(picture->GetPixel(kWidth / 2, kHeight / 2).r - 0.1f), 0.05f);
}

TEST_F(GlesPicture, RenderTextureBlittedThroughAMaterial) {
    // The showcase drawn into a quarter-size render texture, then copied over the screen through a
    // material that turns it to grey and darkens its edges.
    auto parts = ShowcaseScene::Build();
    auto target = std::make_shared<RenderTexture>(kWidth / 2, kHeight / 2, 24);
    target->SetFilterMode(FilterMode::Bilinear);
    parts.camera->SetTargetTexture(target);

    auto shader = std::make_shared<Shader>("Test/GreyVignette");
    ShaderPass pass;
    pass.name = "Grey";
    pass.programFile = "GreyVignette.shader";
    pass.program = R"(uniform sampler2D _MainTex;
uniform float _Strength;
#ifdef VERTEX
out vec2 v_UV;
void main() {
    v_UV = in_UV0;
    gl_Position = _MatrixVP * (OBJECT_TO_WORLD * vec4(in_Position, 1.0));
}
#endif
#ifdef FRAGMENT
in vec2 v_UV;
void main() {
    vec3 c = texture(_MainTex, v_UV).rgb;
    float grey = dot(c, vec3(0.299, 0.587, 0.114));
    vec2 d = v_UV - 0.5;
    out_Color = vec4(vec3(grey * (1.0 - _Strength * dot(d, d) * 2.0)), 1.0);
}
#endif
)";
    shader->passes = {pass};
    auto material = std::make_shared<Material>(shader);
    material->SetFloat("_Strength", 0.8f);
    std::shared_ptr<Texture2D> source;
    RenderFrame::AddOverlay([&](RenderDevice& d) {
        source = d.ReadPixels(target.get());
        Graphics::Blit(target, nullptr, material, 0);
    });

    auto picture = Frame();
    ASSERT_TRUE(picture && source);
    EXPECT_TRUE(MatchesReference(*picture, "render-texture-blit"));
    // A pixel of open ground is the grey of the render texture's pixel there, darkened towards the edge.
    const int x = 40, y = 40;
    Color c = source->GetPixel(x / 2, y / 2);
    const Vector2 d(x + 0.5f - kWidth / 2.0f, y + 0.5f - kHeight / 2.0f);
    const Vector2 uv(d.x / kWidth, d.y / kHeight);
    const float expected =
        (c.r * 0.299f + c.g * 0.587f + c.b * 0.114f) * (1.0f - 0.8f * glm::dot(uv, uv) * 2.0f);
    EXPECT_NEAR(picture->GetPixel(x, y).r, expected, 0.02f);
    EXPECT_NEAR(picture->GetPixel(x, y).b, expected, 0.02f);
}

TEST_F(GlesPicture, TheSameFrameIsTheSameBytesInAFreshWorld) {
    ShowcaseScene::Build();
    auto first = Frame();
    world.reset();
    world = std::make_unique<testing::World>();
    Screen::SetResolution(kWidth, kHeight);
    RenderDevice::SetCurrent(device);
    ShowcaseScene::Build();
    auto second = Frame();
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->RawData() == second->RawData());
}

}  // namespace
}  // namespace engine::gltest
