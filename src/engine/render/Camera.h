// A camera: its view and projection, the screen rectangle it draws into and the conversions between
// world, viewport and screen points. Enabled cameras are listed by depth.
//
// World-to-camera matrices have the rows right, up, −forward (camera space looks along −z); projection
// matrices map depth to −w at the near plane and +w at the far plane. Screen points are pixels from the
// bottom-left corner; their z is the distance in front of the camera.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/LayerMask.h"
#include "engine/core/Math.h"

namespace engine {

class RenderTexture;

enum class CameraClearFlags { Skybox, SolidColor, Depth, Nothing };

class Camera final : public Behaviour {
public:
    Camera();
    ~Camera() override;

    float fieldOfView = 60.0f;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    bool orthographic = false;
    float orthographicSize = 5.0f;
    float depth = 0.0f;
    uint32_t cullingMask = LayerMask::Everything;
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Color backgroundColor{0.19f, 0.3f, 0.47f, 0.0f};
    Rect rect{0, 0, 1, 1};  // normalised viewport
    bool allowHDR = false;
    bool allowMSAA = false;
    bool useOcclusionCulling = true;

    const std::shared_ptr<RenderTexture>& TargetTexture() const { return _target; }
    void SetTargetTexture(std::shared_ptr<RenderTexture> target) { _target = std::move(target); }

    // The pixel rectangle in the target (the screen or the target texture).
    Rect PixelRect() const;
    int PixelWidth() const { return static_cast<int>(PixelRect().width); }
    int PixelHeight() const { return static_cast<int>(PixelRect().height); }
    // Width over height of the pixel rectangle, unless set.
    float Aspect() const;
    void SetAspect(float aspect) { _aspect = aspect; }
    void ResetAspect() { _aspect.reset(); }

    Matrix4x4 WorldToCameraMatrix() const;
    void SetWorldToCameraMatrix(const Matrix4x4& m) { _worldToCamera = m; }
    void ResetWorldToCameraMatrix() { _worldToCamera.reset(); }
    Matrix4x4 ProjectionMatrix() const;
    void SetProjectionMatrix(const Matrix4x4& m) { _projection = m; }
    void ResetProjectionMatrix() { _projection.reset(); }
    Matrix4x4 CullingMatrix() const;
    void SetCullingMatrix(const Matrix4x4& m) { _culling = m; }
    void ResetCullingMatrix() { _culling.reset(); }

    Vector3 WorldToScreenPoint(const Vector3& world) const;
    Vector3 ScreenToWorldPoint(const Vector3& screen) const;
    Vector3 WorldToViewportPoint(const Vector3& world) const;
    Vector3 ViewportToWorldPoint(const Vector3& viewport) const;
    Vector3 ScreenToViewportPoint(const Vector3& screen) const;
    Vector3 ViewportToScreenPoint(const Vector3& viewport) const;
    Ray ScreenPointToRay(const Vector2& screen) const;
    Ray ViewportPointToRay(const Vector2& viewport) const;

    // Renders this camera now, also when it is disabled (hidden cameras render on demand): the
    // behaviours on its object get OnPreCull, the renderers it sees are culled (their behaviours get
    // OnWillRenderObject), OnPreRender, the draws into its target (or, when behaviours on its object take
    // the image, into a temporary target that their OnRenderImage chain passes on), OnPostRender.
    void Render();
    // The camera that is rendering, or null.
    static Camera* Current();

    // The first enabled camera tagged "MainCamera", or null.
    static Camera* Main();
    // Enabled cameras on active objects, by depth (then by the order they became enabled).
    static std::vector<Camera*> AllCameras();

    void OnComponentEnable() override;
    void OnComponentDisable() override;

private:
    std::shared_ptr<RenderTexture> _target;
    std::optional<float> _aspect;
    std::optional<Matrix4x4> _worldToCamera;
    std::optional<Matrix4x4> _projection;
    std::optional<Matrix4x4> _culling;
    bool _listed = false;
};

}  // namespace engine
