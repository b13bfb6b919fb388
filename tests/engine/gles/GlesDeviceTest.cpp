// The GL device's calls, checked by the pixels they leave: the error shader and its log line, keyword
// variants, render states, where uniform values come from, texture formats, filtering, wrapping and mip
// levels, instanced draws, dynamic meshes, float targets and the frame log.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "GlesPictures.h"
#include "engine/core/Debug.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Screen.h"
#include "engine/render/BuiltinShaders.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/PrimitiveMeshes.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"

namespace engine::gltest {
namespace {

// Expected channels on the 0 to 255 scale, as ints so that a case can also hold a value no pixel
// has: the texture test puts -1 in r to accept either black or white.
struct Rgba {
    int r, g, b, a;
};

::testing::AssertionResult Near(const Texture2D& picture, int x, int y, Rgba want, int tolerance = 3) {
    Color c = picture.GetPixel(x, y);
    // Rounded, not truncated: 0.5 is 127.5 on this scale and becomes 128, the value expected for
    // halves below.
    const int got[4] = {static_cast<int>(std::lround(c.r * 255)), static_cast<int>(std::lround(c.g * 255)),
                        static_cast<int>(std::lround(c.b * 255)), static_cast<int>(std::lround(c.a * 255))};
    const int w[4] = {want.r, want.g, want.b, want.a};
    for (int i = 0; i < 4; ++i) {
        if (std::abs(got[i] - w[i]) > tolerance) {
            return ::testing::AssertionFailure()
                   << "pixel (" << x << ", " << y << ") is (" << got[0] << ", " << got[1] << ", " << got[2]
                   << ", " << got[3] << "), expected (" << w[0] << ", " << w[1] << ", " << w[2] << ", "
                   << w[3] << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// A shader of one pass whose program writes `fragment` (the body of main) to out_Color.
std::shared_ptr<Shader> FlatShader(const std::string& name, const std::string& fragment,
                                   const std::string& declarations = {}) {
    auto s = std::make_shared<Shader>(name);
    ShaderPass p;
    p.name = "Main";
    // The declarations stand ahead of both #ifdef blocks, so the vertex and the fragment stage
    // both see them. in_Position, _MatrixVP and out_Color are used here without a declaration and
    // have to be supplied when the program is built.
    p.program = declarations +
                "\n#ifdef VERTEX\nout vec2 v_UV;\nvoid main() { v_UV = in_UV0; gl_Position = "
                "_MatrixVP * (OBJECT_TO_WORLD * vec4(in_Position, 1.0)); }\n#endif\n#ifdef "
                "FRAGMENT\nin vec2 v_UV;\nvoid main() {\n" +
                fragment + "\n}\n#endif\n";
    p.programFile = name + ".shader";
    s->passes = {p};
    return s;
}

class GlesDevice : public GlesTest {
protected:
    void SetUp() override {
        GlesTest::SetUp();
        // GTEST_SKIP in the base SetUp returns from that function only, so a skipped test comes
        // back here with a null device and has to be stopped again.
        if (IsSkipped()) {
            return;
        }
        quad = PrimitiveMeshes::Quad();
    }

    // A frame of direct device calls in screen pixels, starting from `clear`.
    void Begin(const Color& clear = Color::Black()) {
        device->BeginFrame();
        device->SetRenderTarget(nullptr);
        ViewState v;
        // One world unit is one pixel, with the origin at the lower left and y upwards, so the
        // coordinates handed to Quad are those GetPixel takes.
        v.projection = Matrix::Ortho(0, kWidth, 0, kHeight, -10, 10);
        v.viewport = Rect(0, 0, kWidth, kHeight);
        device->SetView(v);
        device->Clear(true, true, clear);
    }
    // The quad over the pixel rectangle (x, y, w, h) at depth z (nearer is larger).
    void Quad(const std::shared_ptr<Material>& m, float x, float y, float w, float h, float z = 0.0f) {
        DrawCall call;
        call.mesh = quad.get();
        call.material = m;
        // The mesh is one unit wide and centred on its origin, so the position has to be the
        // rectangle's centre: x = 10 with w = 20 is placed at 20 and covers 10 to 30.
        call.objectToWorld = Matrix::TRS({x + w / 2, y + h / 2, z}, Quat::Identity, {w, h, 1});
        device->Draw(call);
    }
    std::shared_ptr<Texture2D> End() {
        auto picture = device->ReadPixels(nullptr);
        device->EndFrame();
        return picture;
    }

    // DrawCall takes the mesh as a raw pointer, so the fixture holds it for the length of the
    // test.
    std::shared_ptr<Mesh> quad;
};

TEST_F(GlesDevice, ABrokenShaderDrawsTheErrorShaderAndLogsFileAndLine) {
    struct Case {
        const char* program;
        const char* logged;
    };
    const Case cases[] = {
        {"uniform vec4 _Color;\n#ifdef FRAGMENT\nvoid main() { out_Color = _Color }\n#endif\n"
         "#ifdef VERTEX\nvoid main() { gl_Position = vec4(in_Position, 1.0); }\n#endif\n",
         "Shaders/Broken.shader:3: "},
        {"", "Shaders/Broken.shader: the pass has no program"},
    };
    for (const Case& c : cases) {
        world->Log().Clear();
        auto shader = std::make_shared<Shader>("Test/Broken");
        ShaderPass pass;
        pass.name = "Forward";
        pass.program = c.program;
        pass.programFile = "Shaders/Broken.shader";
        shader->passes = {pass};
        auto material = std::make_shared<Material>(shader);
        // Dark green, so a draw that was merely skipped would leave (0, 128, 0) and not pass for
        // the magenta of the error shader.
        Begin(Color(0, 0.5f, 0));
        Quad(material, 0, 0, kWidth, kHeight);
        auto picture = End();
        EXPECT_TRUE(Near(*picture, kWidth / 2, kHeight / 2, {255, 0, 255, 255})) << c.logged;
        EXPECT_TRUE(world->Log().Contains(LogType::Error, c.logged)) << c.logged;
        EXPECT_TRUE(
            world->Log().Contains(LogType::Error, "\"Test/Broken\", pass 0 (Forward), variant <none>"));
    }
}

TEST_F(GlesDevice, KeywordsOfTheMaterialAndTheGlobalStateChooseTheVariant) {
    auto shader =
        FlatShader("Test/Tint",
                   "#if defined(TINT_RED)\nout_Color = vec4(1, 0, 0, 1);\n#elif defined(TINT_GREEN)\n"
                   "out_Color = vec4(0, 1, 0, 1);\n#else\nout_Color = vec4(0, 0, 1, 1);\n#endif\n");
    // One set of three alternatives; "_" stands for no keyword and leads to the #else branch,
    // blue.
    shader->passes[0].multiCompile = {{"_", "TINT_RED", "TINT_GREEN"}};
    struct Case {
        std::vector<std::string> material;
        const char* global;
        Rgba want;
    };
    const Case cases[] = {
        {{}, nullptr, {0, 0, 255, 255}},
        {{"TINT_GREEN"}, nullptr, {0, 255, 0, 255}},
        {{}, "TINT_RED", {255, 0, 0, 255}},
        // Within a set, the set's order decides.
        {{"TINT_GREEN"}, "TINT_RED", {255, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        auto m = std::make_shared<Material>(shader);
        m->SetShaderKeywords(c.material);
        if (c.global != nullptr) {
            Shader::EnableKeyword(c.global);
        }
        Begin();
        Quad(m, 0, 0, kWidth, kHeight);
        auto picture = End();
        EXPECT_TRUE(Near(*picture, 10, 10, c.want)) << (c.global ? c.global : "no global keyword");
        // Global keywords are not tied to the material, so a case has to take its own back or the
        // next would start with it on.
        if (c.global != nullptr) {
            Shader::DisableKeyword(c.global);
        }
    }
    // A change of keywords on a material that drew before takes effect at its next draw.
    auto m = std::make_shared<Material>(shader);
    Begin();
    Quad(m, 0, 0, kWidth, kHeight);
    // The picture is dropped: this frame is here to draw the material once without a keyword, so
    // that a variant kept from it would show as blue instead of green below.
    End();
    m->EnableKeyword("TINT_GREEN");
    Begin();
    Quad(m, 0, 0, kWidth, kHeight);
    EXPECT_TRUE(Near(*End(), 10, 10, {0, 255, 0, 255}));
}

TEST_F(GlesDevice, PassRenderStatesApply) {
    auto color = BuiltinShaders::Find(BuiltinShaders::kUnlitColor);
    auto withState = [&](const RenderState& state, const Color& c) {
        // The state is written into a clone's pass, so the shader that Find returned keeps its own
        // and each material here gets a separate one.
        auto s = std::static_pointer_cast<Shader>(color->CloneObject());
        s->passes[0].state = state;
        auto m = std::make_shared<Material>(s);
        m->SetColor("_Color", c);
        return m;
    };
    RenderState blend;
    blend.blend = true;
    // Alpha is blended with the same factors as colour. Red at alpha 0.5 over opaque blue gives r
    // = 1 * 0.5 and b = 1 * (1 - 0.5), both 128, and alpha 0.5 * 0.5 + 1 * 0.5 = 0.75, which is
    // 191.
    blend.srcColor = blend.srcAlpha = BlendFactor::SrcAlpha;
    blend.dstColor = blend.dstAlpha = BlendFactor::OneMinusSrcAlpha;
    RenderState less;
    less.zTest = CompareFunction::Less;
    RenderState noWrite = less;
    // The test is still Less, but the red quad at z = 1 leaves the cleared depth in place, so the
    // blue one at z = -1 passes too. With `less` itself the red quad's depth is stored and blue
    // fails.
    noWrite.zWrite = false;
    RenderState front;
    front.cull = CullMode::Front;
    RenderState off;
    off.cull = CullMode::Off;
    RenderState noColor;
    noColor.colorWrite = false;

    struct Case {
        const char* what;
        std::function<void()> draw;
        Rgba want;
    };
    const Color red(1, 0, 0, 1), blue(0, 0, 1, 1);
    // A mirrored quad runs counter-clockwise on the screen: it faces away.
    auto mirrored = [&](const std::shared_ptr<Material>& m) {
        DrawCall call;
        call.mesh = quad.get();
        call.material = m;
        call.objectToWorld =
            Matrix::TRS({kWidth / 2.0f, kHeight / 2.0f, 0}, Quat::Identity, {-kWidth, kHeight, 1});
        device->Draw(call);
    };
    const std::vector<Case> cases = {
        {"half-transparent red blends over blue",
         [&] {
             Quad(withState({}, blue), 0, 0, kWidth, kHeight);
             Quad(withState(blend, Color(1, 0, 0, 0.5f)), 0, 0, kWidth, kHeight);
         },
         {128, 0, 128, 191}},
        {"a nearer quad drawn first keeps its pixels",
         [&] {
             Quad(withState(less, red), 0, 0, kWidth, kHeight, 1.0f);
             Quad(withState(less, blue), 0, 0, kWidth, kHeight, -1.0f);
         },
         {255, 0, 0, 255}},
        {"without depth writes a farther quad drawn later covers it",
         [&] {
             Quad(withState(noWrite, red), 0, 0, kWidth, kHeight, 1.0f);
             Quad(withState(noWrite, blue), 0, 0, kWidth, kHeight, -1.0f);
         },
         {0, 0, 255, 255}},
        {"back faces are culled by default", [&] { mirrored(withState({}, red)); }, {0, 255, 0, 255}},
        {"front culling keeps back faces", [&] { mirrored(withState(front, red)); }, {255, 0, 0, 255}},
        {"culling off keeps both", [&] { mirrored(withState(off, red)); }, {255, 0, 0, 255}},
        {"no colour writes leave the clear colour",
         [&] { Quad(withState(noColor, red), 0, 0, kWidth, kHeight); },
         {0, 255, 0, 255}},
    };
    for (const Case& c : cases) {
        // No case draws green, so green in the middle means that the draw wrote nothing, as the
        // default-culling and the colour-write cases expect.
        Begin(Color(0, 1, 0, 1));
        c.draw();
        EXPECT_TRUE(Near(*End(), kWidth / 2, kHeight / 2, c.want, 2)) << c.what;
    }
}

TEST_F(GlesDevice, UniformsComeFromTheDrawThenTheMaterialThenTheGlobalStateThenTheShader) {
    const int id = Shader::PropertyToID("_Color");
    auto shader = BuiltinShaders::Find(BuiltinShaders::kUnlitColor);  // _Color defaults to white
    struct Case {
        const char* what;
        bool global, material, draw;
        Rgba want;
    };
    // Each row keeps the sources of the row before and adds one with a colour of its own, so the
    // pixel shows that the newest source wins over those below it.
    const Case cases[] = {
        {"the shader's default", false, false, false, {255, 255, 255, 255}},
        {"the global value", true, false, false, {255, 0, 0, 255}},
        {"the material's value", true, true, false, {0, 255, 0, 255}},
        {"the draw's own value", true, true, true, {0, 0, 255, 255}},
    };
    for (const Case& c : cases) {
        if (c.global) {
            Shader::SetGlobalColor(id, Color(1, 0, 0, 1));
        }
        auto m = std::make_shared<Material>(shader);
        if (c.material) {
            m->SetColor(id, Color(0, 1, 0, 1));
        }
        Begin();
        DrawCall call;
        call.mesh = quad.get();
        call.material = m;
        call.objectToWorld =
            Matrix::TRS({kWidth / 2.0f, kHeight / 2.0f, 0}, Quat::Identity, {kWidth, kHeight, 1});
        if (c.draw) {
            call.properties.emplace_back(id, Vector4(0, 0, 1, 1));
        }
        device->Draw(call);
        EXPECT_TRUE(Near(*End(), 5, 5, c.want)) << c.what;
        world.reset();  // a fresh global state for the next case
        // The old world is reset first because the assignment alone would build the new one while
        // the old still stood. The two calls after it repeat what GlesTest::SetUp does for a new
        // world.
        world = std::make_unique<testing::World>();
        Screen::SetResolution(kWidth, kHeight);
        RenderDevice::SetCurrent(device);
    }
}

TEST_F(GlesDevice, TexturesSampleByFormatFilterWrapAndMipLevels) {
    auto shader = BuiltinShaders::Find(BuiltinShaders::kUnlitTexture);
    // A quad whose coordinates run from 0 to 2, to see the wrap mode.
    auto twice = PrimitiveMeshes::Quad();
    twice->SetUV(0, {{0, 0}, {0, 2}, {2, 2}, {2, 0}});
    // Red on the left, blue on the right, with point filtering so that no mixture appears between
    // them. Just past u = 1 repeat starts again at red, while clamp holds the last texel and
    // mirror runs back from it, which are both blue.
    auto halves = [](TextureWrapMode wrap) {
        auto t = std::make_shared<Texture2D>(2, 1);
        t->SetPixel(0, 0, Color(1, 0, 0, 1));
        t->SetPixel(1, 0, Color(0, 0, 1, 1));
        t->SetFilterMode(FilterMode::Point);
        t->SetWrapMode(wrap);
        t->Apply();
        return t;
    };
    // Eight white and eight black texels, stored as linear data, so their average is 0.5 and reads
    // as 128.
    auto checker = [](bool mips) {
        auto t = std::make_shared<Texture2D>(4, 4, TextureFormat::RGBA32, mips, false);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                t->SetPixel(x, y, (x + y) % 2 ? Color::White() : Color::Black());
            }
        }
        t->SetFilterMode(FilterMode::Point);
        t->Apply();
        return t;
    };
    // A single texel, so neither the filter nor the position on the quad can change what is read,
    // only the format and the sRGB flag.
    auto single = [](TextureFormat format, bool sRGB, const Color& c) {
        auto t = std::make_shared<Texture2D>(1, 1, format, false, sRGB);
        t->SetPixel(0, 0, c);
        t->Apply();
        return t;
    };
    struct Case {
        const char* what;
        std::shared_ptr<Texture2D> texture;
        bool twice;
        int size;  // the quad's edge in pixels
        int x, y;
        Rgba want;
    };
    // In the first two cases pixel 10 lies at u = 10.5 / 64 = 0.16, in the red half, and pixel 54
    // at 0.85, in the blue. The sRGB case follows the decoding curve, where 188 / 255 = 0.737
    // becomes about 0.503, or 128; the same value read as linear stays 188. Float channels are
    // only scaled by 255: 0.25 gives 64.
    const Case cases[] = {
        {"point sampling keeps texels apart (left)",
         halves(TextureWrapMode::Repeat),
         false,
         64,
         10,
         32,
         {255, 0, 0, 255}},
        {"point sampling keeps texels apart (right)",
         halves(TextureWrapMode::Repeat),
         false,
         64,
         54,
         32,
         {0, 0, 255, 255}},
        {"repeat wraps the texture again",
         halves(TextureWrapMode::Repeat),
         true,
         64,
         40,
         32,
         {255, 0, 0, 255}},
        {"clamp stretches the edge texel",
         halves(TextureWrapMode::Clamp),
         true,
         64,
         40,
         32,
         {0, 0, 255, 255}},
        {"mirror runs back", halves(TextureWrapMode::Mirror), true, 64, 40, 32, {0, 0, 255, 255}},
        {"an sRGB texel is decoded to linear",
         single(TextureFormat::RGBA32, true, Color(188 / 255.0f, 188 / 255.0f, 188 / 255.0f, 1)),
         false,
         64,
         32,
         32,
         {128, 128, 128, 255}},
        {"a linear texel is read as it is",
         single(TextureFormat::RGBA32, false, Color(188 / 255.0f, 188 / 255.0f, 188 / 255.0f, 1)),
         false,
         64,
         32,
         32,
         {188, 188, 188, 255}},
        {"one float channel",
         single(TextureFormat::RFloat, false, Color(0.25f, 0, 0, 1)),
         false,
         64,
         32,
         32,
         {64, 0, 0, 255}},
        {"four float channels",
         single(TextureFormat::RGBAFloat, false, Color(0.1f, 0.2f, 0.3f, 1)),
         false,
         64,
         32,
         32,
         {26, 51, 77, 255}},
        // (−1: black or white, one texel whichever it is)
        {"a 4 x 4 checker in one pixel without mip levels shows one texel",
         checker(false),
         false,
         1,
         0,
         0,
         {-1, -1, -1, 255}},
        {"with mip levels it shows their average", checker(true), false, 1, 0, 0, {128, 128, 128, 255}},
    };
    for (const Case& c : cases) {
        auto m = std::make_shared<Material>(shader);
        m->SetTexture("_MainTex", c.texture);
        Begin(Color(0, 1, 0, 1));
        DrawCall call;
        call.mesh = c.twice ? twice.get() : quad.get();
        call.material = m;
        // The quad sits in the lower-left corner, so with a size of 1 it covers pixel (0, 0)
        // alone. Four texels then fall on that pixel along each edge, which selects mip level
        // log2(4) = 2, the 1 x 1 level holding the average.
        call.objectToWorld =
            Matrix::TRS({c.size / 2.0f, c.size / 2.0f, 0}, Quat::Identity, {c.size, c.size, 1});
        device->Draw(call);
        auto picture = End();
        // The centre of that one pixel is at u = v = 0.5, on the border between texels, so either
        // neighbour may be picked; what must not appear is a value in between.
        if (c.want.r < 0) {
            const float r = picture->GetPixel(c.x, c.y).r;
            EXPECT_TRUE(r < 0.02f || r > 0.98f) << c.what << ": " << r;
        } else {
            EXPECT_TRUE(Near(*picture, c.x, c.y, c.want, 4)) << c.what;
        }
    }
}

TEST_F(GlesDevice, AnInstancedDrawPlacesEveryInstanceInOneCall) {
    auto m = std::make_shared<Material>(BuiltinShaders::Find(BuiltinShaders::kUnlitColor));
    m->SetColor("_Color", Color(1, 1, 0, 1));
    std::vector<Matrix4x4> at;
    for (int i = 0; i < 3; ++i) {
        // The centres are x = 20, 70 and 120 with an edge of 20, so the instances cover 10 to 30,
        // 60 to 80 and 110 to 130. The gaps are checked at 45, 95 and 145, and the screen has to
        // be wider than that.
        at.push_back(Matrix::TRS({20.0f + 50.0f * i, 40.0f, 0}, Quat::Identity, {20, 20, 1}));
    }
    Begin();
    Graphics::DrawMeshInstanced(quad, 0, m, at);
    EXPECT_EQ(device->DrawCallsThisFrame(), 1);
    auto picture = End();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(Near(*picture, 20 + 50 * i, 40, {255, 255, 0, 255})) << "instance " << i;
        EXPECT_TRUE(Near(*picture, 45 + 50 * i, 40, {0, 0, 0, 255})) << "between instances " << i;
    }
}

TEST_F(GlesDevice, ADynamicMeshIsDrawnAsItIsNow) {
    auto m = std::make_shared<Material>(BuiltinShaders::Find(BuiltinShaders::kUI));
    auto mesh = PrimitiveMeshes::Quad();
    mesh->MarkDynamic();
    for (const Color& c : {Color(1, 0, 0, 1), Color(0, 1, 0, 1), Color(0, 0, 1, 1)}) {
        // The same mesh object is changed and drawn three times, with one colour for its four
        // vertices, so vertex data kept from the draw before would show the previous colour.
        mesh->SetColors(std::vector<Color>(4, c));
        Begin();
        DrawCall call;
        call.mesh = mesh.get();
        call.material = m;
        call.objectToWorld =
            Matrix::TRS({kWidth / 2.0f, kHeight / 2.0f, 0}, Quat::Identity, {kWidth, kHeight, 1});
        device->Draw(call);
        EXPECT_TRUE(Near(
            *End(), 8, 8,
            {static_cast<int>(c.r * 255), static_cast<int>(c.g * 255), static_cast<int>(c.b * 255), 255}));
    }
    // Sub-meshes draw their own triangles: the second holds the lower-right half only (the quad's
    // corners are bottom-left, bottom-right, top-left, top-right).
    auto split = PrimitiveMeshes::Quad();
    // The count is raised first so that index 1 exists when its triangles are set. Both triangles
    // run clockwise, the side that faces the viewer, so culling does not remove them.
    split->SetSubMeshCount(2);
    split->SetTriangles({0, 2, 3}, 0);
    split->SetTriangles({0, 3, 1}, 1);
    Begin();
    DrawCall call;
    call.mesh = split.get();
    call.subMesh = 1;
    call.material = m;
    call.objectToWorld =
        Matrix::TRS({kWidth / 2.0f, kHeight / 2.0f, 0}, Quat::Identity, {kWidth, kHeight, 1});
    device->Draw(call);
    auto picture = End();
    EXPECT_TRUE(Near(*picture, kWidth - 8, 8, {255, 255, 255, 255}));
    // This corner belongs to sub-mesh 0 and stays black unless the draw took in the whole mesh.
    EXPECT_TRUE(Near(*picture, 8, kHeight - 8, {0, 0, 0, 255}));
}

TEST_F(GlesDevice, FloatTargetsKeepValuesAboveOne) {
    auto target = std::make_shared<RenderTexture>(8, 8, 0, RenderTextureFormat::ARGBHalf);
    device->BeginFrame();
    device->SetRenderTarget(target);
    // The target has no depth bits, so only colour is cleared. 2, 0.5 and 0.25 are exact in half
    // floats, which lets the comparison below be strict; 8-bit channels would have cut 2 to 1.
    device->Clear(true, false, Color(2.0f, 0.5f, 0.25f, 1.0f));
    auto picture = device->ReadPixels(target.get());
    device->EndFrame();
    // Asserted only after EndFrame: a failed ASSERT returns at once, and the device is shared with
    // the tests that follow, so its frame must be closed by then.
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->Format(), TextureFormat::RGBAFloat);
    Color c = picture->GetPixel(3, 3);
    EXPECT_FLOAT_EQ(c.r, 2.0f);
    EXPECT_FLOAT_EQ(c.g, 0.5f);
    EXPECT_FLOAT_EQ(c.b, 0.25f);
    // Depth cannot be read back.
    auto depth = std::make_shared<RenderTexture>(8, 8, 24, RenderTextureFormat::Depth);
    EXPECT_EQ(device->ReadPixels(depth.get()), nullptr);
}

TEST_F(GlesDevice, KeepsAFrameLogWhenAsked) {
    auto o = SceneObject::Create("Box");
    o->AddComponent<MeshFilter>()->SetSharedMesh(PrimitiveMeshes::Cube());
    o->AddComponent<MeshRenderer>()->SetSharedMaterial(
        std::make_shared<Material>(BuiltinShaders::Find(BuiltinShaders::kUnlitColor)));
    auto eye = SceneObject::Create("Eye");
    eye->GetTransform()->SetPosition({0, 0, -5});
    eye->AddComponent<Camera>();
    world->Step();
    EXPECT_TRUE(device->Log().Entries().empty());
    device->SetLogging(true);
    world->Step();
    auto draws = device->Log().OfKind(FrameLogEntry::Kind::Draw);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].shader, BuiltinShaders::kUnlitColor);
    EXPECT_EQ(draws[0].renderer, o->GetComponent<MeshRenderer>().get());
    // The device outlives this test's world, so the setting would carry over into the tests that
    // follow.
    device->SetLogging(false);
}

}  // namespace
}  // namespace engine::gltest
