// The source importer: JSON descriptions become the records bundles store, WAV files become samples, and
// a source file that cannot make a valid asset is refused naming the file and the reason.
#include <gtest/gtest.h>

#include "TestAssets.h"
#include "engine/animation/AnimationTypes.h"
#include "engine/assets/AssetsTypes.h"
#include "engine/assets/ByteIO.h"
#include "engine/assets/SourceImporter.h"
#include "engine/audio/AudioTypes.h"
#include "engine/render/RenderTypes.h"
#include "engine/testing/World.h"

namespace engine {
namespace {

// Feeds source text to ImportSource and checks the typed records it returns, or the error it
// throws. Import supplies a context with two callbacks: mapReference turns a path in the tree into
// a reference to the bundle "other", and findShader knows the single shader name "Known". Both are
// needed for a shader reference, since the file found by name is then mapped like any other path.
// Tests that import a prefab first create a World and register Gadget, because the field types
// decide how each JSON value is read; tests of other kinds of source do without that registration.
AssetData Import(const std::string& path, const std::string& text) {
    ImportContext ctx;
    ctx.mapReference = [](const std::string& p) { return AssetRef{"other", "Assets/" + p}; };
    ctx.findShader = [](const std::string& name) {
        return name == "Known" ? std::string("Shaders/Known.shader") : "";
    };
    return ImportSource(path, text, ctx);
}

TEST(SourceImporter, APrefabFileBecomesObjectsComponentsAndTypedFields) {
    testing::World world{engine::RegisterRenderTypes, engine::RegisterAudioTypes,
                         engine::RegisterAnimationTypes, engine::RegisterAssetsTypes};
    testing::RegisterGadget();
    // The same JSON shape can mean different things, and the type of the Gadget field decides:
    // four numbers are a rectangle for area but a quaternion for turn. The component id
    // "child-gadget" is used before it is defined, so ids have to be resolved after the whole file
    // is read.
    AssetData a = Import("UI/Panel.prefab", R"({
        "name": "Panel", "layer": 5, "position": [1, 2, 3], "rotation": {"euler": [0, 90, 0]}, "scale": [2, 2, 2],
        "components": [{"type": "Gadget", "id": "main", "fields": {
            "count": 3, "speed": 1.5, "armed": true, "label": "hi", "axis": [0, 0, 1], "tint": "#00FF0080",
            "area": [0, 0, 10, 20], "turn": [0, 0, 0, 1], "material": {"asset": "Materials/A.mat"},
            "partner": {"ref": "child-gadget"}, "spawn": {"ref": "child"}, "target": null,
            "materials": [{"asset": "Materials/B.mat"}, null], "weights": [1, 2.5]}}],
        "children": [{"name": "Child", "id": "child", "active": false,
                      "components": [{"type": "Gadget", "id": "child-gadget"}]}]
    })");
    ASSERT_EQ(a.kind, AssetKind::Prefab);
    const auto& h = a.As<HierarchyData>();
    ASSERT_EQ(h.objects.size(), 2u);
    EXPECT_EQ(h.objects[0].layer, 5);
    EXPECT_EQ(h.objects[0].localScale, Vector3(2, 2, 2));
    // A rotation may be given as Euler angles in degrees. It is stored as a quaternion, so
    // converting it back is exact only within a tolerance.
    EXPECT_NEAR(Quat::EulerAngles(h.objects[0].localRotation).y, 90.0f, 1e-3);
    EXPECT_EQ(h.objects[1].parent, 0);
    EXPECT_FALSE(h.objects[1].active);
    // The map makes the checks below independent of the order in which the importer stores the
    // fields.
    std::map<std::string, AuthoredValue> f(h.objects[0].components[0].fields.begin(),
                                           h.objects[0].components[0].fields.end());
    EXPECT_EQ(f["count"], AuthoredValue(int64_t{3}));
    EXPECT_EQ(f["speed"], AuthoredValue(1.5));
    // The last two hex digits are alpha: 80 is 128, so alpha is 128 / 255, about 0.502.
    EXPECT_EQ(f["tint"], AuthoredValue(Color(0, 1, 0, 128.0f / 255.0f)));
    // The file writes quaternions as x, y, z, w, whereas the constructor takes w first, so [0, 0,
    // 0, 1] is the identity Quaternion(1, 0, 0, 0).
    EXPECT_EQ(f["turn"], AuthoredValue(Quaternion(1, 0, 0, 0)));
    EXPECT_EQ(f["material"], AuthoredValue(AssetRef{"other", "Assets/Materials/A.mat"}));
    // Object 1 is the child. Component 1 is its Gadget, since the transform is number 0, and -1 in
    // the next check stands for the object itself.
    EXPECT_EQ(f["partner"], AuthoredValue(LocalRef{1, 1})) << "an id defined later in the file";
    EXPECT_EQ(f["spawn"], AuthoredValue(LocalRef{1, -1}));
    EXPECT_EQ(f["target"], AuthoredValue(AssetRef{}));
    EXPECT_EQ(f["materials"],
              AuthoredValue(AuthoredList{AuthoredValue(AssetRef{"other", "Assets/Materials/B.mat"}),
                                         AuthoredValue(AssetRef{})}));
    // The integer 1 becomes the real 1.0 because weights holds floats; count above stays an
    // integer.
    EXPECT_EQ(f["weights"], AuthoredValue(AuthoredList{AuthoredValue(1.0), AuthoredValue(2.5)}));
    // A.mat and B.mat. The two nulls, in target and in materials, are not counted.
    EXPECT_EQ(ReferencedAssets(a).size(), 2u);
}

TEST(SourceImporter, MaterialsMeshesClipsAndShadersReadTheirDescriptions) {
    auto mat = Import("M/a.mat", R"({"shader": "Known", "renderQueue": 3100, "keywords": ["K"],
        "properties": {"_Glow": 0.5, "_Dir": {"vector": [1, 2, 3, 4]}, "_MainTex": {"texture": "T/a.png"}}})");
    const auto& m = mat.As<MaterialData>();
    // Two steps lead here: findShader turns "Known" into Shaders/Known.shader, and mapReference
    // then adds the bundle and the "Assets/" prefix.
    EXPECT_EQ(m.shader, (AssetRef{"other", "Assets/Shaders/Known.shader"}))
        << "the shader's file is found by name";
    EXPECT_EQ(m.renderQueue, 3100);
    ASSERT_EQ(m.properties.size(), 3u);
    EXPECT_EQ(m.properties[2].texture, (AssetRef{"other", "Assets/T/a.png"}));
    // An unknown shader name is no import error. findShader returns an empty string and the
    // material is stored with a null reference.
    EXPECT_TRUE(Import("M/b.mat", R"({"shader": "Unknown"})").As<MaterialData>().shader.IsNull());

