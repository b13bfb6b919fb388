// The showcase scene.
#include "engine/render/ShowcaseScene.h"

#include "engine/core/Behaviour.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/render/BuiltinShaders.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/PrimitiveMeshes.h"

namespace engine::ShowcaseScene {
namespace {

// Turns its object about the vertical axis at a steady rate.
class Turner final : public Behaviour {
public:
    float degreesPerSecond = 20.0f;
    void Update() override {
        Transform* t = GetTransform();
        // The step is multiplied on the left, so the object turns about the world's vertical even
        // when it is tilted. Scaling by the frame time keeps the speed independent of frame rate:
        // at 20 degrees per second, a 0.05 s frame adds 1 degree.
        t->SetRotation(Quat::AngleAxis(degreesPerSecond * Time::DeltaTime(), Vec::Up) * t->Rotation());
    }
};

std::shared_ptr<SceneObject> Create(const char* name, Scene* scene) {
    return scene ? SceneObject::Create(name, *scene) : SceneObject::Create(name);
}

// Makes one coloured object under the root and returns a plain pointer. The local shared pointer
// ends here, so the caller relies on the scene hierarchy to keep the object alive.
SceneObject* Add(Scene* scene, const std::shared_ptr<SceneObject>& root, const char* name,
                 std::shared_ptr<Mesh> mesh, const Color& color, const Vector3& at,
                 const Vector3& euler = Vector3(0.0f), const Vector3& scale = Vector3(1.0f)) {
    auto o = Create(name, scene);
    o->GetTransform()->SetParent(root->GetTransform(), false);
    // Position, rotation and scale are local, set after parenting, so moving the root moves the
    // whole showcase with it.
    o->GetTransform()->SetLocalPosition(at);
    o->GetTransform()->SetLocalRotation(Quat::Euler(euler));
    o->GetTransform()->SetLocalScale(scale);
    o->AddComponent<MeshFilter>()->SetSharedMesh(std::move(mesh));
    // Each object gets a material of its own, so setting its colour leaves the others untouched.
    auto material = std::make_shared<Material>(BuiltinShaders::Find(BuiltinShaders::kStandard), name);
    material->SetColor("_Color", color);
    o->AddComponent<MeshRenderer>()->SetSharedMaterial(material);
    return o.get();
}

}  // namespace

// The root comes first because everything else is parented to it. The result shares ownership of
// the root only; the camera and light are plain pointers, valid while their objects live.
Parts Build(const Options& options, Scene* scene) {
    Parts parts;
    parts.root = Create("Showcase", scene);
    const auto& root = parts.root;

    auto ground =
        Add(scene, root, "Ground", PrimitiveMeshes::Plane(14.0f, 4), Color(0.55f, 0.62f, 0.5f), {0, 0, 0});
    ground->GetComponent<MeshRenderer>()->SetShadowCasting(ShadowCastingMode::Off);
    // Heights are chosen so that each object rests on the ground at y = 0: the 1.2 box is centred
    // at 0.6, and the pillar, a unit cube scaled to 2.2, at 1.1. The ground is left out of the
    // array, so it never gets a Turner.
    SceneObject* objects[] = {
        Add(scene, root, "Red Box", PrimitiveMeshes::Cube(1.2f), Color(0.85f, 0.25f, 0.2f),
            {-1.8f, 0.6f, 0.2f}, {0, 25, 0}),
        Add(scene, root, "Blue Ball", PrimitiveMeshes::Sphere(0.75f, 32, 20), Color(0.2f, 0.4f, 0.9f),
            {1.4f, 0.75f, -0.3f}),
        Add(scene, root, "Gold Pillar", PrimitiveMeshes::Cube(1.0f), Color(0.9f, 0.75f, 0.25f),
            {0.2f, 1.1f, 2.2f}, {0, -15, 0}, {0.7f, 2.2f, 0.7f}),
        Add(scene, root, "Small Box", PrimitiveMeshes::Cube(0.5f), Color(0.9f, 0.9f, 0.88f),
            {-0.3f, 0.25f, -1.6f}, {0, 40, 0}),
    };
    if (options.turning) {
        for (SceneObject* o : objects) {
            o->AddComponent<Turner>();
        }
    }

    auto sun = Create("Sun", scene);
    sun->GetTransform()->SetParent(root->GetTransform(), false);
    // A directional light has a direction but no place, so only the rotation is set.
    sun->GetTransform()->SetLocalRotation(Quat::Euler(40.0f, 60.0f, 0.0f));
    auto light = sun->AddComponent<Light>();
    light->type = LightType::Directional;
    light->color = Color(1.0f, 0.96f, 0.88f);
    light->intensity = 1.0f;
    light->shadows = LightShadows::Hard;
    light->shadowStrength = 0.8f;
    light->shadowResolution = options.shadowResolution;
    parts.light = light.get();

    auto eye = Create("Main Camera", scene);
    eye->SetTag("MainCamera");
    eye->GetTransform()->SetParent(root->GetTransform(), false);
    const Vector3 from(0.0f, 4.2f, -8.5f), to(0.0f, 0.6f, 0.4f);
    eye->GetTransform()->SetLocalPosition(from);
    // Aims the camera along to - from = (0, -3.6, 8.9), about 22 degrees downwards; changing
    // either point keeps it aimed at the target.
    eye->GetTransform()->SetLocalRotation(Quat::LookRotation(to - from));
    auto camera = eye->AddComponent<Camera>();
    camera->clearFlags = CameraClearFlags::SolidColor;
    camera->backgroundColor = Color(0.55f, 0.7f, 0.86f, 1.0f);
    camera->fieldOfView = 45.0f;
    camera->nearClipPlane = 0.3f;
    camera->farClipPlane = 60.0f;
    camera->depth = options.cameraDepth;
    parts.camera = camera.get();
    return parts;
}

}  // namespace engine::ShowcaseScene
