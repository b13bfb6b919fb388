// Lights: the light globals and the directional light's shadow map.
#include "engine/render/Light.h"

#include <algorithm>
#include <array>
#include <limits>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/SceneObject.h"
#include "engine/core/Statics.h"
#include "engine/render/BuiltinShaders.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"

namespace engine {
namespace {

// Tracks the enabled lights in one shared list and turns the brightest directional one into shader
// globals. Lights join and leave the list as they are enabled and disabled. PrepareFrame picks
// one, publishes its direction and colour, then either switches the shadow keyword off or lets
// DrawShadowMap fit a projection around the casters, draw their depth and publish the map.
struct LightState {
    std::vector<Light*> lights;
    // The light globals were set by a light in an earlier frame.
    bool globalsSet = false;
    // The fallback depth material, made when a light first has casters to draw and then shared by
    // all lights.
    std::shared_ptr<Material> caster;
};

LightState& Lights() {
    static LightState state;
    return state;
}

StaticReset g_reset{[] { Lights() = LightState{}; }};

const char* kShadowKeyword = "SHADOWS_ON";

int Id(const char* name) {
    return Shader::PropertyToID(name);
}

// DrawShadowMap uses the mesh of every renderer accepted here without a null check, so the
// DrawnMesh test must stay.
bool Casts(const Renderer* r, uint32_t mask) {
    const SceneObject* o = r->GetSceneObject();
    return !r->IsDestroyed() && o != nullptr && r->ShadowCasting() != ShadowCastingMode::Off &&
           (mask & LayerMask::Bit(o->Layer())) != 0 && r->DrawnMesh() != nullptr;
}

// All eight corners are transformed because after a rotation any of them can be the extreme one.
// The bits of i choose the signs: i = 5 (binary 101) gives +x, −y, +z.
void Extend(const Matrix4x4& view, const Bounds& b, Vector3& mn, Vector3& mx) {
    for (int i = 0; i < 8; ++i) {
        Vector3 corner =
            b.center + Vector3((i & 1) ? b.extents.x : -b.extents.x, (i & 2) ? b.extents.y : -b.extents.y,
                               (i & 4) ? b.extents.z : -b.extents.z);
        Vector3 p = Matrix::MultiplyPoint3x4(view, corner);
        mn = glm::min(mn, p);
        mx = glm::max(mx, p);
    }
}

}  // namespace

Light::Light() = default;

// The list holds raw pointers, so a light destroyed while still listed has to take itself out.
Light::~Light() {
    if (_listed) {
        std::erase(Lights().lights, this);
    }
}

void Light::OnComponentEnable() {
    Behaviour::OnComponentEnable();
    // The flag keeps a repeated enable from listing the light twice.
    if (!_listed) {
        Lights().lights.push_back(this);
        _listed = true;
    }
}

void Light::OnComponentDisable() {
    if (_listed) {
        std::erase(Lights().lights, this);
        _listed = false;
    }
    Behaviour::OnComponentDisable();
}

Light* Light::MainDirectional() {
    Light* best = nullptr;
    for (Light* l : Lights().lights) {
        if (l->IsDestroyed() || !l->IsActiveAndEnabled() || l->type != LightType::Directional) {
            continue;
        }
        // The comparison is strict, so among equals the light enabled first wins: intensities 1,
        // 2, 2 select the second.
        if (best == nullptr || l->intensity > best->intensity) {
            best = l;
        }
    }
    return best;
}

void Light::PrepareFrame(RenderDevice& device) {
    Light* light = MainDirectional();
    if (light == nullptr) {
        if (Lights().globalsSet) {
            // The light went: nothing lights the standard shader any more.
            Shader::SetGlobalColor(Id("_LightColor"), Color::Black());
            Shader::DisableKeyword(kShadowKeyword);
            Lights().globalsSet = false;
        }
        return;
    }
    Lights().globalsSet = true;
    Vector3 towards = -light->GetTransform()->Forward();
    Shader::SetGlobalVector(Id("_LightDirection"), Vector4(towards, 0.0f));
    Color c = light->color * light->intensity;
    // Alpha is fixed at 1 whatever the light's own alpha and intensity are.
    c.a = 1.0f;
    Shader::SetGlobalColor(Id("_LightColor"), c);
    if (light->shadows == LightShadows::None) {
        // Dropping the map makes ShadowMap() return null, and a later switch back to shadows
        // allocates a new one.
        light->_shadowMap.reset();
        Shader::DisableKeyword(kShadowKeyword);
        return;
    }
    light->DrawShadowMap(device);
}

// The view sits at the world origin, since the orthographic box fitted below takes up any offset.
// With no casters the map is released and the keyword turned off.
void Light::DrawShadowMap(RenderDevice& device) {
    // The light's view: its rotation, looking along its forward.
    const Matrix4x4 view = Matrix::WorldToCamera(Vector3(0.0f), GetTransform()->Rotation());
    constexpr float inf = std::numeric_limits<float>::infinity();
    // The boxes start inverted, so the first corner sets both ends.
    Vector3 casterMin(inf), casterMax(-inf), allMin(inf), allMax(-inf);
    std::vector<Renderer*> casters;
    for (Renderer* r : Renderer::ActiveRenderers()) {
        if (Casts(r, cullingMask)) {
            casters.push_back(r);
            Extend(view, r->WorldBounds(), casterMin, casterMax);
        }
        // Receivers count whatever their layer, and they only push the far plane back; the sides
        // of the box come from the casters alone.
        if (r->ReceiveShadows() && !r->IsDestroyed()) {
            Extend(view, r->WorldBounds(), allMin, allMax);
        }
    }
    if (casters.empty()) {
        _shadowMap.reset();
        Shader::DisableKeyword(kShadowKeyword);
        return;
    }
    // Without this a scene with casters but no receivers would leave allMin.z infinite, and the
    // far plane with it.
    allMin = glm::min(allMin, casterMin);
    allMax = glm::max(allMax, casterMax);
    // Camera space looks along −z: the nearest caster has the largest z, the furthest receiver the least.
    const float margin = 0.05f * std::max({casterMax.x - casterMin.x, casterMax.y - casterMin.y, 1.0f});
    // Negating turns camera z into distance. With a margin of 2, a nearest caster at z = −10 and a
    // furthest point at z = −50 give planes at 8 and 52. A negative near distance is normal here,
    // as casters may lie behind the origin.
    const float zNear = -casterMax.z - margin;
    const float zFar = -allMin.z + margin;
    const Matrix4x4 projection = Matrix::Ortho(casterMin.x - margin, casterMax.x + margin,
                                               casterMin.y - margin, casterMax.y + margin, zNear, zFar);

    const int size = std::clamp(shadowResolution, 16, 8192);
    // The map is square, so comparing the width is enough; it is reused until the clamped
    // resolution changes.
    if (!_shadowMap || _shadowMap->Width() != size) {
        _shadowMap =
            std::make_shared<RenderTexture>(size, size, 24, RenderTextureFormat::Depth, "Shadow Map");
        _shadowMap->SetFilterMode(FilterMode::Bilinear);
        _shadowMap->SetWrapMode(TextureWrapMode::Clamp);
    }
    // The target is switched first because the view, the clear and the draws that follow apply to
    // it.
    device.SetRenderTarget(_shadowMap);
    ViewState v;
    v.worldToCamera = view;
    v.projection = projection;
    v.position = -GetTransform()->Forward() * zFar;
    v.viewport = Rect(0, 0, static_cast<float>(size), static_cast<float>(size));
    device.SetView(v);
    device.Clear(false, true, Color::Clear());

    auto& fallback = Lights().caster;
    if (!fallback) {
        fallback =
            std::make_shared<Material>(BuiltinShaders::Find(BuiltinShaders::kShadowCaster), "Shadow Caster");
    }
    for (Renderer* r : casters) {
        auto mesh = r->DrawnMesh();
        const auto& materials = r->SharedMaterials();
        for (std::size_t i = 0; i < materials.size(); ++i) {
            DrawCall call;
            call.renderer = r;
            call.mesh = mesh.get();
            // Materials beyond the last sub-mesh draw that one again: three materials on two
            // sub-meshes use 0, 1, 1. A mesh keeps at least one sub-mesh, so the index can't go
            // negative.
            call.subMesh = std::min(static_cast<int>(i), mesh->SubMeshCount() - 1);
            call.objectToWorld = r->DrawMatrix();
            const auto& m = materials[i];
            // A missing material, a missing shader and a shader without the pass all end as −1 and
            // take the fallback.
            int pass = m && m->GetShader() ? m->GetShader()->FindPassByLightMode("ShadowCaster") : -1;
            if (pass >= 0) {
                call.material = m;
                call.pass = pass;
            } else {
                call.material = fallback;
                call.pass = 0;
            }
            device.Draw(call);
        }
    }
    device.SetRenderTarget(nullptr);

    // World to shadow-map texture space: x and y in [0, 1] over the map, z the depth in [0, 1].
    Matrix4x4 toTexture =
        glm::translate(Matrix4x4(1.0f), Vector3(0.5f)) * glm::scale(Matrix4x4(1.0f), Vector3(0.5f));
    Shader::SetGlobalTexture(Id("_ShadowMap"), _shadowMap);
    // Read right to left: world to light view, to clip space, then halved and shifted, so −1
    // becomes 0, 0 becomes 0.5 and 1 stays 1.
    Shader::SetGlobalMatrix(Id("_WorldToShadow"), toTexture * projection * view);
    // The third value is the width of one texel, taken from the clamped size: 1/1024 for a 1024
    // map.
    Shader::SetGlobalVector(Id("_ShadowParams"),
                            Vector4(std::clamp(shadowStrength, 0.0f, 1.0f), shadowBias, 1.0f / size, 0.0f));
    Shader::EnableKeyword(kShadowKeyword);
}

}  // namespace engine