    auto mesh = Import("M/q.mesh",
                       R"({"vertices": [[0,0,0],[1,0,0],[1,1,0],[0,1,0]], "subMeshes": [[0,1,2],[0,2,3]]})");
    EXPECT_EQ(mesh.As<MeshData>().subMeshes.size(), 2u);

    // A key may have two numbers or four, and both forms appear here. The curve's postWrapMode is
    // separate from the wrapMode of the clip.
    auto clip = Import("A/c.anim", R"({"frameRate": 24, "wrapMode": "PingPong",
        "curves": [{"path": "Arm", "property": "localScale.y", "postWrapMode": "Loop", "keys": [[0, 1], [1, 2, 0, 0]]}]})");
    const auto& c = clip.As<AnimationData>();
    EXPECT_EQ(c.wrapMode, static_cast<uint8_t>(WrapMode::PingPong));
    ASSERT_EQ(c.curves.size(), 1u);
    // The curve names no component type, so it falls back to Transform.
    EXPECT_EQ(c.curves[0].type, "Transform");
    EXPECT_EQ(c.curves[0].curve.postWrapMode, WrapMode::Loop);

    auto shader = Import(
        "S/k.shader",
        R"({"name": "Known", "tags": {"RenderType": "Opaque"}, "passes": [{"name": "A", "tags": {"LightMode": "Always"}}]})");
    EXPECT_EQ(shader.As<ShaderData>().passes[0].tags.at("LightMode"), "Always");
    // An extension without an importer of its own yields a text record with the bytes unchanged.
    EXPECT_EQ(Import("notes/any.lua", "print(1)").As<TextData>().bytes, "print(1)");
}

