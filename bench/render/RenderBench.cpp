// The GL device against a bare OpenGL ES program doing the same, in one run (llvmpipe on the machines
// without a GPU):
//   Frame/Device, Frame/Bare: a 1334 × 750 frame of about 10,000 triangles (a ground, 12 spheres and
//     100 boxes in the standard lit shader) with a 1024² shadow map and one post pass to the screen;
//     the device's frame is the player's whole camera phase (the light's shadow pass, culling, sorting,
//     the camera into a temporary target, the image effect's blit).
//   Draws/Device, Draws/Bare: N draws of a small quad, one matrix each: the device's cost per draw
//     call against the same GL calls made directly (the counter "per_draw" is the time of one).
// Each iteration waits until the GL has finished.
#include <benchmark/benchmark.h>

#include <glm/gtc/matrix_transform.hpp>

#include "BareGles.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Clock.h"
#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Screen.h"
#include "engine/gles/GlesDevice.h"
#include "engine/render/BuiltinShaders.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/Light.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/PrimitiveMeshes.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"

namespace {

using namespace engine;

// Draws one engine-built scene through the device and through BareGles, and compares the cost of
// single draws. The scene is built on first use and shared; while adding objects it also records
// their mesh, matrix and colour for the bare program. Its constructor runs one frame, which
// Frame_Bare depends on because it reads the light matrix that frame left in the global shader
// values. Without a device the scene stays empty, and benchmarks that need it skip.
constexpr int kWidth = 1334;
constexpr int kHeight = 750;

// Must stay the same as the post program in BareGles.cpp, or the two frames would no longer do
// equal work.
const char* kPostProgram = R"(uniform sampler2D _MainTex;
#ifdef VERTEX
out vec2 v_UV;
void main() { v_UV = in_UV0; gl_Position = _MatrixVP * (OBJECT_TO_WORLD * vec4(in_Position, 1.0)); }
#endif
#ifdef FRAGMENT
in vec2 v_UV;
void main() {
    vec3 c = texture(_MainTex, v_UV).rgb;
    vec2 d = v_UV - 0.5;
    out_Color = vec4(c * (1.0 - dot(d, d)), 1.0);
}
#endif
)";

// The camera's image effect: it copies the rendered picture to the destination through the post
// material. A null source or destination is passed on as null.
class PostPass final : public Behaviour {
public:
    std::shared_ptr<Material> material;
    bool HasRenderImage() const override { return true; }
    void OnRenderImage(RenderTexture* source, RenderTexture* destination) override {
        Graphics::Blit(source ? source->SharedAs<RenderTexture>() : nullptr,
                       destination ? destination->SharedAs<RenderTexture>() : nullptr, material, 0);
    }
};

struct Scene {
    // Time moves only when Step advances it, so each frame sees the same time step however long it
    // took to draw.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<Player> player;
    std::shared_ptr<GlesDevice> device;
    // What the bare program draws. The ground must come first, because BareGles::Frame leaves
    // index 0 out of the shadow pass.
    std::vector<bench::BareObject> objects;
    // Holds the scene objects for the whole run; camera and light below are plain pointers to
    // components of objects kept here.
    std::vector<std::shared_ptr<SceneObject>> keep;
    Camera* camera = nullptr;
    Light* light = nullptr;
    int triangles = 0;

