// Cameras: view, projection and point conversions.
#include "engine/render/Camera.h"

#include <algorithm>
#include <array>

#include "engine/core/Debug.h"
#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Screen.h"
#include "engine/core/Statics.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/RenderFrame.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"

namespace engine {
namespace {

// Keeps the list of enabled cameras, converts points between world, viewport and screen, and draws
// a camera's view through the current device. Enabling a camera lists it; AllCameras returns the
// live ones by depth, and Main searches that result. The conversions and Render share
// WorldToCameraMatrix and ProjectionMatrix, where an override wins over the transform and the
// public fields. Render culls, sorts and draws the renderers, then passes the image through the
// effects on the camera's object, calling behaviours between the stages. Meanwhile g_rendering
// holds the camera that Current returns.
std::vector<Camera*>& EnabledCameras() {
    static std::vector<Camera*> list;
    return list;
}

StaticReset g_reset{[] { EnabledCameras().clear(); }};

}  // namespace

Camera::Camera() = default;

Camera::~Camera() {
    // The list holds raw pointers, so a camera deleted while still enabled must take itself out,
    // or AllCameras would read freed memory.
    if (_listed) {
        std::erase(EnabledCameras(), this);
    }
}

void Camera::OnComponentEnable() {
    Behaviour::OnComponentEnable();
    RenderFrame::EnsureHooked();
    // The flag keeps a repeated enable from listing the camera twice, which would make AllCameras
    // return it twice.
    if (!_listed) {
        EnabledCameras().push_back(this);
        _listed = true;
    }
}

void Camera::OnComponentDisable() {
    if (_listed) {
        std::erase(EnabledCameras(), this);
        _listed = false;
    }
    Behaviour::OnComponentDisable();
}

Rect Camera::PixelRect() const {
    float w = _target ? static_cast<float>(_target->Width()) : static_cast<float>(Screen::Width());
    float h = _target ? static_cast<float>(_target->Height()) : static_cast<float>(Screen::Height());
    // rect is in fractions of the target: {0.5, 0, 0.5, 1} on 1920 by 1080 gives {960, 0, 960,
    // 1080}. Nothing is rounded.
    return {rect.x * w, rect.y * h, rect.width * w, rect.height * h};
}

float Camera::Aspect() const {
    if (_aspect) {
        return *_aspect;
    }
    Rect r = PixelRect();
    // An empty rectangle yields 1 rather than a division by zero.
    return r.height > 0 ? r.width / r.height : 1.0f;
}

Matrix4x4 Camera::WorldToCameraMatrix() const {
    if (_worldToCamera) {
        return *_worldToCamera;
    }
    Transform* t = GetTransform();
    return t ? Matrix::WorldToCamera(t->Position(), t->Rotation()) : Matrix4x4(1.0f);
}

Matrix4x4 Camera::ProjectionMatrix() const {
    if (_projection) {
        return *_projection;
    }
    if (orthographic) {
        float a = Aspect();
        // orthographicSize is half the visible height: size 5 at aspect 2 spans -10 to 10 across
        // and -5 to 5 up.
        return Matrix::Ortho(-orthographicSize * a, orthographicSize * a, -orthographicSize, orthographicSize,
                             nearClipPlane, farClipPlane);
    }
    return Matrix::Perspective(fieldOfView, Aspect(), nearClipPlane, farClipPlane);
}

Matrix4x4 Camera::CullingMatrix() const {
    // This override affects which renderers are kept, not how they are drawn; Render takes its
    // view and projection separately.
    if (_culling) {
        return *_culling;
    }
    return ProjectionMatrix() * WorldToCameraMatrix();
}

Vector3 Camera::WorldToViewportPoint(const Vector3& world) const {
    Vector4 view = WorldToCameraMatrix() * Vector4(world, 1.0f);
    Vector4 clip = ProjectionMatrix() * view;
    // Avoids dividing by zero for a point in the camera's own plane; its x and y become huge
    // instead.
    float w = clip.w != 0.0f ? clip.w : 1e-20f;
    // The camera looks down -z, so the negated z is the distance in front. It is negative behind
    // the camera, where a perspective x and y come out mirrored; check z before using them.
    return {(clip.x / w + 1.0f) * 0.5f, (clip.y / w + 1.0f) * 0.5f, -view.z};
}

Vector3 Camera::ViewportToWorldPoint(const Vector3& viewport) const {
    // Unproject a point at distance viewport.z in front of the camera.
    Matrix4x4 invProj = glm::inverse(ProjectionMatrix());
    // Viewport 0..1 becomes -1..1, so 0.75 turns into 0.5; z = 1 is the far plane.
    Vector4 ndc(viewport.x * 2.0f - 1.0f, viewport.y * 2.0f - 1.0f, 1.0f, 1.0f);
    Vector4 far = invProj * ndc;
    Vector3 dir = Vector3(far) / (far.w != 0.0f ? far.w : 1e-20f);  // a camera-space point on the ray
    Vector3 cameraPoint;
    // Orthographic rays are parallel, so x and y are kept and just the depth is replaced. A custom
    // projection takes the other branch whatever the flag says.
    if (orthographic && !_projection) {
        ndc.z = -1.0f;
        Vector4 nearP = invProj * ndc;
        Vector3 base = Vector3(nearP) / nearP.w;
        cameraPoint = Vector3(base.x, base.y, -viewport.z);
    } else {
        // Slides along the ray from the eye to the wanted depth: for dir (2, 1, -10) and
        // viewport.z 5 the scale is 0.5, giving (1, 0.5, -5).
        float scale = dir.z != 0.0f ? -viewport.z / dir.z : 0.0f;
        cameraPoint = dir * scale;
    }
    Matrix4x4 cameraToWorld = glm::inverse(WorldToCameraMatrix());
    return Matrix::MultiplyPoint3x4(cameraToWorld, cameraPoint);
}

Vector3 Camera::ScreenToViewportPoint(const Vector3& screen) const {
    Rect r = PixelRect();
    // Pixels count from the target's origin, not the camera's: with a rectangle starting at 960
    // and 960 wide, x = 1440 gives 0.5. An empty rectangle gives 0, and z passes through.
    return {r.width > 0 ? (screen.x - r.x) / r.width : 0.0f,
            r.height > 0 ? (screen.y - r.y) / r.height : 0.0f, screen.z};
}

Vector3 Camera::ViewportToScreenPoint(const Vector3& viewport) const {
    Rect r = PixelRect();
    return {r.x + viewport.x * r.width, r.y + viewport.y * r.height, viewport.z};
}

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const {
    return ViewportToScreenPoint(WorldToViewportPoint(world));
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& screen) const {
    return ViewportToWorldPoint(ScreenToViewportPoint(screen));
}

Ray Camera::ViewportPointToRay(const Vector2& viewport) const {
    // Unprojecting two depths gives a correct ray for both projection kinds. It starts on the near
    // plane, not at the eye.
    Vector3 nearPoint = ViewportToWorldPoint({viewport.x, viewport.y, nearClipPlane});
    Vector3 farPoint = ViewportToWorldPoint({viewport.x, viewport.y, farClipPlane});
    return Ray(nearPoint, farPoint - nearPoint);
}

Ray Camera::ScreenPointToRay(const Vector2& screen) const {
    Vector3 v = ScreenToViewportPoint({screen.x, screen.y, 0.0f});
    return ViewportPointToRay({v.x, v.y});
}

Camera* Camera::Main() {
    // The list is rebuilt and sorted on each call, and the tagged camera with the lowest depth
    // wins.
    for (Camera* c : AllCameras()) {
        SceneObject* o = c->GetSceneObject();
        if (o != nullptr && o->CompareTag("MainCamera")) {
            return c;
        }
    }
    return nullptr;
}

std::vector<Camera*> Camera::AllCameras() {
    std::vector<Camera*> cams;
    for (Camera* c : EnabledCameras()) {
        if (!c->IsDestroyed()) {
            cams.push_back(c);
        }
    }
    // Stable, so cameras of equal depth keep the order in which they were enabled.
    std::stable_sort(cams.begin(), cams.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
    return cams;
}

}  // namespace engine

// --- rendering through the current device ---

namespace engine {
namespace {

// Null outside Render.
Camera* g_rendering = nullptr;

StaticReset g_renderingReset{[] { g_rendering = nullptr; }};

// The six planes of a culling matrix, facing inwards (depth from −w to +w).
std::array<Vector4, 6> FrustumPlanes(const Matrix4x4& m) {
    // glm stores columns first, so a row takes element r of each column.
    auto row = [&](int r) { return Vector4(m[0][r], m[1][r], m[2][r], m[3][r]); };
    Vector4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    // A point is inside when -w <= x <= w, and r3 + r0 is the left half of that test. The planes
    // are not normalised, which is enough for sign tests but not for distances.
    return {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
}

bool Intersects(const std::array<Vector4, 6>& planes, const Bounds& b) {
    for (const Vector4& p : planes) {
        Vector3 n(p);
        // The box corner furthest along the plane's normal.
        Vector3 c =
            b.center + Vector3(n.x >= 0 ? b.extents.x : -b.extents.x, n.y >= 0 ? b.extents.y : -b.extents.y,
                               n.z >= 0 ? b.extents.z : -b.extents.z);
        // If even this corner is behind the plane, the whole box is. For x >= -1, a box centred at
        // -3 with extent 1 gives -2 + 1 = -1 and is culled; extent 2.5 gives 0.5 and stays. A box
        // near a frustum corner can pass while lying outside.
        if (glm::dot(n, c) + p.w < 0.0f) {
            return false;
        }
    }
    return true;
}

template <class F>
void ForBehavioursOf(SceneObject* o, const Behaviour* except, const char* where, F&& f) {
    if (o == nullptr) {
        return;
    }
    for (auto& b : o->GetComponents<Behaviour>()) {
        // Checked right before the call, so a behaviour disabled by an earlier callback is
        // skipped. An exception is logged and the remaining behaviours still run.
        if (b.get() != except && b->IsActiveAndEnabled()) {
            try {
                f(*b);
            } catch (...) {
                Debug::LogCurrentException(where);
            }
        }
    }
}

}  // namespace

Camera* Camera::Current() {
    return g_rendering;
}

void Camera::Render() {
    SceneObject* self = GetSceneObject();
    if (IsDestroyed() || self == nullptr) {
        return;
    }
    // A callback may render another camera; saving the old value lets Current return the outer one
    // again afterwards.
    Camera* previous = g_rendering;
    g_rendering = this;
    // Keeps this camera alive should a callback drop the last other reference to it.
    auto keep = SharedAs<Camera>();

    // Runs before the culling matrix is read, so changes made here to the transform or projection
    // count for this render.
    ForBehavioursOf(self, this, "OnPreCull: ", [](Behaviour& b) { b.OnPreCull(); });

    // Culling: renderers on the camera's layers whose box meets the culling frustum.
    const auto planes = FrustumPlanes(CullingMatrix());
    const Vector3 eye = GetTransform()->Position();
    // A local copy, since OnWillRenderObject may enable or disable renderers during the loop.
    std::vector<Renderer*> candidates = Renderer::ActiveRenderers();
    std::vector<std::shared_ptr<Renderer>> visible;
    for (Renderer* r : candidates) {
        SceneObject* o = r->GetSceneObject();
        if (r->IsDestroyed() || o == nullptr || (cullingMask & LayerMask::Bit(o->Layer())) == 0 ||
            !Intersects(planes, r->WorldBounds())) {
            continue;
        }
        r->SetVisibleInternal(true);
        // Shared ownership keeps the renderer alive until its draw, whatever later callbacks do.
        visible.push_back(r->SharedAs<Renderer>());
        ForBehavioursOf(o, nullptr, "OnWillRenderObject: ", [](Behaviour& b) { b.OnWillRenderObject(); });
    }

    // Comes before the effects, target and view are read, so a callback can still change them.
    ForBehavioursOf(self, this, "OnPreRender: ", [](Behaviour& b) { b.OnPreRender(); });

    std::vector<std::shared_ptr<Behaviour>> effects;
    for (auto& b : self->GetComponents<Behaviour>()) {
        if (b.get() != this && b->IsActiveAndEnabled() && b->HasRenderImage()) {
            effects.push_back(b);
        }
    }
    RenderDevice& device = RenderDevice::Current();
    // With effects the scene goes to a temporary image they can read; without, straight to the
    // camera's target.
    std::shared_ptr<RenderTexture> drawTarget =
        effects.empty() ? _target : RenderTexture::GetTemporary(PixelWidth(), PixelHeight(), 24);
    device.SetRenderTarget(drawTarget);
    ViewState view;
    view.worldToCamera = WorldToCameraMatrix();
    view.projection = ProjectionMatrix();
    view.position = eye;
    // A temporary target for the image chain has the size of the camera's rectangle.
    view.viewport = effects.empty() ? PixelRect()
                                    : Rect(0, 0, static_cast<float>(drawTarget->Width()),
                                           static_cast<float>(drawTarget->Height()));
    device.SetView(view);
    if (clearFlags != CameraClearFlags::Nothing) {
        device.Clear(clearFlags == CameraClearFlags::Skybox || clearFlags == CameraClearFlags::SolidColor,
                     true, backgroundColor);
    }

    // Opaque queues front to back, then transparent ones back to front in their drawing order.
    struct Draw {
        // Raw, because `visible` owns the renderers until Render returns.
        Renderer* renderer;
        std::shared_ptr<Material> material;
        int index;
        int queue;
        float distance;
    };
    std::vector<Draw> draws;
    for (auto& r : visible) {
        float d = Vec::Distance(eye, r->WorldBounds().center);
        const auto& materials = r->SharedMaterials();
        for (std::size_t i = 0; i < materials.size(); ++i) {
            if (materials[i]) {
                // The slot number is kept, so an empty slot draws nothing without shifting later
                // materials to other sub-meshes.
                draws.push_back({r.get(), materials[i], static_cast<int>(i), materials[i]->RenderQueue(), d});
            }
        }
    }
    std::stable_sort(draws.begin(), draws.end(), [](const Draw& a, const Draw& b) {
        // Queue 2500 still counts as opaque, 2501 as transparent.
        bool at = a.queue > 2500, bt = b.queue > 2500;
        if (at != bt) {
            return !at;
        }
        if (at) {
            // For transparent draws the layer, then the order, then the queue outrank distance: a
            // near draw of order 0 comes before a far one of order 1.
            if (a.renderer->SortingLayerID() != b.renderer->SortingLayerID()) {
                return a.renderer->SortingLayerID() < b.renderer->SortingLayerID();
            }
            if (a.renderer->SortingOrder() != b.renderer->SortingOrder()) {
                return a.renderer->SortingOrder() < b.renderer->SortingOrder();
            }
            if (a.queue != b.queue) {
                return a.queue < b.queue;
            }
            // Far first, because blending needs what lies behind to be in the image already.
            return a.distance > b.distance;
        }
        if (a.queue != b.queue) {
            return a.queue < b.queue;
        }
        // Near first, so the depth test can reject hidden pixels before they are shaded.
        return a.distance < b.distance;
    });
    // Material i draws sub-mesh i; materials past the last sub-mesh draw the last one again.
    for (auto& d : draws) {
        auto mesh = d.renderer->DrawnMesh();
        DrawCall call;
        call.camera = this;
        call.renderer = d.renderer;
        call.mesh = mesh.get();
        // Three materials on two sub-meshes draw sub-meshes 0, 1 and 1.
        call.subMesh = mesh ? std::min(d.index, mesh->SubMeshCount() - 1) : 0;
        call.material = d.material;
        call.objectToWorld = d.renderer->DrawMatrix();
        device.Draw(call);
    }
    // Before the image chain, so what these passes add to the current target is seen by the
    // effects.
    RenderFrame::RunCameraPasses(*this, device);

    ForBehavioursOf(self, this, "OnPostRender: ", [](Behaviour& b) { b.OnPostRender(); });

    // The image chain: each effect reads the previous image and writes the next; the last writes the target.
    std::shared_ptr<RenderTexture> source = drawTarget;
    for (std::size_t i = 0; i < effects.size(); ++i) {
        bool last = i + 1 == effects.size();
        // With two effects the image goes from temporary A to temporary B to _target; A is
        // released after the first effect, B after the second.
        std::shared_ptr<RenderTexture> destination =
            last ? _target : RenderTexture::GetTemporary(PixelWidth(), PixelHeight(), 0);
        try {
            effects[i]->OnRenderImage(source.get(), destination.get());
        } catch (...) {
            Debug::LogCurrentException("OnRenderImage: ");
        }
        // _target belongs to the camera and must not be returned with the temporaries. Release
        // also follows a failed effect, and the chain goes on with whatever its destination holds.
        if (source && source != _target) {
            RenderTexture::ReleaseTemporary(source);
        }
        source = destination;
    }
    g_rendering = previous;
}

}  // namespace engine