TEST(SourceImporter, AShadersProgramsRenderStatesKeywordSetsAndDefaultsSurviveABundle) {
    testing::World world;
    // The two passes cover both ways to write a program. An array is joined with a newline after
    // each line, the last one included, while a single string is taken as it stands.
    AssetData a = Import("Shaders/Glow.shader", R"({
        "name": "Test/Glow", "keywords": ["FOG"],
        "properties": {"_Power": 2, "_Tint": [1, 0.5, 0, 1], "_Ramp": "black"},
        "passes": [{"name": "Add", "tags": {"LightMode": "Always"},
                    "program": ["uniform vec4 _Tint;", "#ifdef FRAGMENT", "void main() { out_Color = _Tint; }", "#endif"],
                    "blend": ["SrcAlpha", "One", "One", "Zero"], "zTest": "LEqual", "zWrite": false,
                    "cull": "Off", "offset": [-1, -2], "multiCompile": [["_", "GLOW_SOFT", "GLOW_HARD"]]},
                   {"name": "Plain", "program": "void main() {}", "colorWrite": false}]
    })");
    // Through a bundle entry's bytes and back.
    const ShaderData d = DecodeAsset(AssetKind::Shader, EncodeAsset(a), "test").As<ShaderData>();
    ASSERT_EQ(d.passes.size(), 2u);
    const ShaderPass& add = d.passes[0];
    EXPECT_EQ(add.program,
              "uniform vec4 _Tint;\n#ifdef FRAGMENT\nvoid main() { out_Color = _Tint; }\n#endif\n");
    // The pass remembers the source path it was imported from, since the program text alone would
    // not tell.
    EXPECT_EQ(add.programFile, "Shaders/Glow.shader");
    EXPECT_TRUE(add.state.blend);
    // Four blend factors are read as source and destination for colour, then source and
    // destination for alpha.
    EXPECT_EQ(add.state.srcColor, BlendFactor::SrcAlpha);
    EXPECT_EQ(add.state.dstColor, BlendFactor::One);
    EXPECT_EQ(add.state.srcAlpha, BlendFactor::One);
    EXPECT_EQ(add.state.dstAlpha, BlendFactor::Zero);
    EXPECT_FALSE(add.state.zWrite);
    EXPECT_EQ(add.state.cull, CullMode::Off);
    EXPECT_EQ(add.state.offsetFactor, -1.0f);
    EXPECT_EQ(add.state.offsetUnits, -2.0f);
    EXPECT_EQ(add.multiCompile, (std::vector<std::vector<std::string>>{{"_", "GLOW_SOFT", "GLOW_HARD"}}));
    EXPECT_EQ(d.passes[1].program, "void main() {}");
    EXPECT_FALSE(d.passes[1].state.colorWrite);
    // The second pass gives no "cull", so this is the default and not a value from the file.
    EXPECT_EQ(d.passes[1].state.cull, CullMode::Back);
    // Properties keep the order of the file. Sorted by name, _Ramp would come before _Tint and the
    // indexes below would be wrong.
    ASSERT_EQ(d.properties.size(), 3u);
    EXPECT_EQ(d.properties[0].name, "_Power");
    EXPECT_EQ(d.properties[0].value.x, 2.0f);
    EXPECT_EQ(d.properties[1].value, Vector4(1, 0.5f, 0, 1));
    EXPECT_EQ(d.properties[2].kind, ShaderProperty::Kind::Texture);
    EXPECT_EQ(d.properties[2].texture, "black");

    // The variant: of the set, the first keyword enabled; the shader's own keywords when enabled.
    Shader shader("Test/Glow");
    shader.passes = d.passes;
    shader.keywords = d.keywords;
    // With nothing enabled the set yields its "_" entry, which stands for no keyword and is not
    // put in the list.
    EXPECT_EQ(shader.VariantKeywords(0, {}), std::vector<std::string>{});
    EXPECT_EQ(shader.VariantKeywords(0, {"GLOW_HARD", "FOG"}),
              (std::vector<std::string>{"GLOW_HARD", "FOG"}));
    Shader::EnableKeyword("GLOW_SOFT");
    // One set contributes one keyword at most. GLOW_SOFT is enabled globally and GLOW_HARD by the
    // caller, and the set's own order decides: GLOW_SOFT comes first and wins.
    EXPECT_EQ(shader.VariantKeywords(0, {"GLOW_HARD"}), std::vector<std::string>{"GLOW_SOFT"});

    // A shader entry written before programs existed still reads: its passes have none.
    ByteWriter w;
    w.String("Old");
    w.U32(1);
    w.String("P");
    w.U32(0);
    w.U32(0);
    w.U32(0);
    w.I32(2000);
    w.I32(600);
    const ShaderData old = DecodeAsset(AssetKind::Shader, w.Bytes(), "old").As<ShaderData>();
    ASSERT_EQ(old.passes.size(), 1u);
    EXPECT_TRUE(old.passes[0].program.empty());
}