    Scene() {
        player = std::make_unique<Player>(clock);
        Screen::SetResolution(kWidth, kHeight);
        device = GlesDevice::CreateHeadless();
        // Leaves camera and light null, so users of the scene must test device before touching
        // them.
        if (!device) {
            return;
        }
        RenderDevice::SetCurrent(device);
        auto standard = BuiltinShaders::Find(BuiltinShaders::kStandard);
        // Adds an object to the engine's scene and its twin to the bare list. Each object gets its
        // own material.
        auto add = [&](std::shared_ptr<Mesh> mesh, const Vector3& at, const Color& color, bool casts) {
            auto o = SceneObject::Create("Object");
            o->GetTransform()->SetPosition(at);
            o->AddComponent<MeshFilter>()->SetSharedMesh(mesh);
            auto r = o->AddComponent<MeshRenderer>();
            auto m = std::make_shared<Material>(standard);
            m->SetColor("_Color", color);
            r->SetSharedMaterial(m);
            r->SetShadowCasting(casts ? ShadowCastingMode::On : ShadowCastingMode::Off);
            // The matrix is copied now, so an object moved later would differ between the two
            // programs.
            objects.push_back({mesh, o->GetTransform()->LocalToWorldMatrix(), color});
            triangles += static_cast<int>(mesh->AllTriangles().size() / 3);
            keep.push_back(o);
        };
        add(PrimitiveMeshes::Plane(20.0f, 10), {0, 0, 0}, Color(0.55f, 0.62f, 0.5f), false);
        auto sphere = PrimitiveMeshes::Sphere(0.5f, 24, 16);
        for (int i = 0; i < 12; ++i) {
            // Twelve spheres in a row, one unit apart, from x = -5.5 to 5.5.
            add(sphere, {-5.5f + i, 0.5f, 2.0f}, Color(0.2f, 0.4f, 0.9f), true);
        }
        auto cube = PrimitiveMeshes::Cube(0.3f);
        for (int i = 0; i < 100; ++i) {
            // Ten columns by ten rows, using whole-number division for the row. Box 37 is in
            // column 7 and row 3, at x = 2.5 and z = -1.5.
            add(cube, {-4.5f + (i % 10), 0.15f, -3.0f + (i / 10) * 0.5f}, Color(0.85f, 0.25f, 0.2f), true);
        }
        auto sun = SceneObject::Create("Sun");
        sun->GetTransform()->SetRotation(Quat::Euler(40.0f, 60.0f, 0.0f));
        light = sun->AddComponent<Light>().get();
        light->shadows = LightShadows::Hard;
        light->shadowStrength = 0.8f;
        // Frame_Bare passes the same 1024, and BareGles.cpp repeats the strength and colour set
        // here; change them together.
        light->shadowResolution = 1024;
        light->color = Color(1.0f, 0.96f, 0.88f);
        keep.push_back(sun);
        auto eye = SceneObject::Create("Camera");
        const Vector3 from(0, 5, -10), to(0, 0, 0);
        eye->GetTransform()->SetPosition(from);
        eye->GetTransform()->SetRotation(Quat::LookRotation(to - from));
        camera = eye->AddComponent<Camera>().get();
        camera->clearFlags = CameraClearFlags::SolidColor;
        camera->backgroundColor = Color(0.55f, 0.7f, 0.86f, 1.0f);
        camera->fieldOfView = 50.0f;
        auto postShader = std::make_shared<Shader>("Bench/Post");
        ShaderPass pass;
        pass.name = "Post";
        pass.program = kPostProgram;
        postShader->passes = {pass};
        eye->AddComponent<PostPass>()->material = std::make_shared<Material>(postShader);
        keep.push_back(eye);
        Step();  // builds the programs, uploads the meshes, fits the shadow map
    }

    // One frame of a thirtieth of a second. Finish makes the caller's timing include the drawing
    // itself.
    void Step() {
        clock->Advance(1.0 / 30.0);
        player->Step();
        device->Finish();
    }
};

Scene& TheScene() {
    // Built on the first call. The benchmarks call this before their timed loop, so the set-up is
    // not measured.
    static Scene scene;
    return scene;
}

