// Bundles: every asset type through a bundle file and through memory, the byte-offset open, the
// asynchronous operations, names, and releasing with and without the loaded objects.
#include <gtest/gtest.h>

#include "TestAssets.h"
#include "engine/animation/AnimationClip.h"
#include "engine/animation/AnimationTypes.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/AssetsTypes.h"
#include "engine/assets/TextAsset.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioTypes.h"
#include "engine/core/Files.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/Sprite.h"
#include "engine/testing/World.h"

namespace engine {
namespace {

using testing::World;

// One bundle holding one asset of every kind, with the checks that its loaded object is right.
std::string EveryKindBundle() {
    // The order of the Add calls matters: the routine test expects nine assets, with the text
    // first and the material at index 4. A new kind belongs at the end, together with a check in
    // ExpectEveryKind and a new count there.
    BundleWriter w("kinds");
    // The length 8 is given explicitly because a plain C string would stop at the zero byte and
    // leave just "line". It shows that text travels as counted bytes.
    w.Add("Assets/Data/notes.txt", testing::Text(std::string("line\0two", 8)));
    w.Add("Assets/Textures/red.png", testing::Picture(Color::Red()));
    SpriteData s;
    // The sprite and the material name the picture by its asset path, so loading either must
    // resolve to the one Texture2D that the bundle gives for "red".
    s.texture = {"", "Assets/Textures/red.png"};
    // Half of the 2x2 picture, so a lost rectangle would show: without one, a sprite covers the
    // whole texture.
    s.rect = Rect(0, 0, 1, 2);
    s.pivot = {0, 1};
    s.pixelsPerUnit = 50;
    s.border = {1, 0, 0, 0};
    w.Add("Assets/Sprites/corner.sprite", AssetData{AssetKind::Sprite, s});
    ShaderData sh;
    sh.name = "Test/Fade";
    sh.passes = {ShaderPass{"FORWARD", {{"LightMode", "ForwardBase"}}}};
    sh.tags = {{"Queue", "Transparent"}};
    sh.keywords = {"_FADE"};
    sh.renderQueue = 3000;
    w.Add("Assets/Shaders/Fade.shader", AssetData{AssetKind::Shader, sh});
    AssetData mat = testing::MaterialRecord("Test/Fade", {"", "Assets/Textures/red.png"});
    // Replaces the shader reference in the record with the entry added above, so the material has
    // to find its shader inside this bundle. std::get throws if the payload does not hold
    // MaterialData.
    std::get<MaterialData>(mat.payload).shader = {"", "Assets/Shaders/Fade.shader"};
    w.Add("Assets/Materials/Glow.mat", mat);
    MeshData m;
    // The corners are uneven on purpose: the bounds must reach (1, 2, 0), so swapped axes would be
    // noticed.
    m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}};
    m.uv[0] = {{0, 0}, {1, 0}, {0, 1}};
    m.subMeshes = {{0, 1, 2}};
    w.Add("Assets/Meshes/tri.mesh", AssetData{AssetKind::Mesh, m});
    AudioData a;
    a.channels = 2;
    a.frequency = 8000;
    // Four interleaved values over two channels make two sample frames, which is why Samples() is
    // expected to be 2 and not 4.
    a.samples = {0.5f, -0.5f, 0.25f, -0.25f};
    w.Add("Assets/Sounds/beep.wav", AssetData{AssetKind::AudioClip, a});
    AnimationData an;
    an.frameRate = 60;
    an.wrapMode = static_cast<uint8_t>(WrapMode::Loop);
    // The last key at time 2 gives the clip its length, and the slope of 2 gives the value 2 at
    // time 1.
    AnimationClipCurve c{"Arm", "Transform", "localPosition.x", AnimationCurve::Linear(0, 0, 2, 4)};
    an.curves = {c};
    w.Add("Assets/Anims/swing.anim", AssetData{AssetKind::AnimationClip, an});
    ManifestData md;
    // Each entry holds a name, its direct dependencies and then the full set. "a" needs "b"
    // directly and "c" through "b"; "c" has no entry of its own, so it appears as a dependency but
    // not in the list of bundles.
    md.bundles = {ManifestEntry{"a", {"b"}, {"b", "c"}}, ManifestEntry{"b", {"c"}, {"c"}}};
    w.Add("AssetBundleManifest", AssetData{AssetKind::Manifest, md});
    return w.Finish();
}