TEST(SourceImporter, WavSamplesAreReadAsFloats) {
    ByteWriter w;
    auto chunk = [&](const char* id, uint32_t size) {
        w.Raw(std::string_view(id, 4));
        w.U32(size);
    };
    w.Raw("RIFF");
    // The RIFF size leaves out its own first 8 bytes: 36 for the rest of the 44-byte header plus 8
    // bytes of samples.
    w.U32(36 + 8);
    w.Raw("WAVE");
    chunk("fmt ", 16);
    // Format 1 is uncompressed PCM, followed by 2 channels. A frame is then 2 channels of 2 bytes,
    // which gives the 4 in the byte rate and in the block size below.
    w.U16(1);
    w.U16(2);
    w.U32(11025);
    w.U32(11025 * 4);
    w.U16(4);
    w.U16(16);
    chunk("data", 8);
    for (int16_t s : {int16_t{16384}, int16_t{-32768}, int16_t{0}, int16_t{32767}}) {
        // The cast keeps the bit pattern, so -32768 is written as 0x8000, as signed 16-bit samples
        // are stored.
        w.U16(static_cast<uint16_t>(s));
    }
    AudioData a = ImportSource("S/beep.wav", w.Bytes(), {}).As<AudioData>();
    EXPECT_EQ(a.channels, 2);
    EXPECT_EQ(a.frequency, 11025);
    // Samples stay interleaved, so 2 frames of 2 channels are 4 values. Each is divided by 32768:
    // 16384 gives 0.5 and -32768 gives exactly -1.
    ASSERT_EQ(a.samples.size(), 4u);
    EXPECT_FLOAT_EQ(a.samples[0], 0.5f);
    EXPECT_FLOAT_EQ(a.samples[1], -1.0f);
    EXPECT_EQ(a.samples[2], 0.0f);
    // Removing 6 of the 8 sample bytes leaves a data chunk that still declares 8 but holds 2. Such
    // a file is refused rather than read as a shorter sound.
    std::string cut = w.Bytes().substr(0, w.Bytes().size() - 6);
    EXPECT_THROW(ImportSource("S/cut.wav", cut, {}), SourceImportError);
}

