// The render layer as scripts see it, through the full bridge: materials and renderers, the global shader
// state, camera conversions and matrices, pictures and the render-target pool, meshes, lights, immediate
// and instanced draws, and shader passes with their render states and keyword sets.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/SceneObject.h"
#include "engine/core/Screen.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"
#include "engine/script/BindingList.h"
#include "engine/script/LuaEnv.h"
#include "engine/testing/ScriptTest.h"

namespace engine {
namespace {

using script::LuaEnv;
using script::LuaError;

// Runs Lua scripts against the render bindings and then checks the outcome twice, through the
// values the script returns and through the C++ objects it changed. Run hands back the returned
// values in order, and the tests read them by position; ErrorOf gives the message of a script
// expected to fail. The fixture loads the core, script and render bindings and registers one
// shader, which several scripts look up by name. For draws, a device that records its calls stands
// in for the current one.
class RenderScriptTest : public engine::testing::ScriptTest {
protected:
    RenderScriptTest()
        : ScriptTest({engine::script::bindings::engine_core, engine::script::bindings::engine_script,
                      engine::script::bindings::engine_render},
                     {engine::RegisterRenderTypes}) {
        chunkName = "render";
    }
    // Scripts find shaders by name, so this one has to be registered before a test body runs. Its
    // queue of 3000 lets a test tell the shader's queue from one set on a material.
    void SetUp() override {
        auto glow = std::make_shared<Shader>("Test/Glow");
        glow->renderQueue = 3000;
        glow->keywords = {"_GLOW_ON"};
        Shader::Register(glow);
    }
};

TEST_F(RenderScriptTest, MaterialPropertiesAndKeywordsReadBackAndReachTheRenderer) {
    // Names and IDs are mixed on purpose: _GlowPower is set by name and read by ID, _Steps the
    // other way round, and the main texture is read back as _MainTex. The order matters as well.
    // The shader's queue is read before the material overrides it, the copy is made once all
    // properties are set, and the renderer's own material is taken last, so it inherits
    // everything.
    auto results = Run(R"(
        local m = Material(Shader.Find("Test/Glow"))
        m.name = "Glow"
        local glowId = Shader.PropertyToID("_GlowPower")
        m:SetFloat("_GlowPower", 2.5)
        m:SetInt(Shader.PropertyToID("_Steps"), 4)
        m:SetColor("_TintColor", Color(1, 0.5, 0, 1))
        m:SetVector("_Wind", Vector4(1, 2, 3, 4))
        m:SetMatrix("_Frame", Matrix4x4.TRS(Vector3(1, 2, 3), Quaternion.identity, Vector3.one))
        local tex = Texture2D(4, 2)
        m.mainTexture = tex
        m:EnableKeyword("_GLOW_ON")
        local queueFromShader = m.renderQueue
        m.renderQueue = 2450

        -- A copy is independent of its source.
        local copy = Material(m)
        copy:SetFloat(glowId, 9)
        copy:DisableKeyword("_GLOW_ON")

        local o = SceneObject("Lamp")
        local r = o:AddComponent("MeshRenderer")
        r.sharedMaterial = m
        r.sortingOrder = 7
        local own = r.material
        own:SetColor("_TintColor", Color.green)

        return m:GetFloat(glowId), m:GetInt("_Steps"), m:GetColor("_TintColor").g, m:GetVector("_Wind").w,
               m:GetMatrix("_Frame").m13, rawequal(m:GetTexture("_MainTex"), tex), m:IsKeywordEnabled("_GLOW_ON"),
               queueFromShader, m.renderQueue, copy:GetFloat(glowId), copy:IsKeywordEnabled("_GLOW_ON"),
               m:HasProperty("_Nothing"), m:GetFloat("_Nothing"), rawequal(own, m), #r.materials,
               table.concat(m.shaderKeywords, ","), m.shader.renderQueue
    )");
    // The values are read by position, so a value added to the script's return in any place but
    // the end shifts the checks after it.
    ASSERT_EQ(results.size(), 17u);
    EXPECT_FLOAT_EQ(results[0].As<float>(), 2.5f);
    EXPECT_EQ(results[1].As<int>(), 4);
    EXPECT_FLOAT_EQ(results[2].As<float>(), 0.5f);
    EXPECT_FLOAT_EQ(results[3].As<float>(), 4.0f);
    EXPECT_FLOAT_EQ(results[4].As<float>(), 2.0f);  // row 1, column 3: the y translation
    EXPECT_TRUE(results[5].As<bool>());
    EXPECT_TRUE(results[6].As<bool>());
    // Read before the script set a queue, so it comes from the shader; the next value is the
    // material's own 2450.
    EXPECT_EQ(results[7].As<int>(), 3000);
    EXPECT_EQ(results[8].As<int>(), 2450);
    // The copy has 9 and has lost the keyword, while the source above still reads 2.5 and has it.
    EXPECT_FLOAT_EQ(results[9].As<float>(), 9.0f);
    EXPECT_FALSE(results[10].As<bool>());
    EXPECT_FALSE(results[11].As<bool>());
    // A float that was never set reads as 0 and raises no error.
    EXPECT_FLOAT_EQ(results[12].As<float>(), 0.0f);
    EXPECT_FALSE(results[13].As<bool>()) << "renderer.material is the renderer's own copy";
    EXPECT_EQ(results[14].As<int>(), 1);
    EXPECT_EQ(results[15].As<std::string>(), "_GLOW_ON");
    // Overriding the queue on the material must not write through to the shader that other
    // materials use.
    EXPECT_EQ(results[16].As<int>(), 3000);

    // What the script did is what C++ sees.
    auto lamp = SceneObject::Find("Lamp");
    ASSERT_TRUE(lamp);
    auto renderer = lamp->GetComponent<MeshRenderer>();
    ASSERT_TRUE(renderer);
    EXPECT_EQ(renderer->SortingOrder(), 7);
    // Asking for r.material replaced the renderer's material with its own copy, so SharedMaterial
    // now returns that copy and not the script's m.
    auto own = renderer->SharedMaterial();
    ASSERT_TRUE(own);
    EXPECT_EQ(own->Name(), "Glow (Instance)");
    EXPECT_EQ(own->GetColor("_TintColor"), Color::Green());
    // Not set on the copy itself, so the value must have come over from the material it was made
    // from.
    EXPECT_FLOAT_EQ(own->GetFloat("_GlowPower"), 2.5f);
    EXPECT_TRUE(own->IsKeywordEnabled("_GLOW_ON"));
    EXPECT_EQ(own->GetShader(), Shader::Find("Test/Glow"));

    // Wrong arguments name the member and the types.
    EXPECT_NE(ErrorOf("Material(nil):SetFloat(1.5, 2)")
                  .find("no overload of 'Material.SetFloat' takes (number, number)"),
              std::string::npos);
    // A Vector3 does not pass for a Color; the check asks just that the message names the member.
    EXPECT_NE(ErrorOf("Material(nil):SetColor('_C', Vector3(1, 2, 3))").find("Material.SetColor"),
              std::string::npos);
}

TEST_F(RenderScriptTest, GlobalShaderStateIsSharedWithTheEngine) {
    // Floats are set by name and read by ID, colours the other way round, so both forms must lead
    // to the same slot. FOG_ON is switched on and off again, to tell a keyword that was disabled
    // from one that was left on.
    auto results = Run(R"(
        Shader.SetGlobalFloat("_WindPower", 0.75)
        Shader.SetGlobalColor(Shader.PropertyToID("_FogColor"), Color(0.25, 0.5, 1, 1))
        Shader.SetGlobalVector("_ShadowParams", Vector4(1, 0, 0, 2))
        Shader.EnableKeyword("SHADOW_ON")
        Shader.EnableKeyword("FOG_ON")
        Shader.DisableKeyword("FOG_ON")
        Shader.globalMaximumLOD = 300
        return Shader.GetGlobalFloat(Shader.PropertyToID("_WindPower")), Shader.GetGlobalColor("_FogColor").g,
               Shader.GetGlobalFloat("_NeverSet"), Shader.IsKeywordEnabled("SHADOW_ON"),
               Shader.IsKeywordEnabled("FOG_ON"), Shader.Find("Missing") == nil, Shader.GetGlobalTexture("_None")
    )");
    ASSERT_EQ(results.size(), 7u);
    EXPECT_FLOAT_EQ(results[0].As<float>(), 0.75f);
    EXPECT_FLOAT_EQ(results[1].As<float>(), 0.5f);
    // An unset global float reads as 0, whereas an unset texture, checked last, reads as nil.
    EXPECT_FLOAT_EQ(results[2].As<float>(), 0.0f);
    EXPECT_TRUE(results[3].As<bool>());
    EXPECT_FALSE(results[4].As<bool>());
    EXPECT_TRUE(results[5].As<bool>());
    EXPECT_EQ(results[6].Type(), LUA_TNIL);

    // The same state is now read without the script, which shows that the bindings keep no copy of
    // their own.
    EXPECT_EQ(Shader::GetGlobalFloat(Shader::PropertyToID("_WindPower")), 0.75f);
    EXPECT_EQ(Shader::GetGlobalVector(Shader::PropertyToID("_ShadowParams")), Vector4(1, 0, 0, 2));
    EXPECT_TRUE(Shader::IsKeywordEnabled("SHADOW_ON"));
    EXPECT_EQ(Shader::GlobalMaximumLOD(), 300);
}

TEST_F(RenderScriptTest, CameraConvertsPointsAsTheEngineDoes) {
    // Done before the camera is used: the aspect of 800 / 600 and the centre pixel (400, 300) in
    // the script depend on it.
    Screen::SetResolution(800, 600);
    // Two of the points have answers that hold for any camera pose. Viewport (0.5, 0.5) is the
    // middle of the view, so at depth 7 the point lies straight ahead, at z -7 in camera space.
    // Pixel (400, 300) is the middle of the screen, so its ray runs along the camera's forward
    // direction.
    auto results = Run(R"(
        local o = SceneObject("Eye")
        o.tag = "MainCamera"
        o.transform.position = Vector3(1, 2, -10)
        o.transform.eulerAngles = Vector3(10, 20, 0)
        local cam = o:AddComponent("Camera")
        cam.fieldOfView = 50
        cam.cullingMask = -1
        local p = Vector3(3, 1, 5)
        local s = cam:WorldToScreenPoint(p)
        local back = cam:ScreenToWorldPoint(s)
        local v = cam:WorldToViewportPoint(p)
        local ahead = cam:ViewportToWorldPoint(Vector3(0.5, 0.5, 7))
        local ray = cam:ScreenPointToRay(Vector3(400, 300, 0))
        -- The world-to-camera matrix puts the camera at the origin looking along -z.
        local local0 = cam.worldToCameraMatrix:MultiplyPoint(o.transform.position)
        local aheadInCamera = cam.worldToCameraMatrix:MultiplyPoint(ahead)
        return s.x, s.y, s.z, Vector3.Distance(back, p), v.x, v.y, Vector3.Dot(ray.direction, o.transform.forward),
               rawequal(Camera.main, cam), Camera.allCamerasCount, cam.cullingMask, local0.magnitude,
               aheadInCamera.z, cam.pixelWidth, cam.aspect
    )");
    ASSERT_EQ(results.size(), 14u);
    auto eye = SceneObject::Find("Eye");
    ASSERT_TRUE(eye);
    auto cam = eye->GetComponent<Camera>();
    ASSERT_TRUE(cam);
    // The expected numbers come from the C++ camera, so this compares the script's path with the
    // engine's and does not prove the projection itself. The round trip and the centre points
    // below do more of that.
    const Vector3 expected = cam->WorldToScreenPoint({3, 1, 5});
    EXPECT_NEAR(results[0].As<float>(), expected.x, 1e-3);
    EXPECT_NEAR(results[1].As<float>(), expected.y, 1e-3);
    EXPECT_NEAR(results[2].As<float>(), expected.z, 1e-3);
    // The point must lie in front of the camera, or the round trip would say little.
    EXPECT_GT(expected.z, 0.0f);
    // Distance between the point and its trip to the screen and back.
    EXPECT_NEAR(results[3].As<float>(), 0.0f, 1e-3);
    const Vector3 viewport = cam->WorldToViewportPoint({3, 1, 5});
    EXPECT_NEAR(results[4].As<float>(), viewport.x, 1e-5);
    EXPECT_NEAR(results[5].As<float>(), viewport.y, 1e-5);
    // The dot product of two unit vectors is 1 when they point the same way.
    EXPECT_NEAR(results[6].As<float>(), 1.0f, 1e-4);
    EXPECT_TRUE(results[7].As<bool>());
    EXPECT_EQ(results[8].As<int>(), 1);
    // The script wrote -1, which sets all 32 bits. It reads back as 4294967295, too large for an
    // int, hence the 64-bit read.
    EXPECT_EQ(results[9].As<int64_t>(), int64_t{0xFFFFFFFF});
    EXPECT_EQ(cam->cullingMask, 0xFFFFFFFFu);
    // The camera's own position must land on the origin of its space.
    EXPECT_NEAR(results[10].As<float>(), 0.0f, 1e-4);
    EXPECT_NEAR(results[11].As<float>(), -7.0f, 1e-3);
    EXPECT_EQ(results[12].As<int>(), 800);
    EXPECT_NEAR(results[13].As<float>(), 800.0f / 600.0f, 1e-5);
    EXPECT_FLOAT_EQ(cam->fieldOfView, 50.0f);
}

TEST_F(RenderScriptTest, PicturesRoundTripThroughPngAndTheTargetPoolLendsAndTakesBack) {
    // The raw string passes the \x escapes on as text, and Lua turns them into bytes: 7 plus 13
    // repeated ones make the 20-byte file. A PNG starts with one non-letter byte, so characters 2
    // to 4 spell its name. The 1 × 1 texture has to take on the loaded picture's size, and its
    // width is read again at the very end, after both failed loads.
    auto results = Run(R"(
        local t = Texture2D(3, 2)
        t:SetPixel(2, 1, Color(1, 0, 0, 1))
        t:SetPixel(9, 9, Color.green)        -- outside: nothing happens
        t:Apply()
        local png = t:EncodeToPNG()
        local u = Texture2D(1, 1)
        local ok = u:LoadImage(png)
        local bad, why = u:LoadImage("not a picture")
        -- a JPEG whose Huffman table counts add up to more than 256, cut at 20 bytes
        local hostile, hostileWhy = u:LoadImage("\xFF\xD8\xFF\xC4\x00\x13\x00" .. string.rep("\xFF", 13))

        local a = RenderTexture.GetTemporary(64, 32, 16)
        RenderTexture.ReleaseTemporary(a)
        local b = RenderTexture.GetTemporary(64, 32, 16)
        local c = RenderTexture.GetTemporary(64, 32, 16, RenderTextureFormat.ARGBHalf)
        return png:sub(2, 4), ok, u.width, u.height, u:GetPixel(2, 1).r, u:GetPixel(0, 0).a, bad, why ~= nil,
               rawequal(a, b), rawequal(b, c), c.format == RenderTextureFormat.ARGBHalf, b.depth,
               Sprite.Create(u, Rect(0, 0, 2, 2)).pivot.x, hostile, hostileWhy, u.width
    )");
    ASSERT_EQ(results.size(), 16u);
    EXPECT_EQ(results[0].As<std::string>(), "PNG");
    EXPECT_TRUE(results[1].As<bool>());
    EXPECT_EQ(results[2].As<int>(), 3);
    EXPECT_EQ(results[3].As<int>(), 2);
    // Pixel (2, 1) is in the last column and row, so a picture mirrored or turned upside down on
    // the way through PNG would be caught.
    EXPECT_FLOAT_EQ(results[4].As<float>(), 1.0f);
    // A pixel the script never set is fully transparent, and the alpha has to survive the file.
    EXPECT_FLOAT_EQ(results[5].As<float>(), 0.0f);
    EXPECT_FALSE(results[6].As<bool>());
    EXPECT_TRUE(results[7].As<bool>());
    EXPECT_TRUE(results[8].As<bool>()) << "a released target is lent again";
    // The first target is still lent out as b and the format differs too, so a new one is needed.
    EXPECT_FALSE(results[9].As<bool>());
    EXPECT_TRUE(results[10].As<bool>());
    EXPECT_EQ(results[11].As<int>(), 16);
    // No pivot was given to Sprite.Create, so this is the default, the middle.
    EXPECT_FLOAT_EQ(results[12].As<float>(), 0.5f);
    EXPECT_FALSE(results[13].As<bool>()) << "the hostile JPEG is refused";
    EXPECT_NE(results[14].As<std::string>().find("broken JPEG data"), std::string::npos)
        << results[14].As<std::string>();
    EXPECT_EQ(results[15].As<int>(), 3) << "and the texture keeps its picture";
    // The released target was lent again as b and c came on top, so two are out, not three.
    EXPECT_EQ(RenderTexture::TemporariesInUse(), 2);
}

TEST_F(RenderScriptTest, MeshesTakeArraysAndRefuseIndicesOutsideTheirVertices) {
    // Sub-meshes are counted from 0, so the second SetTriangles call adds sub-mesh 1, while Lua
    // arrays are counted from 1. The filter's own mesh is changed last, to see whether the change
    // reaches the shared one.
    auto results = Run(R"(
        local mesh = Mesh()
        mesh.vertices = {Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(0, 4, 0), Vector3(2, 4, 1)}
        mesh.uv = {Vector2(0, 0), Vector2(1, 0), Vector2(0, 1), Vector2(1, 1)}
        mesh.triangles = {0, 2, 1, 1, 2, 3}
        mesh:SetTriangles({0, 1, 3}, 1)
        local o = SceneObject("Quad")
        local filter = o:AddComponent("MeshFilter")
        filter.sharedMesh = mesh
        local own = filter.mesh
        own.vertices = {Vector3(0, 0, 0), Vector3(1, 1, 1), Vector3(0, 1, 0), Vector3(1, 0, 0)}
        return mesh.vertexCount, mesh.subMeshCount, #mesh.triangles, #mesh:GetTriangles(1), mesh.bounds.size.y,
               mesh.bounds.center.z, rawequal(own, mesh), mesh.vertices[2].x, #mesh.uv
    )");
    ASSERT_EQ(results.size(), 9u);
    EXPECT_EQ(results[0].As<int>(), 4);
    EXPECT_EQ(results[1].As<int>(), 2);
    // All sub-meshes together: 6 indices in the first and 3 in the second.
    EXPECT_EQ(results[2].As<int>(), 9);
    EXPECT_EQ(results[3].As<int>(), 3);
    // The y values run from 0 to 4, so the size is 4; z runs from 0 to 1, so its centre is 0.5.
    EXPECT_FLOAT_EQ(results[4].As<float>(), 4.0f);
    EXPECT_FLOAT_EQ(results[5].As<float>(), 0.5f);
    EXPECT_FALSE(results[6].As<bool>()) << "filter.mesh is the filter's own copy";
    // vertices[2] is the second vertex, (2, 0, 0); the filter's copy has x 1 there.
    EXPECT_FLOAT_EQ(results[7].As<float>(), 2.0f) << "the shared mesh keeps its vertices";
    EXPECT_EQ(results[8].As<int>(), 4);

    // With one vertex, 0 is the sole valid index, and the message names the first bad one.
    EXPECT_NE(ErrorOf("local m = Mesh() m.vertices = {Vector3(0, 0, 0)} m.triangles = {0, 0, 5}")
                  .find("index 5 outside the 1 vertices"),
              std::string::npos);
    EXPECT_NE(ErrorOf("Mesh():GetTriangles(3)").find("sub-mesh 3 does not exist"), std::string::npos);
}

TEST_F(RenderScriptTest, LightMembersReachTheLight) {
    // The sun is returned as an object so that its fields can be checked in C++. The two lights
    // get different masks, -1 and 6, so that a value written to the wrong light would show.
    auto results = Run(R"(
        local dim = SceneObject("Fill"):AddComponent("Light")
        dim.intensity = 0.3
        local sun = SceneObject("Sun"):AddComponent("Light")
        sun.type = LightType.Directional
        sun.color = Color(1, 0.5, 0.25, 1)
        sun.intensity = 1.5
        sun.shadows = LightShadows.Soft
        sun.shadowStrength = 0.6
        sun.shadowBias = 0.01
        sun.shadowResolution = 512
        sun.cullingMask = -1
        dim.cullingMask = 6
        return sun, rawequal(Light.mainDirectional, sun), sun.shadows, sun.shadowMap == nil, dim.cullingMask
    )");
    ASSERT_EQ(results.size(), 5u);
    // The reference leads to the engine's own object, so the fields below are those the renderer
    // would read.
    auto* sun = dynamic_cast<Light*>(results[0].As<ObjectRef>().get());
    ASSERT_NE(sun, nullptr);
    EXPECT_EQ(sun->type, LightType::Directional);
    EXPECT_EQ(sun->color, Color(1, 0.5f, 0.25f, 1));
    EXPECT_FLOAT_EQ(sun->intensity, 1.5f);
    EXPECT_EQ(sun->shadows, LightShadows::Soft);
    EXPECT_FLOAT_EQ(sun->shadowStrength, 0.6f);
    EXPECT_FLOAT_EQ(sun->shadowBias, 0.01f);
    EXPECT_EQ(sun->shadowResolution, 512);
    EXPECT_EQ(sun->cullingMask, 0xffffffffu);
    EXPECT_TRUE(results[1].As<bool>()) << "the brightest directional light lights";
    // An enum value comes out of the script as its number, and Soft is 2.
    EXPECT_EQ(results[2].As<int>(), 2);
    EXPECT_TRUE(results[3].As<bool>()) << "no frame has drawn a shadow map yet";
    EXPECT_EQ(results[4].As<int>(), 6);
    // One past Soft: numbers outside the enum are refused when assigned and not stored.
    EXPECT_NE(
        ErrorOf("SceneObject('L'):AddComponent('Light').shadows = 3").find("not a value of LightShadows"),
        std::string::npos);
    EXPECT_NE(ErrorOf("SceneObject('L'):AddComponent('Light').type = 7").find("not a value of LightType"),
              std::string::npos);
}

// Keeps each draw as the device gets it, instance matrices included.
class CapturingDevice final : public RenderDevice {
public:
    // The pointers are kept for comparison and own nothing. They stay good as long as the script's
    // results hold the objects.
    struct Draw {
        const Mesh* mesh;
        int subMesh;
        Material* material;
        int pass;
        Matrix4x4 objectToWorld;
        std::vector<Matrix4x4> instances;
    };
    // Passes the base class its flag; the recording itself happens in OnBlit and OnDraw.
    CapturingDevice() : RenderDevice(false) {}
    std::string Description() const override { return "capturing"; }
    bool DrawsPixels() const override { return false; }
    struct Blit {
        Texture* source;
        RenderTexture* destination;
        Material* material;
        int pass;
    };
    // In the order of the calls, which the test relies on when it picks entries by index.
    std::vector<Draw> draws;
    std::vector<Blit> blits;

protected:
    // A null destination is recorded as it comes, because the test has to see that nil arrives as
    // the screen.
    void OnBlit(Texture* source, RenderTexture* destination, Material* material, int pass) override {
        blits.push_back({source, destination, material, pass});
    }
    void OnDraw(const DrawCall& call) override {
        // The matrices are copied, since the call gives just a pointer and a count. A plain draw
        // has a count of 0 and leaves the list empty.
        draws.push_back({call.mesh, call.subMesh, call.material.get(), call.pass, call.objectToWorld,
                         std::vector<Matrix4x4>(call.instances, call.instances + call.instanceCount)});
    }
};

TEST_F(RenderScriptTest, ImmediateDrawsInstancedDrawsAndCopiesReachTheDeviceAsCalled) {
    // Held here as well, so the records can still be read after the device has been taken out of
    // use.
    auto device = std::make_shared<CapturingDevice>();
    RenderDevice::SetCurrent(device);
    auto twoPasses = std::make_shared<Shader>("Test/TwoPasses");
    // Two passes make 0 and 1 valid, and 2 the first number to be refused.
    twoPasses->passes.resize(2);
    Shader::Register(twoPasses);
    // Four draws are asked for, one of them with an empty instance list, and two blits, one with a
    // target and material and one with neither. Each draw uses its own mix of sub-mesh and pass,
    // so swapped arguments would be noticed. The active target is checked while set and again
    // after nil.
    auto results = Run(R"(
        local mesh = Mesh()
        mesh.vertices = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)}
        mesh.triangles = {0, 1, 2}
        mesh:SetTriangles({0, 2, 1}, 1)
        local m = Material(Shader.Find("Test/TwoPasses"))
        local at = Matrix4x4.TRS(Vector3(1, 2, 3), Quaternion.identity, Vector3.one)
        Graphics.DrawMeshNow(mesh, at, m)
        Graphics.DrawMeshNow(mesh, at, m, 1, 1)
        Graphics.DrawMeshInstanced(mesh, 1, m, {Matrix4x4.TRS(Vector3(5, 0, 0), Quaternion.identity, Vector3.one),
                                                Matrix4x4.TRS(Vector3(0, 6, 0), Quaternion.identity, Vector3.one)}, 0)
        Graphics.DrawMeshInstanced(mesh, 0, m, {})
        local picture = Texture2D(4, 4)
        local target = RenderTexture.GetTemporary(8, 8, 0)
        Graphics.Blit(picture, target, m, 1)
        Graphics.Blit(picture, nil)
        Graphics.SetRenderTarget(target)
        local active = rawequal(Graphics.activeRenderTarget, target)
        Graphics.SetRenderTarget(nil)
        return mesh, m, picture, target, active, Graphics.activeRenderTarget == nil,
               rawequal(m:GetTexture("_MainTex"), picture)
    )");
    // Reset before the first ASSERT, because a failing one returns at once and would leave this
    // device current for later tests.
    RenderDevice::SetCurrent(nullptr);
    ASSERT_EQ(results.size(), 7u);
    ASSERT_EQ(device->blits.size(), 2u);
    EXPECT_EQ(device->blits[0].source, results[2].As<ObjectRef>().get());
    EXPECT_EQ(device->blits[0].destination, results[3].As<ObjectRef>().get());
    EXPECT_EQ(device->blits[0].material, results[1].As<ObjectRef>().get());
    EXPECT_EQ(device->blits[0].pass, 1);
    EXPECT_EQ(device->blits[1].destination, nullptr) << "nil is the screen";
    EXPECT_EQ(device->blits[1].material, nullptr);
    EXPECT_TRUE(results[4].As<bool>()) << "the target set is the active one";
    EXPECT_TRUE(results[5].As<bool>()) << "nil is the screen again";
    // Blit put the picture into the material, although the script never assigned a texture to it.
    EXPECT_TRUE(results[6].As<bool>()) << "the material's _MainTex is the source";
    const auto* mesh = dynamic_cast<Mesh*>(results[0].As<ObjectRef>().get());
    auto* material = dynamic_cast<Material*>(results[1].As<ObjectRef>().get());
    ASSERT_EQ(device->draws.size(), 3u) << "an instanced draw of no instances draws nothing";
    const auto& plain = device->draws[0];
    EXPECT_EQ(plain.mesh, mesh);
    EXPECT_EQ(plain.material, material);
    EXPECT_EQ(plain.subMesh, 0);
    EXPECT_EQ(plain.pass, -1) << "every pass by default";
    // Index 3 is the last column of the matrix, which holds the translation and a 1.
    EXPECT_EQ(plain.objectToWorld[3], Vector4(1, 2, 3, 1));
    EXPECT_TRUE(plain.instances.empty());
    EXPECT_EQ(device->draws[1].subMesh, 1);
    EXPECT_EQ(device->draws[1].pass, 1);
    const auto& instanced = device->draws[2];
    EXPECT_EQ(instanced.subMesh, 1);
    EXPECT_EQ(instanced.pass, 0);
    // Both matrices must arrive in one draw, not as two draws of one instance each.
    ASSERT_EQ(instanced.instances.size(), 2u);
    EXPECT_EQ(instanced.instances[0][3], Vector4(5, 0, 0, 1));
    EXPECT_EQ(instanced.instances[1][3], Vector4(0, 6, 0, 1));