// Shared by the file, memory and offset tests, so that each way of opening meets the same
// expectations. An ASSERT here returns from this helper alone; the calling test continues after
// it. Assets are asked for by full path or by short name, which is the file name without folder
// and extension.
void ExpectEveryKind(AssetBundle& b) {
    auto text = b.LoadAsset<TextAsset>("Assets/Data/notes.txt");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->Bytes(), std::string("line\0two", 8));
    EXPECT_EQ(text->Name(), "notes");

    auto tex = b.LoadAsset<Texture2D>("red");
    ASSERT_TRUE(tex);
    EXPECT_EQ(tex->Width(), 2);
    EXPECT_EQ(tex->GetPixel(1, 1), Color::Red());
    EXPECT_EQ(tex->GetFilterMode(), FilterMode::Point);
    EXPECT_EQ(tex->WrapMode(), TextureWrapMode::Clamp);

    auto sprite = b.LoadAsset<Sprite>("corner");
    ASSERT_TRUE(sprite);
    // Comparing shared pointers tests identity, not equal content: a second texture with the same
    // pixels would fail.
    EXPECT_EQ(sprite->Texture(), tex) << "a reference inside the bundle gives the bundle's own object";
    EXPECT_EQ(sprite->TextureRect(), Rect(0, 0, 1, 2));
    EXPECT_EQ(sprite->Pivot(), Vector2(0, 1));
    EXPECT_EQ(sprite->PixelsPerUnit(), 50.0f);
    EXPECT_EQ(sprite->Border(), Vector4(1, 0, 0, 0));

    auto mat = b.LoadAsset<Material>("Glow");
    ASSERT_TRUE(mat);
    ASSERT_TRUE(mat->GetShader());
    EXPECT_EQ(mat->GetShader()->Name(), "Test/Fade");
    EXPECT_EQ(mat->GetShader()->GetTag("Queue"), "Transparent");
    EXPECT_EQ(mat->GetShader()->FindPass("FORWARD"), 0);
    EXPECT_EQ(Shader::Find("Test/Fade"), mat->GetShader()) << "a loaded shader asset is found by name";
    EXPECT_EQ(mat->RenderQueue(), 3000);
    EXPECT_TRUE(mat->IsKeywordEnabled("_FADE"));
    EXPECT_EQ(mat->GetColor("_Color"), Color(1, 0.5f, 0, 1));
    EXPECT_EQ(mat->MainTexture(), tex);

    auto mesh = b.LoadAsset<Mesh>("tri");
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->VertexCount(), 3);
    EXPECT_EQ(mesh->Triangles(0), (std::vector<int>{0, 1, 2}));
    // The third vertex's coordinate, checked because it differs from the first two and so shows
    // that the order was kept.
    EXPECT_EQ(mesh->UV(0)[2], Vector2(0, 1));
    EXPECT_EQ(mesh->GetBounds().Max(), Vector3(1, 2, 0));

    auto clip = b.LoadAsset<AudioClip>("beep");
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->Channels(), 2);
    EXPECT_EQ(clip->Frequency(), 8000);
    EXPECT_EQ(clip->Samples(), 2);
    EXPECT_EQ(clip->Data(), (std::vector<float>{0.5f, -0.5f, 0.25f, -0.25f}));

    auto anim = b.LoadAsset<AnimationClip>("swing");
    ASSERT_TRUE(anim);
    EXPECT_EQ(anim->frameRate, 60.0f);
    EXPECT_EQ(anim->wrapMode, WrapMode::Loop);
    EXPECT_FLOAT_EQ(anim->Length(), 2.0f);
    const auto* curve = anim->FindCurve("Arm", "Transform", "localPosition.x");
    ASSERT_NE(curve, nullptr);
    // Evaluating between the two keys shows that the tangents survived too, not just the key times
    // and values.
    EXPECT_FLOAT_EQ(curve->curve.Evaluate(1.0f), 2.0f);

    auto manifest = b.LoadAsset<AssetBundleManifest>("AssetBundleManifest");
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->GetAllAssetBundles(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(manifest->GetAllDependencies("a"), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(manifest->GetDirectDependencies("a"), (std::vector<std::string>{"b"}));
}

TEST(AssetBundle, EveryAssetKindRoundTripsThroughAFileAndThroughMemory) {
    World world{engine::RegisterRenderTypes, engine::RegisterAudioTypes, engine::RegisterAnimationTypes,
                engine::RegisterAssetsTypes};
    std::string bytes = EveryKindBundle();
    std::string path = world.Root() + "/kinds.bundle";
    files::WriteAtomic(path, bytes);
    {
        auto b = AssetBundle::LoadFromFile(path);
        ASSERT_TRUE(b);
        ExpectEveryKind(*b);
        // Needed before the second open: a bundle named "kinds" may be loaded once at a time, so
        // the memory load below would be refused while this one is open.
        b->Unload(true);
    }
    auto b = AssetBundle::LoadFromMemory(bytes);
    ASSERT_TRUE(b);
    ExpectEveryKind(*b);
    // Covers both passes, so a problem that was logged but still produced an object also fails the
    // test.
    EXPECT_EQ(world.Log().Count(LogType::Error), 0u);
}

TEST(AssetBundle, OpensAtAByteOffsetSynchronouslyAndAsynchronously) {
    World world{engine::RegisterRenderTypes, engine::RegisterAudioTypes, engine::RegisterAnimationTypes,
                engine::RegisterAssetsTypes};
    std::string path = world.Root() + "/prefixed";
    // The five letters put in front match the offset 5 passed to the later opens.
    files::WriteAtomic(path, "abcde" + EveryKindBundle());
    auto direct = AssetBundle::LoadFromFile(path);
    EXPECT_FALSE(direct) << "without the offset the prefix is read as the header";
    EXPECT_TRUE(world.Log().Contains(LogType::Error, "not a bundle"));

    auto b = AssetBundle::LoadFromFile(path, 5);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->LoadAsset<TextAsset>("notes")->Bytes(), std::string("line\0two", 8));
    // Frees the name for the asynchronous open that follows. Objects already loaded are kept,
    // which does no harm here.
    b->Unload(false);

    auto request = AssetBundle::LoadFromFileAsync(path, 5);
    EXPECT_FALSE(request->IsDone()) << "the open happens in the next frame";
    // One step is enough for the request to finish; before it, the request must not claim to be
    // done even though the file is already there.
    world.Step();
    ASSERT_TRUE(request->IsDone());
    ASSERT_TRUE(request->assetBundle);
    ExpectEveryKind(*request->assetBundle);
}

