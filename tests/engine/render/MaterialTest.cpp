// Materials: properties, keywords, queues, and the renderer's own instance.
#include <gtest/gtest.h>

#include "engine/core/SceneObject.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/RenderTypes.h"
#include "engine/testing/World.h"

namespace engine {
namespace {

// Pins down what materials, renderers and the pool of temporary render targets promise their
// callers. Each test builds a testing::World with RegisterRenderTypes before it touches the engine
// classes. A material shared by two renderers is copied for one of them, a quad is moved and
// scaled to check bounds and the active list, and render targets are lent, released and lent
// again.
TEST(Material, InstancesAreIndependentOfTheSharedMaterial) {
    testing::World world{engine::RegisterRenderTypes};
    auto shader = std::make_shared<Shader>("Test/Unlit");
    shader->renderQueue = 2450;
    Shader::Register(shader);
    EXPECT_EQ(Shader::Find("Test/Unlit"), shader);
    auto shared = std::make_shared<Material>(Shader::Find("Test/Unlit"), "Rock");
    shared->SetColor("_Color", Color::Red());
    shared->EnableKeyword("FOG_ON");
    // No queue has been set on the material yet, so it reports the shader's 2450.
    EXPECT_EQ(shared->RenderQueue(), 2450);
    shared->SetRenderQueue(3000);
    EXPECT_EQ(shared->RenderQueue(), 3000);

    auto a = SceneObject::Create("a")->AddComponent<MeshRenderer>();
    auto b = SceneObject::Create("b")->AddComponent<MeshRenderer>();
    a->SetSharedMaterial(shared);
    b->SetSharedMaterial(shared);
    // The copy is taken from the shared material as it stands, so it starts out with queue 3000.
    auto own = a->GetMaterial();
    EXPECT_NE(own, shared);
    EXPECT_EQ(own, a->GetMaterial());  // made once
    own->SetColor("_Color", Color::Blue());
    own->DisableKeyword("FOG_ON");
    EXPECT_EQ(shared->GetColor("_Color"), Color::Red());
    EXPECT_TRUE(shared->IsKeywordEnabled("FOG_ON"));
    EXPECT_EQ(b->SharedMaterial(), shared);
    EXPECT_EQ(own->GetShader(), shader);
    EXPECT_EQ(own->RenderQueue(), 3000);
    // The second name is put together at run time, so equal IDs must come from equal text and not
    // from one literal's address.
    EXPECT_EQ(Shader::PropertyToID("_Color"), Shader::PropertyToID(std::string("_Col") + "or"));
}

TEST(Renderer, ActiveListAndWorldBoundsFollowTheObject) {
    testing::World world{engine::RegisterRenderTypes};
    auto o = SceneObject::Create("o");
    auto mesh = std::make_shared<Mesh>("quad");
    mesh->SetVertices({{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}});
    mesh->SetTriangles({0, 2, 1, 0, 3, 2});
    o->AddComponent<MeshFilter>()->SetSharedMesh(mesh);
    auto r = o->AddComponent<MeshRenderer>();
    o->GetTransform()->SetPosition({10, 0, 0});
    o->GetTransform()->SetLocalScale({2, 1, 1});
    // x runs from -1 to 1, doubled by the scale and moved by 10, which gives 8 to 12; z stays at
    // -1 to 1.
    Bounds b = r->WorldBounds();
    EXPECT_EQ(b.Min(), Vector3(8, 0, -1));
    EXPECT_EQ(b.Max(), Vector3(12, 0, 1));
    EXPECT_EQ(Renderer::ActiveRenderers().size(), 1u);
    r->SetEnabled(false);
    EXPECT_TRUE(Renderer::ActiveRenderers().empty());
    // Enabled again first, so the empty list below is due to the inactive object alone.
    r->SetEnabled(true);
    o->SetActive(false);
    EXPECT_TRUE(Renderer::ActiveRenderers().empty());
    EXPECT_THROW(mesh->SetTriangles({0, 1, 9}), std::out_of_range);
}

TEST(RenderTexture, TemporariesAreReusedAfterRelease) {
    testing::World world{engine::RegisterRenderTypes};
    auto a = RenderTexture::GetTemporary(256, 128, 24);
    auto b = RenderTexture::GetTemporary(256, 128, 24);
    EXPECT_NE(a, b);
    EXPECT_EQ(RenderTexture::TemporariesInUse(), 2);
    RenderTexture::ReleaseTemporary(a);
    // A repeated release must change nothing: counted twice, it would leave 0 in use instead of 1.
    RenderTexture::ReleaseTemporary(a);
    EXPECT_EQ(RenderTexture::TemporariesInUse(), 1);
    EXPECT_EQ(RenderTexture::GetTemporary(256, 128, 24), a);
    EXPECT_NE(RenderTexture::GetTemporary(256, 128, 0), a);  // another depth is another target
}

}  // namespace
}  // namespace engine