    // One sub-mesh and two passes, so that sub-mesh 1 and pass 2 are each the first number out of
    // range. Every error script below starts from this text and adds one faulty call.
    const std::string setup = R"(
        local mesh = Mesh()
        mesh.vertices = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)}
        mesh.triangles = {0, 1, 2}
        local m = Material(Shader.Find("Test/TwoPasses"))
    )";
    EXPECT_NE(ErrorOf(setup + "Graphics.DrawMeshNow(mesh, Matrix4x4.identity, m, 1)")
                  .find("sub-mesh 1 does not exist"),
              std::string::npos);
    EXPECT_NE(ErrorOf(setup + "Graphics.DrawMeshNow(mesh, Matrix4x4.identity, m, 0, 2)")
                  .find("pass 2 does not exist"),
              std::string::npos);
    // -1 stands for every pass, so -2 is the first negative number that has to be refused.
    EXPECT_NE(ErrorOf(setup + "Graphics.DrawMeshInstanced(mesh, 0, m, {Matrix4x4.identity}, -2)")
                  .find("pass -2 does not exist"),
              std::string::npos);
    EXPECT_NE(ErrorOf(setup + "Graphics.DrawMeshNow(nil, Matrix4x4.identity, m)").find("the mesh is nil"),
              std::string::npos);
    // The instance list is empty here, yet the missing material is still reported: the arguments
    // are checked before the draw is skipped.
    EXPECT_NE(ErrorOf(setup + "Graphics.DrawMeshInstanced(mesh, 0, nil, {})").find("the material is nil"),
              std::string::npos);
}