// Runs the asynchronous calls from inside a routine. Results and frame numbers are stored in
// members because the routine ends before the test looks at them. The steps are text with the
// frame number attached, so one comparison checks order and timing together.
class Loader : public Behaviour {
public:
    std::vector<std::string> steps;
    std::shared_ptr<Object> one;
    std::vector<std::shared_ptr<Object>> all;

    // The bytes are taken by value because a coroutine keeps its parameters in its own frame. The
    // caller passes a temporary, and a reference to it would dangle after the first suspension.
    Routine LoadAll(std::string bytes) {
        auto open = AssetBundle::LoadFromMemoryAsync(std::move(bytes));
        co_await open;
        steps.push_back("opened " + std::to_string(Time::FrameCount()));
        // The asynchronous call takes the wanted type as a runtime object rather than a template
        // argument, hence the lookup in the registry.
        auto single = open->assetBundle->LoadAssetAsync("Glow", TypeRegistry::Find(typeid(Material)));
        co_await single;
        one = single->asset;
        steps.push_back("one " + std::to_string(Time::FrameCount()));
        // Asked for after "Glow" has already been loaded, so the result mixes an object that
        // exists with others still to be built.
        auto every = open->assetBundle->LoadAllAssetsAsync();
        co_await every;
        all = every->allAssets;
        steps.push_back("all " + std::to_string(Time::FrameCount()));
    }
};

