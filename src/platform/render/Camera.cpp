// Cameras: view, projection and point conversions.
#include "platform/render/Camera.h"

#include <algorithm>

#include "platform/core/Screen.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Statics.h"
#include "platform/render/RenderTexture.h"

namespace engine {
namespace {

// Holds raw pointers without owning them, in the order the cameras were enabled. Each camera's
// _listed flag records whether it has an entry here.
std::vector<Camera*>& EnabledCameras() {
    static std::vector<Camera*> list;
    return list;
}

StaticReset g_reset{[] { EnabledCameras().clear(); }};

}  // namespace

Camera::Camera() = default;

// A camera can be destroyed while still listed, so it takes its own pointer out; otherwise
// AllCameras would dereference a dead object.
Camera::~Camera() {
    if (_listed) {
        std::erase(EnabledCameras(), this);
    }
}

void Camera::OnComponentEnable() {
    Behaviour::OnComponentEnable();
    // Without this check a second enable would add the camera twice, and AllCameras would return
    // it twice.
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

// The stored rect is a fraction of the target, or of the screen when there is no target: x 0.5, y
// 0, width 0.5, height 1 on 1920 by 1080 gives {960, 0, 960, 1080}.
Rect Camera::PixelRect() const {
    float w = _target ? static_cast<float>(_target->Width()) : static_cast<float>(Screen::Width());
    float h = _target ? static_cast<float>(_target->Height()) : static_cast<float>(Screen::Height());
    return {rect.x * w, rect.y * h, rect.width * w, rect.height * h};
}

// An explicitly set aspect wins over the computed one. A pixel rectangle without height yields 1
// instead of a division by zero.
float Camera::Aspect() const {
    if (_aspect) {
        return *_aspect;
    }
    Rect r = PixelRect();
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
        // orthographicSize is half the visible height: size 5 with aspect 2 spans -5 to 5
        // vertically and -10 to 10 horizontally.
        return Matrix::Ortho(-orthographicSize * a, orthographicSize * a, -orthographicSize, orthographicSize,
                             nearClipPlane, farClipPlane);
    }
    return Matrix::Perspective(fieldOfView, Aspect(), nearClipPlane, farClipPlane);
}

Matrix4x4 Camera::CullingMatrix() const {
    if (_culling) {
        return *_culling;
    }
    // The product applies right to left, world to camera first and projection second, and picks up
    // an override of either matrix.
    return ProjectionMatrix() * WorldToCameraMatrix();
}

// Clip coordinates from -1 to 1 become 0 to 1, so 0.5 after the divide gives 0.75. The camera
// looks along its negative z axis, hence the negated z, which is the distance in front of it.
Vector3 Camera::WorldToViewportPoint(const Vector3& world) const {
    Vector4 view = WorldToCameraMatrix() * Vector4(world, 1.0f);
    Vector4 clip = ProjectionMatrix() * view;
    float w = clip.w != 0.0f ? clip.w : 1e-20f;
    return {(clip.x / w + 1.0f) * 0.5f, (clip.y / w + 1.0f) * 0.5f, -view.z};
}

Vector3 Camera::ViewportToWorldPoint(const Vector3& viewport) const {
    // Unproject a point at distance viewport.z in front of the camera.
    Matrix4x4 invProj = glm::inverse(ProjectionMatrix());
    Vector4 ndc(viewport.x * 2.0f - 1.0f, viewport.y * 2.0f - 1.0f, 1.0f, 1.0f);
    Vector4 far = invProj * ndc;
    Vector3 dir = Vector3(far) / (far.w != 0.0f ? far.w : 1e-20f);  // a camera-space point on the ray
    Vector3 cameraPoint;
    // Parallel rays keep their x and y at every depth, so those come from the near plane and only
    // z is set. A custom projection takes the other branch even with orthographic set, since its
    // shape is unknown.
    if (orthographic && !_projection) {
        ndc.z = -1.0f;
        Vector4 nearP = invProj * ndc;
        Vector3 base = Vector3(nearP) / nearP.w;
        cameraPoint = Vector3(base.x, base.y, -viewport.z);
    } else {
        // Stretches the ray until its z equals -viewport.z: with dir.z at -1000 and a distance of
        // 10 the scale is 0.01. A ray with no z component collapses to the camera's position.
        float scale = dir.z != 0.0f ? -viewport.z / dir.z : 0.0f;
        cameraPoint = dir * scale;
    }
    Matrix4x4 cameraToWorld = glm::inverse(WorldToCameraMatrix());
    return Matrix::MultiplyPoint3x4(cameraToWorld, cameraPoint);
}

Vector3 Camera::ScreenToViewportPoint(const Vector3& screen) const {
    Rect r = PixelRect();
    return {r.width > 0 ? (screen.x - r.x) / r.width : 0.0f, r.height > 0 ? (screen.y - r.y) / r.height : 0.0f, screen.z};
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

// The ray starts on the near plane, not at the camera, and points to the matching far plane point,
// which works for both kinds of projection.
Ray Camera::ViewportPointToRay(const Vector2& viewport) const {
    Vector3 nearPoint = ViewportToWorldPoint({viewport.x, viewport.y, nearClipPlane});
    Vector3 farPoint = ViewportToWorldPoint({viewport.x, viewport.y, farClipPlane});
    return Ray(nearPoint, farPoint - nearPoint);
}

Ray Camera::ScreenPointToRay(const Vector2& screen) const {
    Vector3 v = ScreenToViewportPoint({screen.x, screen.y, 0.0f});
    return ViewportPointToRay({v.x, v.y});
}

// AllCameras is sorted by depth, so among several tagged cameras the one with the lowest depth
// wins.
Camera* Camera::Main() {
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
    // The stable sort keeps the order of enabling for cameras of equal depth. It works on a copy,
    // so the shared list keeps its own order.
    std::stable_sort(cams.begin(), cams.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
    return cams;
}

}  // namespace engine