TEST_F(RenderScriptTest, ShaderPassesShowTheirStatesTagsAndKeywordSets) {
    // The first pass is filled with unusual states, and the second keeps its defaults apart from
    // name and tag. Reading both shows that scripts see the values set as well as those left
    // alone.
    auto shader = std::make_shared<Shader>("Test/Passes");
    shader->tags = {{"RenderType", "Transparent"}};
    shader->keywords = {"FOG_ON", "_GLOW_ON"};
    ShaderPass base;
    base.name = "FORWARD";
    base.tags = {{"LightMode", "ForwardBase"}};
    // Source and destination use different factors for colour and alpha, four in all, so a binding
    // that mixed up two of the fields would return the wrong one.
    base.state.blend = true;
    base.state.srcColor = BlendFactor::SrcAlpha;
    base.state.dstColor = BlendFactor::OneMinusSrcAlpha;
    base.state.srcAlpha = BlendFactor::One;
    base.state.dstAlpha = BlendFactor::DstAlpha;
    base.state.zTest = CompareFunction::Greater;
    base.state.zWrite = false;
    base.state.cull = CullMode::Front;
    base.state.offsetFactor = -1.5f;
    base.state.offsetUnits = -2.0f;
    base.state.colorWrite = false;
    base.multiCompile = {{"_", "SHADOWS_ON"}, {"LOW", "MID", "HIGH"}};
    ShaderPass caster;
    caster.name = "CASTER";
    caster.tags = {{"LightMode", "ShadowCaster"}};
    // The passes are copied into the shader, so they have to be complete by now. The order fixes
    // their numbers: 0 for base, 1 for caster.
    shader->passes = {base, caster};
    Shader::Register(shader);
    // Passes are numbered from 0 as in C++, while the keyword sets arrive as Lua arrays counted
    // from 1. FindPassByLightMode returns a number that GetPass takes directly.
    auto results = Run(R"(
        local s = Shader.Find("Test/Passes")
        local p = s:GetPass(0)
        local st = p.state
        local sets = p.multiCompile
        local caster = s:GetPass(s:FindPassByLightMode("ShadowCaster"))
        return p.name, p:GetTag("LightMode"), p:GetTag("Queue"), st.blend, st.srcColor == BlendFactor.SrcAlpha,
               st.dstColor == BlendFactor.OneMinusSrcAlpha, st.srcAlpha == BlendFactor.One,
               st.dstAlpha == BlendFactor.DstAlpha, st.zTest == CompareFunction.Greater, st.zWrite,
               st.cull == CullMode.Front, st.offsetFactor, st.offsetUnits, st.colorWrite,
               #sets, sets[1][2], sets[2][3], caster.name, caster.state.zTest == CompareFunction.LessEqual,
               caster.state.cull == CullMode.Back, s:GetTag("RenderType"), table.concat(s.keywords, ","),
               s:HasKeyword("_GLOW_ON"), s:HasKeyword("NOPE")
    )");
    ASSERT_EQ(results.size(), 24u);
    EXPECT_EQ(results[0].As<std::string>(), "FORWARD");
    EXPECT_EQ(results[1].As<std::string>(), "ForwardBase");
    // A tag the pass does not have reads as an empty string, not as nil.
    EXPECT_EQ(results[2].As<std::string>(), "");
    // Results 3 to 8 are blending, the four blend factors and the depth test, each already
    // compared in the script.
    for (int i = 3; i <= 8; ++i) {
        EXPECT_TRUE(results[static_cast<std::size_t>(i)].As<bool>()) << "result " << i;
    }
    EXPECT_FALSE(results[9].As<bool>()) << "zWrite";
    EXPECT_TRUE(results[10].As<bool>()) << "cull";
    EXPECT_FLOAT_EQ(results[11].As<float>(), -1.5f);
    EXPECT_FLOAT_EQ(results[12].As<float>(), -2.0f);
    EXPECT_FALSE(results[13].As<bool>()) << "colorWrite";
    EXPECT_EQ(results[14].As<int>(), 2);
    // sets[1][2] is the second word of the first set, and sets[2][3] below is the third word of
    // the second.
    EXPECT_EQ(results[15].As<std::string>(), "SHADOWS_ON");
    EXPECT_EQ(results[16].As<std::string>(), "HIGH");
    EXPECT_EQ(results[17].As<std::string>(), "CASTER");
    EXPECT_TRUE(results[18].As<bool>()) << "a default pass tests less-or-equal";
    EXPECT_TRUE(results[19].As<bool>()) << "and culls back faces";
    EXPECT_EQ(results[20].As<std::string>(), "Transparent");
    // Joined in the order in which the shader lists them.
    EXPECT_EQ(results[21].As<std::string>(), "FOG_ON,_GLOW_ON");
    EXPECT_TRUE(results[22].As<bool>());
    EXPECT_FALSE(results[23].As<bool>());
    // Two passes are numbered 0 and 1, so 2 is the first one missing.
    EXPECT_NE(ErrorOf("Shader.Find('Test/Passes'):GetPass(2)").find("pass 2 does not exist"),
              std::string::npos);
}

}  // namespace
}  // namespace engine