TEST(AssetBundle, RoutinesAwaitTheOpenAndTheLoads) {
    World world{engine::RegisterRenderTypes, engine::RegisterAudioTypes, engine::RegisterAnimationTypes,
                engine::RegisterAssetsTypes};
    auto loader = SceneObject::Create("loader")->AddComponent<Loader>();
    // Makes the current frame 1 before the routine starts. Without this step, the frame numbers
    // expected below would be shifted.
    world.Step();  // frame 1
    loader->StartCoroutine(loader->LoadAll(EveryKindBundle()));
    // The routine needs three of these frames; the spare ones would reveal a step recorded twice.
    world.StepFrames(5);
    // Each request completes at the start of the frame after it was made, and the routine resumes then.
    EXPECT_EQ(loader->steps, (std::vector<std::string>{"opened 2", "one 3", "all 4"}));
    ASSERT_TRUE(std::dynamic_pointer_cast<Material>(loader->one));
    ASSERT_EQ(loader->all.size(), 9u);
    EXPECT_TRUE(std::dynamic_pointer_cast<TextAsset>(loader->all.front())) << "the bundle's order";
    // Index 4 is "Assets/Materials/Glow.mat", the fifth entry added by EveryKindBundle. The
    // routine loaded it by itself first, so the bundle must hand out that object again instead of
    // building another.
    EXPECT_EQ(loader->all[4], loader->one) << "a second load gives the same object";
}

TEST(AssetBundle, NamesAreListedInOrderAndFoundByFullOrShortNameAndType) {
    World world{engine::RegisterRenderTypes, engine::RegisterAudioTypes, engine::RegisterAnimationTypes,
                engine::RegisterAssetsTypes};
    BundleWriter w("names");
    // Picture and sprite share the short name "Icon", and the picture is added first. That order
    // decides which one an untyped load returns.
    w.Add("Assets/UI/Icon.png", testing::Picture(Color::Blue()));
    SpriteData s;
    s.texture = {"", "Assets/UI/Icon.png"};
    w.Add("Assets/UI/Icon.sprite", AssetData{AssetKind::Sprite, s});
    // The false leaves the entry out of the listing. It is still stored in the bundle, but neither
    // the name list nor a load by name may show it.
    w.Add("Assets/UI/Hidden.txt", testing::Text("only referenced"), false);
    auto b = AssetBundle::LoadFromMemory(w.Finish());
    ASSERT_TRUE(b);
    EXPECT_EQ(b->GetAllAssetNames(),
              (std::vector<std::string>{"Assets/UI/Icon.png", "Assets/UI/Icon.sprite"}));
    EXPECT_TRUE(std::dynamic_pointer_cast<Texture2D>(b->LoadAsset("icon"))) << "the first of a short name";
    EXPECT_TRUE(b->LoadAsset<Sprite>("Icon")) << "a type picks among equal short names";
    EXPECT_TRUE(std::dynamic_pointer_cast<Sprite>(b->LoadAsset("assets/ui/icon.SPRITE")))
        << "full names, any case";
    auto sprite = b->LoadAsset<Sprite>("Icon");
    EXPECT_EQ(sprite->TextureRect(), Rect(0, 0, 2, 2)) << "no rectangle means the whole texture";
    EXPECT_FALSE(b->LoadAsset("Hidden")) << "an unlisted entry is not an asset of the bundle";
    // Both entries called "Icon" are of other types, so a typed load gives nothing instead of
    // falling back to the first match.
    EXPECT_FALSE(b->LoadAsset<Mesh>("Icon"));
    EXPECT_EQ(b->LoadAllAssets<Sprite>().size(), 1u);
    EXPECT_TRUE(b->Contains("ICON"));
    EXPECT_FALSE(b->Contains("nothing"));
}

