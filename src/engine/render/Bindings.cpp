// What scripts see of the render layer: textures (2D pictures with their pixels, render targets with the
// temporary pool), sprites, shaders with the global shader state, materials with their properties and
// keywords, meshes, renderers with their materials and drawing order, mesh filters, and cameras with their
// settings, matrices and point conversions. docs/script-api/render.md lists the members.
//
// Shader properties are named by an identifier (`Shader.PropertyToID(name)`, an integer that stays the same
// for the run) or by their name; every property function takes either.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/script/Binder.h"

namespace engine::script::bindings {
namespace {

int Id(std::string_view name) {
    return Shader::PropertyToID(name);
}

void RegisterEnums(LuaEnv& env) {
    Enum<FilterMode>(env, "FilterMode")
        .Value("Point", FilterMode::Point)
        .Value("Bilinear", FilterMode::Bilinear)
        .Value("Trilinear", FilterMode::Trilinear);
    Enum<TextureWrapMode>(env, "TextureWrapMode")
        .Value("Repeat", TextureWrapMode::Repeat)
        .Value("Clamp", TextureWrapMode::Clamp)
        .Value("Mirror", TextureWrapMode::Mirror);
    Enum<RenderTextureFormat>(env, "RenderTextureFormat")
        .Value("ARGB32", RenderTextureFormat::ARGB32)
        .Value("ARGBHalf", RenderTextureFormat::ARGBHalf)
        .Value("Depth", RenderTextureFormat::Depth)
        .Value("RFloat", RenderTextureFormat::RFloat)
        .Value("RGB565", RenderTextureFormat::RGB565)
        .Value("Default", RenderTextureFormat::Default);
    Enum<ShadowCastingMode>(env, "ShadowCastingMode")
        .Value("Off", ShadowCastingMode::Off)
        .Value("On", ShadowCastingMode::On)
        .Value("TwoSided", ShadowCastingMode::TwoSided)
        .Value("ShadowsOnly", ShadowCastingMode::ShadowsOnly);
    Enum<CameraClearFlags>(env, "CameraClearFlags")
        .Value("Skybox", CameraClearFlags::Skybox)
        .Value("SolidColor", CameraClearFlags::SolidColor)
        .Value("Depth", CameraClearFlags::Depth)
        .Value("Nothing", CameraClearFlags::Nothing);
}

void RegisterTextures(LuaEnv& env) {
    Class<Texture, Object>(env, "Texture")
        .Property("width", &Texture::Width)
        .Property("height", &Texture::Height)
        .Property("filterMode", &Texture::GetFilterMode, &Texture::SetFilterMode)
        .Property("wrapMode", &Texture::WrapMode, &Texture::SetWrapMode);

    Class<Texture2D, Texture>(env, "Texture2D")
        // Sizes are clamped to 0..8192.
        .Factory([](int width, int height) { return std::make_shared<Texture2D>(width, height); })
        // ok, why = tex:LoadImage(bytes): replaces size and pixels with a decoded PNG or JPEG picture; on
        // false the old content stays and `why` says what was wrong.
        .Method("LoadImage",
                [](Texture2D& t, std::string_view bytes) {
                    std::string why;
                    const bool ok = t.LoadImage(bytes, &why);
                    return std::make_tuple(ok, ok ? std::nullopt : std::optional<std::string>(why));
                })
        .Method("EncodeToPNG", &Texture2D::EncodeToPNG)
        // Coordinates outside the picture read the nearest edge pixel; writes outside it do nothing.
        .Method("GetPixel", &Texture2D::GetPixel)
        .Method("SetPixel", &Texture2D::SetPixel)
        .Method("GetPixelBilinear", &Texture2D::GetPixelBilinear)
        .Method("Resize", &Texture2D::Resize)
        .Method("Apply", &Texture2D::Apply);

    Class<RenderTexture, Texture>(env, "RenderTexture")
        .Factory([](int width, int height, int depth) {
            return std::make_shared<RenderTexture>(width, height, depth);
        })
        .Factory([](int width, int height, int depth, RenderTextureFormat format) {
            return std::make_shared<RenderTexture>(width, height, depth, format);
        })
        .Property("depth", &RenderTexture::DepthBits)
        .Property("format", &RenderTexture::Format)
        .Property("antiAliasing", &RenderTexture::AntiAliasing, &RenderTexture::SetAntiAliasing)
        // A target from the pool; hand it back with ReleaseTemporary within the frame.
        .Function("GetTemporary", [](int w, int h) { return RenderTexture::GetTemporary(w, h); })
        .Function("GetTemporary",
                  [](int w, int h, int depth) { return RenderTexture::GetTemporary(w, h, depth); })
        .Function("GetTemporary",
                  [](int w, int h, int depth, RenderTextureFormat format) {
                      return RenderTexture::GetTemporary(w, h, depth, format);
                  })
        .Function("ReleaseTemporary", &RenderTexture::ReleaseTemporary);

    Class<Sprite, Object>(env, "Sprite")
        // Sprite.Create(texture, rect[, pivot[, pixelsPerUnit[, border]]]): rect in texture pixels, pivot
        // normalised within it (centre by default), border left, bottom, right, top in pixels.
        .Function("Create",
                  [](std::shared_ptr<Texture2D> texture, const Rect& rect, std::optional<Vector2> pivot,
                     std::optional<float> pixelsPerUnit, std::optional<Vector4> border) {
                      return Sprite::Create(std::move(texture), rect, pivot.value_or(Vector2(0.5f, 0.5f)),
                                            pixelsPerUnit.value_or(100.0f), border.value_or(Vector4(0.0f)));
                  })
        .Property("texture", &Sprite::Texture)
        .Property("rect", &Sprite::TextureRect)
        .Property("pivot", &Sprite::Pivot)
        .Property("pixelsPerUnit", &Sprite::PixelsPerUnit)
        .Property("border", &Sprite::Border);
}

void RegisterShaders(LuaEnv& env) {
    Class<Shader, Object>(env, "Shader")
        // The registered shader of that name (bundles register theirs when loaded), or nil.
        .Function("Find", &Shader::Find)
        .Function("PropertyToID", &Shader::PropertyToID)
        .Property(
            "maximumLOD", [](const Shader& s) { return s.maximumLOD; },
            [](Shader& s, int lod) { s.maximumLOD = lod; })
        .Property("isSupported", [](const Shader& s) { return s.isSupported; })
        .Property("renderQueue", [](const Shader& s) { return s.renderQueue; })
        .Property("passCount", &Shader::PassCount)
        .Method("FindPass", &Shader::FindPass)
        // Global shader state, read by every draw whose material does not set the property itself. Unset
        // properties read as 0, (0, 0, 0, 0), the identity and nil, as material properties do.
        .Function("SetGlobalFloat", [](int id, float v) { Shader::SetGlobalFloat(id, v); })
        .Function("SetGlobalFloat", [](std::string_view n, float v) { Shader::SetGlobalFloat(Id(n), v); })
        .Function("SetGlobalInt", [](int id, int v) { Shader::SetGlobalFloat(id, static_cast<float>(v)); })
        .Function("SetGlobalInt",
                  [](std::string_view n, int v) { Shader::SetGlobalFloat(Id(n), static_cast<float>(v)); })
        .Function("SetGlobalVector", [](int id, const Vector4& v) { Shader::SetGlobalVector(id, v); })
        .Function("SetGlobalVector",
                  [](std::string_view n, const Vector4& v) { Shader::SetGlobalVector(Id(n), v); })
        .Function("SetGlobalColor", [](int id, const Color& c) { Shader::SetGlobalColor(id, c); })
        .Function("SetGlobalColor",
                  [](std::string_view n, const Color& c) { Shader::SetGlobalColor(Id(n), c); })
        .Function("SetGlobalMatrix", [](int id, const Matrix4x4& m) { Shader::SetGlobalMatrix(id, m); })
        .Function("SetGlobalMatrix",
                  [](std::string_view n, const Matrix4x4& m) { Shader::SetGlobalMatrix(Id(n), m); })
        .Function("SetGlobalTexture",
                  [](int id, std::shared_ptr<Texture> t) { Shader::SetGlobalTexture(id, std::move(t)); })
        .Function("SetGlobalTexture",
                  [](std::string_view n, std::shared_ptr<Texture> t) {
                      Shader::SetGlobalTexture(Id(n), std::move(t));
                  })
        .Function("GetGlobalFloat", [](int id) { return Shader::GetGlobalFloat(id).value_or(0.0f); })
        .Function("GetGlobalFloat",
                  [](std::string_view n) { return Shader::GetGlobalFloat(Id(n)).value_or(0.0f); })
        .Function("GetGlobalInt",
                  [](int id) { return static_cast<int>(Shader::GetGlobalFloat(id).value_or(0.0f)); })
        .Function(
            "GetGlobalInt",
            [](std::string_view n) { return static_cast<int>(Shader::GetGlobalFloat(Id(n)).value_or(0.0f)); })
        .Function("GetGlobalVector",
                  [](int id) { return Shader::GetGlobalVector(id).value_or(Vector4(0.0f)); })
        .Function("GetGlobalVector",
                  [](std::string_view n) { return Shader::GetGlobalVector(Id(n)).value_or(Vector4(0.0f)); })
        .Function(
            "GetGlobalColor",
            [](int id) { return Color::FromVector4(Shader::GetGlobalVector(id).value_or(Vector4(0.0f))); })
        .Function("GetGlobalColor",
                  [](std::string_view n) {
                      return Color::FromVector4(Shader::GetGlobalVector(Id(n)).value_or(Vector4(0.0f)));
                  })
        .Function("GetGlobalMatrix",
                  [](int id) { return Shader::GetGlobalMatrix(id).value_or(Matrix4x4(1.0f)); })
        .Function("GetGlobalMatrix",
                  [](std::string_view n) { return Shader::GetGlobalMatrix(Id(n)).value_or(Matrix4x4(1.0f)); })
        .Function("GetGlobalTexture", [](int id) { return Shader::GetGlobalTexture(id); })
        .Function("GetGlobalTexture", [](std::string_view n) { return Shader::GetGlobalTexture(Id(n)); })
        .Function("EnableKeyword", &Shader::EnableKeyword)
        .Function("DisableKeyword", &Shader::DisableKeyword)
        .Function("IsKeywordEnabled", &Shader::IsKeywordEnabled)
        .StaticProperty("globalMaximumLOD", &Shader::GlobalMaximumLOD, &Shader::SetGlobalMaximumLOD);

    Class<Material, Object>(env, "Material")
        .Factory([](std::shared_ptr<Shader> shader) { return std::make_shared<Material>(std::move(shader)); })
        // An independent copy of the properties, keywords, queue and shader.
        .Factory([](const Material& source) { return std::make_shared<Material>(source); })
        .Property("shader", &Material::GetShader, &Material::SetShader)
        // -1 means the shader's own queue.
        .Property("renderQueue", &Material::RenderQueue, &Material::SetRenderQueue)
        .Property("color", &Material::GetMainColor, &Material::SetMainColor)
        .Property("mainTexture", &Material::MainTexture, &Material::SetMainTexture)
        .Property("shaderKeywords", &Material::ShaderKeywords, &Material::SetShaderKeywords)
        // Unset properties read as 0, (0, 0, 0, 0), the identity and nil.
        .Method("SetFloat", [](Material& m, int id, float v) { m.SetFloat(id, v); })
        .Method("SetFloat", [](Material& m, std::string_view n, float v) { m.SetFloat(Id(n), v); })
        .Method("GetFloat", [](const Material& m, int id) { return m.GetFloat(id); })
        .Method("GetFloat", [](const Material& m, std::string_view n) { return m.GetFloat(Id(n)); })
        .Method("SetInt", [](Material& m, int id, int v) { m.SetInt(id, v); })
        .Method("SetInt", [](Material& m, std::string_view n, int v) { m.SetInt(Id(n), v); })
        .Method("GetInt", [](const Material& m, int id) { return m.GetInt(id); })
        .Method("GetInt", [](const Material& m, std::string_view n) { return m.GetInt(Id(n)); })
        .Method("SetVector", [](Material& m, int id, const Vector4& v) { m.SetVector(id, v); })
        .Method("SetVector", [](Material& m, std::string_view n, const Vector4& v) { m.SetVector(Id(n), v); })
        .Method("GetVector", [](const Material& m, int id) { return m.GetVector(id); })
        .Method("GetVector", [](const Material& m, std::string_view n) { return m.GetVector(Id(n)); })
        .Method("SetColor", [](Material& m, int id, const Color& c) { m.SetColor(id, c); })
        .Method("SetColor", [](Material& m, std::string_view n, const Color& c) { m.SetColor(Id(n), c); })
        .Method("GetColor", [](const Material& m, int id) { return m.GetColor(id); })
        .Method("GetColor", [](const Material& m, std::string_view n) { return m.GetColor(Id(n)); })
        .Method("SetMatrix", [](Material& m, int id, const Matrix4x4& x) { m.SetMatrix(id, x); })
        .Method("SetMatrix",
                [](Material& m, std::string_view n, const Matrix4x4& x) { m.SetMatrix(Id(n), x); })
        .Method("GetMatrix", [](const Material& m, int id) { return m.GetMatrix(id); })
        .Method("GetMatrix", [](const Material& m, std::string_view n) { return m.GetMatrix(Id(n)); })
        .Method("SetTexture",
                [](Material& m, int id, std::shared_ptr<Texture> t) { m.SetTexture(id, std::move(t)); })
        .Method("SetTexture", [](Material& m, std::string_view n,
                                 std::shared_ptr<Texture> t) { m.SetTexture(Id(n), std::move(t)); })
        .Method("GetTexture", [](const Material& m, int id) { return m.GetTexture(id); })
        .Method("GetTexture", [](const Material& m, std::string_view n) { return m.GetTexture(Id(n)); })
        .Method("HasProperty", [](const Material& m, int id) { return m.HasProperty(id); })
        .Method("HasProperty", [](const Material& m, std::string_view n) { return m.HasProperty(Id(n)); })
        .Method("EnableKeyword", &Material::EnableKeyword)
        .Method("DisableKeyword", &Material::DisableKeyword)
        .Method("IsKeywordEnabled", &Material::IsKeywordEnabled)
        .Method("CopyPropertiesFromMaterial", &Material::CopyPropertiesFromMaterial);
}

// The sub-mesh index checked against the mesh, so a script gets a clear error instead of a range fault.
int CheckedSubMesh(const Mesh& m, int subMesh) {
    if (subMesh < 0 || subMesh >= m.SubMeshCount()) {
        throw std::out_of_range("sub-mesh " + std::to_string(subMesh) + " does not exist (the mesh has " +
                                std::to_string(m.SubMeshCount()) + ")");
    }
    return subMesh;
}

void RegisterMeshes(LuaEnv& env) {
    Class<Mesh, Object>(env, "Mesh")
        .Factory([] { return std::make_shared<Mesh>(); })
        // Arrays are copied both ways: change the table, then assign it back.
        .Property("vertices", &Mesh::Vertices, &Mesh::SetVertices)
        .Property("normals", &Mesh::Normals, &Mesh::SetNormals)
        .Property("tangents", &Mesh::Tangents, &Mesh::SetTangents)
        .Property("colors", &Mesh::Colors, &Mesh::SetColors)
        .Property(
            "uv", [](const Mesh& m) { return m.UV(0); },
            [](Mesh& m, std::vector<Vector2> v) { m.SetUV(0, std::move(v)); })
        .Property(
            "uv2", [](const Mesh& m) { return m.UV(1); },
            [](Mesh& m, std::vector<Vector2> v) { m.SetUV(1, std::move(v)); })
        .Property(
            "uv3", [](const Mesh& m) { return m.UV(2); },
            [](Mesh& m, std::vector<Vector2> v) { m.SetUV(2, std::move(v)); })
        .Property(
            "uv4", [](const Mesh& m) { return m.UV(3); },
            [](Mesh& m, std::vector<Vector2> v) { m.SetUV(3, std::move(v)); })
        // Every sub-mesh's indices in order; assigning makes them the only sub-mesh.
        .Property("triangles", &Mesh::AllTriangles,
                  [](Mesh& m, std::vector<int> indices) {
                      m.SetTriangles(std::move(indices), 0);
                      m.SetSubMeshCount(1);
                  })
        .Property("subMeshCount", &Mesh::SubMeshCount, &Mesh::SetSubMeshCount)
        .Property("vertexCount", &Mesh::VertexCount)
        .Property("bounds", &Mesh::GetBounds, &Mesh::SetBounds)
        .Property("isReadable", &Mesh::IsReadable)
        .Method("GetTriangles",
                [](const Mesh& m, int subMesh) { return m.Triangles(CheckedSubMesh(m, subMesh)); })
        // Indices must name existing vertices; a sub-mesh beyond the last adds sub-meshes.
        .Method("SetTriangles", [](Mesh& m, std::vector<int> indices,
                                   int subMesh) { m.SetTriangles(std::move(indices), subMesh); })
        .Method("SetUVs",
                [](Mesh& m, int channel, std::vector<Vector2> uvs) { m.SetUV(channel, std::move(uvs)); })
        .Method("RecalculateBounds", &Mesh::RecalculateBounds)
        .Method("RecalculateNormals", &Mesh::RecalculateNormals)
        .Method("Clear", &Mesh::Clear);

    Class<MeshFilter, Component>(env, "MeshFilter")
        // This filter's own copy of its mesh, made on first use; assigning sets the shared mesh.
        .Property("mesh", &MeshFilter::GetMesh, &MeshFilter::SetSharedMesh);
}

void RegisterRenderers(LuaEnv& env) {
    Class<Renderer, Component>(env, "Renderer")
        // Whether some camera saw it in its last frame.
        .Property("isVisible", &Renderer::IsVisible)
        .Property("bounds", &Renderer::WorldBounds)
        .Property("sharedMaterial", &Renderer::SharedMaterial, &Renderer::SetSharedMaterial)
        // The renderer's own copies (made on first use), so that changing them leaves the shared asset as
        // it is; assigning sets the shared materials.
        .Property("material", &Renderer::GetMaterial, &Renderer::SetMaterial)
        .Property("materials", &Renderer::GetMaterials, &Renderer::SetSharedMaterials);

    Class<MeshRenderer, Renderer>(env, "MeshRenderer");
}

void RegisterCameras(LuaEnv& env) {
    Class<Camera, Behaviour>(env, "Camera")
        .Field("useOcclusionCulling", &Camera::useOcclusionCulling)
        .Property("targetTexture", &Camera::TargetTexture, &Camera::SetTargetTexture)
        .Property("pixelRect", &Camera::PixelRect)
        .Property("pixelWidth", &Camera::PixelWidth)
        .Property("pixelHeight", &Camera::PixelHeight)
        .Property("aspect", &Camera::Aspect, &Camera::SetAspect)
        .Property("worldToCameraMatrix", &Camera::WorldToCameraMatrix, &Camera::SetWorldToCameraMatrix)
        .Property("cameraToWorldMatrix",
                  [](const Camera& c) { return glm::inverse(c.WorldToCameraMatrix()); })
        .Property("projectionMatrix", &Camera::ProjectionMatrix, &Camera::SetProjectionMatrix)
        .Property("cullingMatrix", &Camera::CullingMatrix, &Camera::SetCullingMatrix)
        .Method("ResetAspect", &Camera::ResetAspect)
        .Method("ResetWorldToCameraMatrix", &Camera::ResetWorldToCameraMatrix)
        .Method("ResetProjectionMatrix", &Camera::ResetProjectionMatrix)
        .Method("ResetCullingMatrix", &Camera::ResetCullingMatrix)
        // Screen points are pixels from the bottom-left corner, viewport points 0..1; z is the distance in
        // front of the camera.
        .Method("WorldToScreenPoint", &Camera::WorldToScreenPoint)
        .Method("ScreenToWorldPoint", &Camera::ScreenToWorldPoint)
        .Method("WorldToViewportPoint", &Camera::WorldToViewportPoint)
        .Method("ViewportToWorldPoint", &Camera::ViewportToWorldPoint)
        .Method("ScreenToViewportPoint", &Camera::ScreenToViewportPoint)
        .Method("ViewportToScreenPoint", &Camera::ViewportToScreenPoint)
        .Method("ScreenPointToRay", &Camera::ScreenPointToRay)
        .Method("ScreenPointToRay",
                [](const Camera& c, const Vector3& p) {
                    return c.ScreenPointToRay({p.x, p.y});
                })
        .Method("ViewportPointToRay", &Camera::ViewportPointToRay)
        .Method("ViewportPointToRay",
                [](const Camera& c, const Vector3& p) {
                    return c.ViewportPointToRay({p.x, p.y});
                })
        // The first enabled camera tagged "MainCamera", or nil.
        .StaticProperty("main", &Camera::Main)
        // Enabled cameras by depth.
        .StaticProperty("allCameras", &Camera::AllCameras)
        .StaticProperty("allCamerasCount", [] { return static_cast<int>(Camera::AllCameras().size()); });
}

}  // namespace

void engine_render(LuaEnv& env) {
    // The members that the type registry declares become properties of the classes below.
    engine::RegisterRenderTypes();
    RegisterEnums(env);
    RegisterTextures(env);
    RegisterShaders(env);
    RegisterMeshes(env);
    RegisterRenderers(env);
    RegisterCameras(env);
}

}  // namespace engine::script::bindings