TEST(SourceImporter, InvalidSourcesAreRefusedNamingFileAndReason) {
    testing::World world{engine::RegisterRenderTypes, engine::RegisterAudioTypes,
                         engine::RegisterAnimationTypes, engine::RegisterAssetsTypes};
    testing::RegisterGadget();
    struct Case {
        const char* path;
        const char* text;
        const char* error;
    };
    // Several cases sit right at a limit: layer 32 is one past the highest, and triangle index 1
    // is one past the only vertex. Others show that values are not converted, such as the string
    // "3" for an integer. Both uses of the id "x" are on different objects, so ids are unique
    // across the file and not per object.
    const std::vector<Case> cases = {
        {"a.prefab", "{not json", "a.prefab: not valid JSON"},
        {"a.prefab", "[1]", "must hold a JSON object"},
        {"a.prefab", R"({"components": [{"type": "Nope"}]})",
         "'Nope' is not a component type that can be created"},
        {"a.prefab", R"({"components": [{"type": "Gadget", "fields": {"colour": 1}}]})",
         "Gadget.colour: no such field"},
        {"a.prefab", R"({"components": [{"type": "Gadget", "fields": {"count": "3"}}]})",
         "Gadget.count must be an integer"},
        {"a.prefab", R"({"components": [{"type": "Gadget", "fields": {"axis": [1, 2]}}]})",
         "must be an array of 3 numbers"},
        {"a.prefab", R"({"components": [{"type": "Gadget", "fields": {"partner": {"ref": "ghost"}}}]})",
         "no object or component has the id 'ghost'"},
        {"a.prefab", R"({"id": "x", "children": [{"id": "x"}]})", "the id 'x' is used twice"},
        {"a.prefab", R"({"layer": 32})", "layer must be 0 to 31"},
        {"a.prefab",
         R"({"components": [{"type": "Gadget", "fields": {"material": {"asset": "/etc/passwd"}}}]})",
         "is not a relative path"},
        {"a.mat", R"({"properties": {}})", "a material needs \"shader\""},
        {"a.mat", R"({"shader": "S", "properties": {"_X": {"cube": 1}}})", "unknown property kind cube"},
        {"a.mesh", R"({"vertices": [[0,0,0]], "triangles": [0, 0, 1]})",
         "triangle index 1 outside the 1 vertices"},
        {"a.anim", R"({"curves": [{"property": "x", "keys": [[0]]}]})", "a key is [time, value]"},
        {"a.anim", R"({"wrapMode": "sometimes"})", "unknown wrap mode sometimes"},
        {"a.sprite", R"({"rect": [0, 0, 1, 1]})", "a sprite needs \"texture\""},
        {"a.shader", R"({"passes": []})", "a shader needs \"name\""},
        {"a.shader", R"({"name": "S", "passes": [{"blend": ["One", "Often"]}]})",
         "unknown blend factor often"},
        {"a.shader", R"({"name": "S", "passes": [{"blend": ["One"]}]})",
         "an array of two or four blend factors"},
        {"a.shader", R"({"name": "S", "passes": [{"zTest": "sometimes"}]})",
         "zTest: unknown value sometimes"},
        {"a.shader", R"({"name": "S", "passes": [{"zWrite": 1}]})", "zWrite must be true or false"},
        {"a.shader", R"({"name": "S", "passes": [{"multiCompile": ["A"]}]})", "an array of keyword arrays"},
        {"a.shader", R"({"name": "S", "properties": {"_T": "purple"}})", "a texture default is"},
        {"a.wav", "RIFF", "not a WAV file"},
    };
    for (const auto& c : cases) {
        try {
            ImportSource(c.path, c.text, {});
            // Reached only if nothing was thrown. ADD_FAILURE does not end the test, so the
            // remaining cases still run and one pass reports each source that was wrongly
            // accepted.
            ADD_FAILURE() << c.path << " " << c.text << ": accepted";
        } catch (const SourceImportError& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
            // rfind with position 0 can match only at the start, so the message must begin with
            // the path and not merely contain it.
            EXPECT_EQ(std::string(e.what()).rfind(c.path, 0), 0u) << e.what();
        }
    }
}

}  // namespace
}  // namespace engine