void Frame_Device(benchmark::State& state) {
    Scene& s = TheScene();
    if (!s.device) {
        state.SkipWithError("no OpenGL ES 3 through surfaceless EGL");
        return;
    }
    for (auto _ : state) {
        s.Step();
    }
    state.counters["triangles"] = s.triangles;
    // Read after the loop, so it describes the last frame and not a total.
    state.counters["draws"] = s.device->DrawCallsThisFrame();
}
BENCHMARK(Frame_Device)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void Frame_Bare(benchmark::State& state) {
    Scene& s = TheScene();
    auto bare = bench::BareGles::Create(kWidth, kHeight);
    if (!s.device || !bare) {
        state.SkipWithError("no OpenGL ES 3 through surfaceless EGL");
        return;
    }
    // The same view, and the light's matrix as the device fitted it.
    const Matrix4x4 viewProjection = s.camera->ProjectionMatrix() * s.camera->WorldToCameraMatrix();
    const Matrix4x4 toTexture =
        glm::translate(Matrix4x4(1.0f), Vector3(0.5f)) * glm::scale(Matrix4x4(1.0f), Vector3(0.5f));
    // The global matrix already contains the step to texture coordinates, and BareGles::Frame
    // applies that step itself. Multiplying by the inverse removes it here, so that it is not
    // applied twice.
    const Matrix4x4 lightViewProjection =
        glm::inverse(toTexture) * *Shader::GetGlobalMatrix(Shader::PropertyToID("_WorldToShadow"));
    // Forward is the way the light shines; the shader wants the direction back towards it.
    const Vector3 towards = -s.light->GetTransform()->Forward();
    for (auto _ : state) {
        bare->Frame(s.objects, viewProjection, lightViewProjection, towards, 1024);
    }
    state.counters["triangles"] = s.triangles;
}
BENCHMARK(Frame_Bare)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Places small quads on a 19 by 19 grid from -0.9 to 0.9 in steps of 0.1. Number 45 is in column 7
// and row 2, at (-0.2, -0.7). Number 361 starts again at the first cell, so 1000 quads overlap.
std::vector<Matrix4x4> Matrices(int n) {
    std::vector<Matrix4x4> out;
    for (int i = 0; i < n; ++i) {
        out.push_back(Matrix::TRS({-0.9f + (i % 19) * 0.1f, -0.9f + (i / 19 % 19) * 0.1f, 0}, Quat::Identity,
                                  {0.04f, 0.04f, 1}));
    }
    return out;
}

void Draws_Device(benchmark::State& state) {
    Scene& s = TheScene();
    if (!s.device) {
        state.SkipWithError("no OpenGL ES 3 through surfaceless EGL");
        return;
    }
    const auto matrices = Matrices(static_cast<int>(state.range(0)));
    // The same 64 by 64 size, without depth, as the small target in BareGles.
    auto target = std::make_shared<RenderTexture>(64, 64, 0);
    auto material = std::make_shared<Material>(BuiltinShaders::Find(BuiltinShaders::kUnlitColor));
    material->SetColor("_Color", Color(1, 0.5f, 0.25f, 1));
    auto quad = PrimitiveMeshes::Quad();
    DrawCall call;
    // A plain pointer, so quad has to outlive the loop.
    call.mesh = quad.get();
    call.material = material;
    ViewState view;
    view.viewport = Rect(0, 0, 64, 64);
    for (auto _ : state) {
        s.device->SetRenderTarget(target);
        s.device->SetView(view);
        s.device->Clear(true, false, Color::Black());
        for (const auto& m : matrices) {
            // Only the matrix changes between draws; mesh and material stay set in the reused
            // call.
            call.objectToWorld = m;
            s.device->Draw(call);
        }
        s.device->Finish();
    }
    // Takes the local target off the device before the function ends, so the next benchmark does
    // not start with it.
    s.device->SetRenderTarget(nullptr);
    // The rate flag divides the draws by the measured time and the invert flag turns that over.
    // For example, 10,000 draws in 0.02 s are 500,000 a second, shown as 2 microseconds each.
    state.counters["per_draw"] =
        benchmark::Counter(static_cast<double>(state.iterations() * matrices.size()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(Draws_Device)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Needs no shared scene, only a context of its own.
void Draws_Bare(benchmark::State& state) {
    auto bare = bench::BareGles::Create(kWidth, kHeight);
    if (!bare) {
        state.SkipWithError("no OpenGL ES 3 through surfaceless EGL");
        return;
    }
    const auto matrices = Matrices(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        bare->Draws(matrices);
    }
    state.counters["per_draw"] =
        benchmark::Counter(static_cast<double>(state.iterations() * matrices.size()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// The count has to equal that of Draws_Device, since each iteration's clear and final wait are
// spread over its draws.
BENCHMARK(Draws_Bare)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
