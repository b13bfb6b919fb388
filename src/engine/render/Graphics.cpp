// Immediate drawing through the current render device.
#include "engine/render/Graphics.h"

#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/RenderTexture.h"

namespace engine {

// Hands each call straight to whatever device RenderDevice::Current() returns at that moment,
// keeping no state of its own. The two mesh draws describe their work in a DrawCall, tagged with
// the camera now rendering, and differ in how they pass transforms: one matrix by value, or a
// pointer and count for instancing.
void Graphics::SetRenderTarget(const std::shared_ptr<RenderTexture>& target) {
    RenderDevice::Current().SetRenderTarget(target);
}

RenderTexture* Graphics::ActiveRenderTarget() {
    return RenderDevice::Current().ActiveRenderTarget();
}

void Graphics::Blit(const std::shared_ptr<Texture>& source, const std::shared_ptr<RenderTexture>& destination,
                    const std::shared_ptr<Material>& material, int pass) {
    // This writes to the material itself and stays after the blit, so a material used elsewhere
    // keeps the last source as its main texture.
    if (material) {
        material->SetTexture("_MainTex", source);
    }
    RenderDevice::Current().Blit(source, destination, material, pass);
}

void Graphics::DrawMeshNow(const std::shared_ptr<Mesh>& mesh, const Matrix4x4& matrix,
                           const std::shared_ptr<Material>& material, int subMesh, int pass) {
    DrawCall call;
    call.camera = Camera::Current();
    call.mesh = mesh.get();
    call.subMesh = subMesh;
    call.material = material;
    call.pass = pass;
    call.objectToWorld = matrix;
    RenderDevice::Current().Draw(call);
}

void Graphics::DrawMeshInstanced(const std::shared_ptr<Mesh>& mesh, int subMesh,
                                 const std::shared_ptr<Material>& material,
                                 const std::vector<Matrix4x4>& matrices, int pass) {
    // No instances is no draw (an empty array has no data, which would read as an ordinary draw).
    if (matrices.empty()) {
        return;
    }
    DrawCall call;
    call.camera = Camera::Current();
    call.mesh = mesh.get();
    call.subMesh = subMesh;
    call.material = material;
    call.pass = pass;
    // The call borrows the caller's array instead of copying it, so the pointer holds only while
    // `matrices` is alive and unchanged.
    call.instances = matrices.data();
    call.instanceCount = static_cast<int>(matrices.size());
    RenderDevice::Current().Draw(call);
}

}  // namespace engine
