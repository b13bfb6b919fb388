// The camera phase on the headless device: callbacks in order, culling, draw order and the image chain.
#include <gtest/gtest.h>

#include "engine/core/Behaviour.h"
#include "engine/core/SceneObject.h"
#include "engine/render/BuiltinShaders.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/Light.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/RenderFrame.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/RenderTypes.h"
#include "engine/testing/World.h"

namespace engine {
namespace {

using Log = std::vector<std::string>;

// Writes the camera's callbacks into a log shared with the SeenRecorder components, so their order
// relative to each other can be checked. The log pointer is used unchecked and must be set before
// the first frame.
class CameraRecorder : public Behaviour {
public:
    std::shared_ptr<Log> log;
    std::string tag;
    void OnPreCull() override { log->push_back(tag + ".PreCull"); }
    void OnPreRender() override { log->push_back(tag + ".PreRender"); }
    void OnPostRender() override { log->push_back(tag + ".PostRender"); }
};

// Sits on a drawn object and notes which camera is current at the moment of the callback, so one
// object seen by two cameras leaves two distinguishable entries. Like the recorder above, it needs
// its log set before a frame runs.
class SeenRecorder : public Behaviour {
public:
    std::shared_ptr<Log> log;
    void OnWillRenderObject() override {
        Camera* c = Camera::Current();
        log->push_back(GetSceneObject()->Name() + ".WillRender(" +
                       (c ? c->GetSceneObject()->Name() : "none") + ")");
    }
};

// An image effect that copies source to destination through its material. The raw pointers are
// turned into shared ones for Blit, and a null stays null. The material's shader name is what
// tells two effects apart in the frame log.
class Effect : public Behaviour {
public:
    std::shared_ptr<Material> material;
    bool HasRenderImage() const override { return true; }
    void OnRenderImage(RenderTexture* source, RenderTexture* destination) override {
        Graphics::Blit(source ? source->SharedAs<RenderTexture>() : nullptr,
                       destination ? destination->SharedAs<RenderTexture>() : nullptr, material, 0);
    }
};

// Only one triangle, but its first two vertices are opposite corners, so the points span -0.5 to
// 0.5 on each axis like a full cube, which gives culling a box of unit size.
std::shared_ptr<Mesh> UnitCube() {
    auto mesh = std::make_shared<Mesh>("cube");
    mesh->SetVertices({{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}});
    mesh->SetTriangles({0, 1, 2});
    return mesh;
}

// Makes a drawable object with a shader and material of its own, so changing one prop leaves the
// others alone. The queue sets its place in the draw order and also names the shader: 2000 gives
// "Test/Q2000". Without a log no SeenRecorder is added, since that would write through a null
// pointer.
std::shared_ptr<MeshRenderer> Prop(const std::string& name, const Vector3& at, int queue,
                                   std::shared_ptr<Log> log = {}) {
    auto o = SceneObject::Create(name);
    o->GetTransform()->SetPosition(at);
    o->AddComponent<MeshFilter>()->SetSharedMesh(UnitCube());
    auto r = o->AddComponent<MeshRenderer>();
    auto shader = std::make_shared<Shader>("Test/Q" + std::to_string(queue));
    shader->renderQueue = queue;
    r->SetSharedMaterial(std::make_shared<Material>(shader, name));
    if (log) {
        o->AddComponent<SeenRecorder>()->log = log;
    }
    return r;
}

// The depth is the camera's place in the rendering order and has nothing to do with its position.
// The tag repeats the object's name, so entries read like "Back.PreCull".
std::shared_ptr<Camera> CameraAt(const std::string& name, const Vector3& at, float depth,
                                 std::shared_ptr<Log> log) {
    auto o = SceneObject::Create(name);
    o->GetTransform()->SetPosition(at);
    auto cam = o->AddComponent<Camera>();
    cam->depth = depth;
    auto rec = o->AddComponent<CameraRecorder>();
    rec->log = log;
    rec->tag = name;
    return cam;
}

// Lists the objects one camera drew, in draw order. The frame log mixes the draws of all cameras
// with those of the shadow map, which carry no camera, so each entry is matched against the
// camera.
std::vector<std::string> DrawnNames(Camera* cam) {
    std::vector<std::string> names;
    for (const auto& e : RenderDevice::Current().Log().OfKind(FrameLogEntry::Kind::Draw)) {
        if (e.camera == cam) {
            names.push_back(e.renderer->GetSceneObject()->Name());
        }
    }
    return names;
}

TEST(CameraRender, CallbacksRunInOrderForEachCameraByDepth) {
    testing::World world{engine::RegisterRenderTypes};
    auto log = std::make_shared<Log>();
    // Front is created first but has the greater depth, 5 against -5, so the expected log shows
    // depth and not creation order deciding.
    auto front = CameraAt("Front", {0, 0, -10}, 5, log);
    auto back = CameraAt("Back", {0, 0, -10}, -5, log);
    Prop("Box", {0, 0, 0}, 2000, log);
    world.Step(0.02);
    EXPECT_EQ(*log, (Log{"Back.PreCull", "Box.WillRender(Back)", "Back.PreRender", "Back.PostRender",
                         "Front.PreCull", "Box.WillRender(Front)", "Front.PreRender", "Front.PostRender"}));
    // The current camera is set only while one renders; after the frame it must be null again.
    EXPECT_EQ(Camera::Current(), nullptr);

    // A disabled camera renders only when told.
    log->clear();
    front->SetEnabled(false);
    world.Step(0.02);
    // Only Front's entries are counted, because Back is still enabled and goes on writing to the
    // log.
    EXPECT_EQ(std::count(log->begin(), log->end(), "Front.PreCull"), 0);
    front->Render();
    EXPECT_EQ(std::count(log->begin(), log->end(), "Front.PreCull"), 1);
}

TEST(CameraRender, CullsByLayerAndFrustumAndSortsDraws) {
    testing::World world{engine::RegisterRenderTypes};
    auto log = std::make_shared<Log>();
    auto cam = CameraAt("Cam", {0, 0, 0}, 0, log);
    // The mask takes layers 0 and 8. Hidden is moved to layer 31, so it is dropped although it
    // stands straight ahead at z = 8.
    cam->cullingMask = LayerMask::Bit(0) | LayerMask::Bit(8);
    auto nearOpaque = Prop("NearOpaque", {0, 0, 5}, 2000);
    auto farOpaque = Prop("FarOpaque", {0, 0, 20}, 2000);
    auto nearGlass = Prop("NearGlass", {0, 0, 6}, 3000);
    auto farGlass = Prop("FarGlass", {0, 0, 30}, 3000);
    auto behind = Prop("Behind", {0, 0, -5}, 2000);
    // 500 to the side at a distance of 5 lies more than 89 degrees off the view axis, so it is
    // culled by the side of the frustum, while Behind is culled for lying at the camera's back.
    auto aside = Prop("Aside", {500, 0, 5}, 2000);
    auto hidden = Prop("Hidden", {0, 0, 8}, 2000);
    hidden->GetSceneObject()->SetLayer(31);
    auto sorted = Prop("SortedGlass", {0, 0, 40}, 3000);
    sorted->SetSortingOrder(5);  // drawn after every transparent draw of order 0, although it is furthest
    world.Step(0.02);
    // Opaque draws go front to back (z 5, then 20), and transparent ones follow back to front (30,
    // then 6). The sorting order outranks distance: by distance alone SortedGlass at 40 would be
    // the first of the transparent draws.
    EXPECT_EQ(DrawnNames(cam.get()),
              (std::vector<std::string>{"NearOpaque", "FarOpaque", "FarGlass", "NearGlass", "SortedGlass"}));
    EXPECT_TRUE(nearOpaque->IsVisible());
    EXPECT_FALSE(behind->IsVisible());
    EXPECT_FALSE(aside->IsVisible());
    EXPECT_FALSE(hidden->IsVisible());
    // The camera cleared its target before drawing.
    const auto& entries = RenderDevice::Current().Log().Entries();
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries[0].kind, FrameLogEntry::Kind::SetTarget);
    EXPECT_EQ(entries[1].kind, FrameLogEntry::Kind::Clear);
    EXPECT_TRUE(entries[1].clearColor);
}

TEST(CameraRender, TheImageChainPassesTheImageThroughEveryEffectToTheTarget) {
    testing::World world{engine::RegisterRenderTypes};
    auto log = std::make_shared<Log>();
    auto cam = CameraAt("Cam", {0, 0, -10}, 0, log);
    auto target = std::make_shared<RenderTexture>(320, 200, 24);
    cam->SetTargetTexture(target);
    // Effects run in the order they are added. With two of them the image needs two temporaries:
    // scene into the first, blur from the first into the second, grade from the second into the
    // target.
    auto blur = cam->GetSceneObject()->AddComponent<Effect>();
    blur->material = std::make_shared<Material>(std::make_shared<Shader>("Test/Blur"));
    auto grade = cam->GetSceneObject()->AddComponent<Effect>();
    grade->material = std::make_shared<Material>(std::make_shared<Shader>("Test/Grade"));
    Prop("Box", {0, 0, 0}, 2000);
    world.Step(0.02);

    auto blits = RenderDevice::Current().Log().OfKind(FrameLogEntry::Kind::Blit);
    ASSERT_EQ(blits.size(), 2u);
    auto draws = RenderDevice::Current().Log().OfKind(FrameLogEntry::Kind::Draw);
    ASSERT_EQ(draws.size(), 1u);
    // The scene went into a temporary image, the first effect read it, the second wrote the target.
    EXPECT_NE(draws[0].target, target.get());
    EXPECT_EQ(blits[0].source, draws[0].target);
    EXPECT_EQ(blits[0].shader, "Test/Blur");
    EXPECT_EQ(blits[1].source, blits[0].target);
    EXPECT_EQ(blits[1].target, target.get());
    EXPECT_EQ(blits[1].shader, "Test/Grade");
    EXPECT_EQ(RenderTexture::TemporariesInUse(), 0);  // every borrowed image went back within the frame

    grade->SetEnabled(false);
    world.Step(0.02);
    // The log covers the latest frame only, so the two earlier blits are gone. With grade
    // disabled, blur is the last effect and must write the target itself.
    blits = RenderDevice::Current().Log().OfKind(FrameLogEntry::Kind::Blit);
    ASSERT_EQ(blits.size(), 1u);
    EXPECT_EQ(blits[0].target, target.get());
}

TEST(CameraRender, TheLightDrawsItsShadowCastersBeforeTheCamerasAndPassesPlugIn) {
    testing::World world{engine::RegisterRenderTypes};
    auto log = std::make_shared<Log>();
    auto cam = CameraAt("Cam", {0, 2, -10}, 0, log);
    auto box = Prop("Box", {0, 0.5f, 0}, 2000);
    // The standard shader brings its own ShadowCaster pass, so Box is expected in the shadow map
    // with that pass. Plain keeps its test shader and is drawn with the separate shadow caster
    // shader instead.
    box->SetSharedMaterial(std::make_shared<Material>(BuiltinShaders::Find(BuiltinShaders::kStandard)));
    auto plain = Prop("Plain", {2, 0.5f, 0}, 2000);  // its shader has no shadow pass
    auto ground = Prop("Ground", {0, 0, 0}, 2000);
    // This takes the ground out of the shadow map only; the camera still draws it, which is why
    // three names are expected from the camera further down.
    ground->SetShadowCasting(ShadowCastingMode::Off);
    auto sun = SceneObject::Create("Sun");
    sun->GetTransform()->SetRotation(Quat::Euler(50, 0, 0));
    auto light = sun->AddComponent<Light>();
    light->shadows = LightShadows::Hard;
    // The callbacks hold this vector by reference, so it has to outlive every frame that runs
    // them. It is compared after the first step, before later steps can add to it.
    std::vector<std::string> order;
    RenderFrame::AddBeforeCameras([&](RenderDevice&) { order.push_back("before"); });
    RenderFrame::AddCameraPass(
        [&](Camera& c, RenderDevice&) { order.push_back("inside " + c.GetSceneObject()->Name()); });
    RenderFrame::AddOverlay([&](RenderDevice&) { order.push_back("overlay"); });
    world.Step(0.02);

    const auto& entries = RenderDevice::Current().Log().Entries();
    ASSERT_GE(entries.size(), 5u);
    // The shadow map first: its target, a depth clear, the casters (not the ground), back to the screen.
    ASSERT_TRUE(light->ShadowMap());
    EXPECT_EQ(entries[0].kind, FrameLogEntry::Kind::SetTarget);
    EXPECT_EQ(entries[0].target, light->ShadowMap().get());
    EXPECT_TRUE(entries[1].clearDepth && !entries[1].clearColor);
    EXPECT_EQ(entries[2].renderer, box.get());
    EXPECT_EQ(entries[2].pass,
              BuiltinShaders::Find(BuiltinShaders::kStandard)->FindPassByLightMode("ShadowCaster"));
    EXPECT_EQ(entries[3].renderer, plain.get());
    EXPECT_EQ(entries[3].shader, BuiltinShaders::kShadowCaster);
    EXPECT_EQ(entries[4].kind, FrameLogEntry::Kind::SetTarget);
    EXPECT_EQ(entries[4].target, nullptr);
    // Shadow draws have no camera, so a ground entry with a null camera would be a shadow cast by
    // it; its ordinary draw by the camera is allowed.
    for (const auto& e : entries) {
        EXPECT_FALSE(e.renderer == ground.get() && e.camera == nullptr) << "the ground casts no shadow";
    }
    EXPECT_EQ(DrawnNames(cam.get()).size(), 3u);
    EXPECT_EQ(order, (std::vector<std::string>{"before", "inside Cam", "overlay"}));
    // The light set the globals the standard shader reads.
    EXPECT_TRUE(Shader::IsKeywordEnabled("SHADOWS_ON"));
    EXPECT_TRUE(Shader::GetGlobalMatrix(Shader::PropertyToID("_WorldToShadow")).has_value());

    // Without shadows there is no shadow pass and no keyword; without the light, no light.
    light->shadows = LightShadows::None;
    world.Step(0.02);
    EXPECT_FALSE(Shader::IsKeywordEnabled("SHADOWS_ON"));
    // With the shadow pass gone, the frame's first entry belongs to the camera, where before it
    // was the shadow map's target.
    EXPECT_EQ(RenderDevice::Current().Log().Entries()[0].camera, cam.get());
    light->SetEnabled(false);
    world.Step(0.02);
    // The colour is overwritten with black when no light is enabled; otherwise the last light's
    // colour would stay in the global and go on lighting the scene.
    EXPECT_EQ(Shader::GetGlobalVector(Shader::PropertyToID("_LightColor")), Vector4(0, 0, 0, 1));
}

}  // namespace
}  // namespace engine