TEST(AssetBundle, ASecondBundleOfTheSameNameIsRefusedWhileTheFirstIsOpen) {
    World world{engine::RegisterRenderTypes, engine::RegisterAudioTypes, engine::RegisterAnimationTypes,
                engine::RegisterAssetsTypes};
    std::string bytes = EveryKindBundle();
    auto first = AssetBundle::LoadFromMemory(bytes);
    ASSERT_TRUE(first);
    // The same bytes are loaded twice, so the clash can come only from the name stored inside the
    // bundle; there is no file path involved.
    EXPECT_FALSE(AssetBundle::LoadFromMemory(bytes));
    EXPECT_TRUE(world.Log().Contains(LogType::Error, "another bundle named 'kinds' is already loaded"));
    EXPECT_EQ(AssetBundle::FindLoaded("kinds"), first);
    first->Unload(false);
    // The shared pointer itself is still set. IsNull looks at the state of the object behind it,
    // so code that keeps a bundle must test with IsNull and not with the pointer alone.
    EXPECT_TRUE(IsNull(first)) << "a released bundle counts as null";
    EXPECT_FALSE(AssetBundle::FindLoaded("kinds"));
    EXPECT_TRUE(AssetBundle::LoadFromMemory(bytes)) << "once released, the name is free";
}

TEST(AssetBundle, ReleaseWithObjectsDestroysThemReleaseWithoutKeepsThem) {
    for (bool withObjects : {true, false}) {
        // A new World for each pass, so the second starts with its own registrations and opens
        // "kinds" again.
        World world{engine::RegisterRenderTypes, engine::RegisterAudioTypes, engine::RegisterAnimationTypes,
                    engine::RegisterAssetsTypes};
        auto b = AssetBundle::LoadFromMemory(EveryKindBundle());
        ASSERT_TRUE(b);
        // These pointers keep the C++ objects in memory after the release. Destruction is
        // therefore visible through IsNull, not through the pointers becoming empty.
        auto tex = b->LoadAsset<Texture2D>("red");
        auto mat = b->LoadAsset<Material>("Glow");
        ASSERT_TRUE(tex && mat);
        b->Unload(withObjects);
        // One expectation serves both passes: the object counts as null exactly when the release
        // was told to take the objects along.
        EXPECT_EQ(IsNull(tex), withObjects);
        EXPECT_EQ(IsNull(mat), withObjects);
        // The shader was never loaded by name here; it came in as a reference of "Glow". It still
        // has to share the fate of the other objects.
        EXPECT_EQ(Shader::Find("Test/Fade") == nullptr, withObjects)
            << "the shader registry follows the objects";
        // Holds in both passes. When objects are kept, the texture lives on in tex, but the
        // released bundle no longer gives access to it.
        EXPECT_FALSE(b->LoadAsset("red")) << "nothing more comes out of a released bundle";
        EXPECT_TRUE(b->GetAllAssetNames().empty());
    }
}

TEST(AssetBundle, AMissingFileIsAClearErrorSynchronouslyAndAsynchronously) {
    World world{engine::RegisterRenderTypes, engine::RegisterAudioTypes, engine::RegisterAnimationTypes,
                engine::RegisterAssetsTypes};
    std::string missing = world.Root() + "/nothing";
    EXPECT_FALSE(AssetBundle::LoadFromFile(missing));
    EXPECT_TRUE(world.Log().Contains(LogType::Error, "cannot open " + missing));
    auto request = AssetBundle::LoadFromFileAsync(missing);
    world.Step();
    // A failed open still completes its request. A routine waiting on it therefore resumes, and
    // must check assetBundle for null before using it.
    EXPECT_TRUE(request->IsDone());
    EXPECT_FALSE(request->assetBundle);
}

}  // namespace
}  // namespace engine
