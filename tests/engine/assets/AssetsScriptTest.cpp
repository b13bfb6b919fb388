// Bundles, resources, audio clips and animation data as scripts see them, through the full bridge: a
// script opens a bundle the test wrote, reads its assets at once and through requests while the test
// steps frames, releases it; reads the resource tree; cuts audio data; builds curves and clips.
#include <gtest/gtest.h>

#include <string>

#include "TestAssets.h"
#include "engine/animation/AnimationClip.h"
#include "engine/animation/AnimationTypes.h"
#include "engine/assets/AssetsTypes.h"
#include "engine/assets/BundleFile.h"
#include "engine/assets/Resources.h"
#include "engine/audio/AudioTypes.h"
#include "engine/core/Files.h"
#include "engine/render/RenderTypes.h"
#include "engine/script/BindingList.h"
#include "engine/script/LuaEnv.h"
#include "engine/testing/ScriptTest.h"

namespace engine {
namespace {

using script::LuaEnv;
using script::LuaError;
using testing::World;

// Drives the asset system from Lua and checks the results in C++. Each test prepares files, bytes
// or globals, runs a chunk with Run, and reads the returned values by position; ErrorOf gives the
// message of a chunk that is expected to fail. Bundles are written by the two helper functions, so
// the scripts meet data whose content is known. Requests need a world step before they finish, so
// tests with requests run a second chunk after stepping, and whatever that chunk needs must be
// stored in Lua globals.
class AssetsScriptTest : public engine::testing::ScriptTest {
protected:
    AssetsScriptTest()
        : ScriptTest({engine::script::bindings::engine_core, engine::script::bindings::engine_script,
                      engine::script::bindings::engine_render, engine::script::bindings::engine_audio,
                      engine::script::bindings::engine_animation, engine::script::bindings::engine_assets},
                     {engine::RegisterRenderTypes, engine::RegisterAudioTypes, engine::RegisterAnimationTypes,
                      engine::RegisterAssetsTypes}) {
        // An inherited member can't be set in the initializer list, so it is assigned here.
        chunkName = "assets";
    }
};

// Holds one text, one picture and one clip, in the order the script must see in the name list. The
// bundle's name "ui/texts" is the one that the manifest in SoundsBundle describes.
std::string TextsBundle() {
    BundleWriter w("ui/texts");
    w.Add("Assets/Data/notes.txt", testing::Text(std::string("line\0two", 8)));
    w.Add("Assets/Textures/red.png", testing::Picture(Color::Red()));
    AnimationData an;
    an.frameRate = 60;
    an.wrapMode = static_cast<uint8_t>(WrapMode::Loop);
    an.curves = {
        AnimationClipCurve{"Arm", "Transform", "localPosition.x", AnimationCurve::Linear(0, 0, 2, 4)}};
    w.Add("Assets/Anims/swing.anim", AssetData{AssetKind::AnimationClip, an});
    return w.Finish();
}

std::string SoundsBundle() {
    BundleWriter w("sounds");
    AudioData a;
    a.channels = 2;
    a.frequency = 8000;
    a.samples = {0.5f, -0.5f, 0.25f, -0.25f};
    w.Add("Assets/Sounds/beep.wav", AssetData{AssetKind::AudioClip, a});
    // "ui/texts" needs "sounds" directly, and "fonts" is in its full set only, so the two
    // dependency queries can't be confused without a wrong result. "sounds" needs nothing, which
    // covers the empty list.
    ManifestData md;
    md.bundles = {ManifestEntry{"ui/texts", {"sounds"}, {"sounds", "fonts"}},
                  ManifestEntry{"sounds", {}, {}}};
    w.Add("AssetBundleManifest", AssetData{AssetKind::Manifest, md});
    return w.Finish();
}

TEST_F(AssetsScriptTest, ScriptOpensABundleReadsItsAssetsAtOnceAndThroughRequestsAndReleasesIt) {
    // The file carries a 3-byte prefix in front of the bundle, as repackaged files do.
    const std::string path = world.StreamingAssets() + "/texts.bundle";
    // The three letters of the prefix are the offset 3 that the script passes to LoadFromFile.
    files::WriteAtomic(path, "KEY" + TextsBundle());
    env.Globals().Set("bundlePath", path);
    // The whole bundle goes to Lua as one string. Lua strings carry their length, so zero bytes
    // inside it are kept.
    env.Globals().Set("soundBytes", SoundsBundle());

    // The names without "local" are globals on purpose: the second chunk reads bundle, notes,
    // picture, all and sounds after the step. The two failing opens at the end must return nil
    // rather than raise an error, or the chunk would deliver no results at all.
    auto results = Run(R"(
        bundle = AssetBundle.LoadFromFile(bundlePath, 3)
        notes = bundle:LoadAsset("notes", "TextAsset")
        picture = bundle:LoadAssetAsync("Assets/Textures/RED.png")
        all = bundle:LoadAllAssetsAsync("AnimationClip")
        sounds = AssetBundle.LoadFromMemoryAsync(soundBytes)
        return notes.text, #notes.bytes, notes.name, bundle:LoadAsset("notes", "Texture2D") == nil,
               bundle:LoadAsset("notes", "NoSuchType") == nil, table.concat(bundle:GetAllAssetNames(), ","),
               bundle:Contains("swing"), picture.isDone, sounds.isDone,
               AssetBundle.LoadFromFile(bundlePath .. ".missing") == nil, AssetBundle.LoadFromFile(bundlePath) == nil
    )");
    // Stops the test before the lookups by index, which would otherwise read past the end if the
    // chunk returned fewer values.
    ASSERT_EQ(results.size(), 11u);
    EXPECT_EQ(results[0].As<std::string>(), std::string("line\0two", 8));
    // In Lua, # counts the bytes of a string, so the zero byte in the middle must be included.
    EXPECT_EQ(results[1].As<int>(), 8);
    EXPECT_EQ(results[2].As<std::string>(), "notes");
    EXPECT_TRUE(results[3].As<bool>()) << "the text is not a picture";
    EXPECT_TRUE(results[4].As<bool>()) << "nothing is of a type that does not exist";
    EXPECT_EQ(results[5].As<std::string>(),
              "Assets/Data/notes.txt,Assets/Textures/red.png,Assets/Anims/swing.anim");
    EXPECT_TRUE(results[6].As<bool>());
    EXPECT_FALSE(results[7].As<bool>()) << "requests finish in a later frame";
    EXPECT_FALSE(results[8].As<bool>());
    EXPECT_TRUE(results[9].As<bool>());
    EXPECT_TRUE(results[10].As<bool>()) << "without the offset the prefix is not a bundle";
    EXPECT_TRUE(world.Log().Contains(LogType::Error, "texts.bundle.missing"));

    // A single step has to finish the three requests of the first chunk: one asset, all clips, and
    // the second bundle.
    world.Step();
    // The values are collected in seen before Unload(true), because reading texture.width or
    // clips[1].length afterwards would be an error on a destroyed object. rawequal ignores any
    // __eq metamethod, so it is true only if the direct load and the request give the very same
    // Lua value.
    results = Run(R"(
        local clips = all.allAssets
        local soundBundle = sounds.assetBundle
        local beep = soundBundle:LoadAsset("beep")
        local manifest = soundBundle:LoadAsset("AssetBundleManifest", "AssetBundleManifest")
        local texture = picture.asset
        local seen = {picture.isDone, texture.width, rawequal(bundle:LoadAsset("red"), texture), #clips,
                      clips[1].wrapMode == WrapMode.Loop, clips[1].length}
        bundle:Unload(true)
        return seen[1], seen[2], seen[3], seen[4], seen[5], seen[6],
               beep.channels, beep.frequency, table.concat(manifest:GetAllDependencies("ui/texts"), ","),
               #manifest:GetDirectDependencies("sounds"), Object.IsNull(notes), Object.IsNull(beep),
               #AssetBundle.GetAllLoadedAssetBundles()
    )");
    ASSERT_EQ(results.size(), 13u);
    EXPECT_TRUE(results[0].As<bool>());
    EXPECT_EQ(results[1].As<int>(), 2);
    EXPECT_TRUE(results[2].As<bool>()) << "the request's asset is the bundle's one object";
    EXPECT_EQ(results[3].As<int>(), 1);
    EXPECT_TRUE(results[4].As<bool>());
    EXPECT_FLOAT_EQ(results[5].As<float>(), 2.0f);
    EXPECT_EQ(results[6].As<int>(), 2);
    EXPECT_EQ(results[7].As<int>(), 8000);
    EXPECT_EQ(results[8].As<std::string>(), "sounds,fonts");
    EXPECT_EQ(results[9].As<int>(), 0);
    EXPECT_TRUE(results[10].As<bool>()) << "Unload(true) destroys what was loaded from the bundle";
    // The sound came from the other bundle, which is still open, so releasing the first one must
    // not touch it.
    EXPECT_FALSE(results[11].As<bool>());
    // Only the sounds bundle remains in the list.
    EXPECT_EQ(results[12].As<int>(), 1);
    // A script that still holds a destroyed object gets a Lua error naming the type and the field,
    // instead of reaching into dead memory.
    EXPECT_NE(ErrorOf("return notes.text").find("attempt to use a destroyed object (TextAsset.text)"),
              std::string::npos);
}

TEST_F(AssetsScriptTest, ResourcesAreFoundByPathInAnyCaseAlsoThroughARequest) {
    const std::string root = world.Root() + "/Resources";
    files::EnsureDirectory(root + "/Texts");
    files::EnsureDirectory(root + "/Icons");
    // Hello is written before Bye, yet the script expects Bye first from LoadAll, so the result
    // can't follow the order of creation.
    files::WriteAtomic(root + "/Texts/Hello.txt", "hello");
    files::WriteAtomic(root + "/Texts/Bye.txt", "bye");
    files::WriteAtomic(root + "/Icons/dot.png", testing::SmallPng(Color::Blue()));
    // Called once the files exist, so the test does not depend on whether the tree is read now or
    // at the first load.
    Resources::SetRoot(root);
    // Paths are given relative to the root, without extension and in mixed case. Asking for
    // "Icons/dot" as a text gives nil because the type does not match, although the path exists.
    // The request is a global so that the chunk after the step can read it.
    auto results = Run(R"(
        request = Resources.LoadAsync("texts/BYE", "TextAsset")
        local texts = Resources.LoadAll("Texts", "TextAsset")
        return Resources.Load("texts/HELLO").text, #texts, texts[1].text, Resources.Load("Icons/dot", "TextAsset") == nil,
               Resources.Load("Icons/dot", "Texture2D").height, Resources.Load("Texts/Nothing") == nil, request.isDone
    )");
    ASSERT_EQ(results.size(), 7u);
    EXPECT_EQ(results[0].As<std::string>(), "hello");
    EXPECT_EQ(results[1].As<int>(), 2);
    EXPECT_EQ(results[2].As<std::string>(), "bye") << "path order";
    EXPECT_TRUE(results[3].As<bool>());
    EXPECT_EQ(results[4].As<int>(), 2);
    EXPECT_TRUE(results[5].As<bool>());
    EXPECT_FALSE(results[6].As<bool>());
    world.Step();
    // Lua's "and" gives the text only if the request is done; otherwise the chunk returns false
    // and the comparison fails.
    EXPECT_EQ(Run("return request.isDone and request.asset.text")[0].As<std::string>(), "bye");
}

TEST_F(AssetsScriptTest, ScriptsCutAudioAndBuildCurvesAndClips) {
    // The clip holds 3 frames of 2 channels, 6 values. Writing from frame 1 starts at value index
    // 2: 1 to 4 fill the end, 5 and 6 wrap to the front, and 7 and 8 are dropped, giving
    // 5,6,1,2,3,4. Removing the localScale.y curve, whose last key is at 3, brings the clip's
    // length back to 2.
    auto results = Run(R"(
        local clip = AudioClip.Create("tone", 3, 2, 8000)
        local wrote = clip:SetData({1, 2, 3, 4, 5, 6, 7, 8}, 1)    -- from frame 1, wrapping; 2 values too many
        local whole = clip:GetData(0)
        local wrapped = clip:GetData(2, 4)
        local refused = clip:GetData(-1)

        local curve = AnimationCurve({Keyframe(2, 4), Keyframe(0, 0, 0, 4)})
        local keys = curve.keys
        keys[1].value = 99                                         -- a copy: the curve keeps its key
        local twice = curve:AddKey(2, 1)
        local added = curve:AddKey(Keyframe(1, 3))
        local anim = AnimationClip("swing")
        anim.wrapMode = WrapMode.PingPong
        anim:SetCurve("Arm", "Transform", "localPosition.x", curve)
        anim:SetCurve("", "Transform", "localScale.y", AnimationCurve.Linear(0, 1, 3, 2))
        local found = anim:FindCurve("Arm", "Transform", "localPosition.x")
        anim:SetCurve("", "Transform", "localScale.y", nil)
        return wrote, table.concat(whole, ","), table.concat(wrapped, ","), refused, clip.length,
               curve:Evaluate(0.5), curve.keys[1].value, twice, added, curve.length, found == curve,
               anim:FindCurve("", "Transform", "localScale.y") == nil, anim.length, AnimationCurve():Evaluate(5)
    )");
    ASSERT_EQ(results.size(), 14u);
    EXPECT_TRUE(results[0].As<bool>());
    EXPECT_EQ(results[1].As<std::string>(), "5.0,6.0,1.0,2.0,3.0,4.0");
    // Frame 2 is the last one and holds 3 and 4; the other two values come from frame 0 after
    // wrapping.
    EXPECT_EQ(results[2].As<std::string>(), "3.0,4.0,5.0,6.0");
    EXPECT_EQ(results[3].Type(), LUA_TNIL);
    // The length counts frames, not single values: 3 frames at 8000 per second, whatever the
    // number of channels.
    EXPECT_FLOAT_EQ(results[4].As<float>(), 3.0f / 8000.0f);
    AnimationCurve same({Keyframe(0, 0, 0, 4), Keyframe(1, 3), Keyframe(2, 4)});
    // Between (0, 0) leaving with tangent 4 and (1, 3) arriving flat, the middle is 4 * 0.125 + 3
    // * 0.5 = 2. A C++ curve with the same keys serves as the reference.
    EXPECT_FLOAT_EQ(results[5].As<float>(), same.Evaluate(0.5f));
    EXPECT_FLOAT_EQ(results[6].As<float>(), 0.0f);
    EXPECT_EQ(results[7].As<int>(), -1);
    // AddKey returns a position counted from 0 even in Lua, while the keys table is read from 1.
    // The key at time 1 is therefore keys[2] in the script.
    EXPECT_EQ(results[8].As<int>(), 1);
    // For a curve, length is the number of keys; for the two kinds of clip checked here it is a
    // duration.
    EXPECT_EQ(results[9].As<int>(), 3);
    EXPECT_TRUE(results[10].As<bool>());
    EXPECT_TRUE(results[11].As<bool>()) << "a nil curve removes the property's curve";
    EXPECT_FLOAT_EQ(results[12].As<float>(), 2.0f);
    EXPECT_FLOAT_EQ(results[13].As<float>(), 0.0f);

    EXPECT_NE(ErrorOf("AudioClip.Create('bad', 10, 0, 8000)").find("channels and frequency must be positive"),
              std::string::npos);
    // 192000 * 3600 * 8 is 5,529,600,000 values, more than 32 bits can hold, so the limit has to
    // be compared with a product computed in a wider type.
    EXPECT_NE(ErrorOf("AudioClip.Create('hour', 192000 * 3600, 8, 192000)")
                  .find("more than the 33554432 sample values one clip may hold"),
              std::string::npos);
    // The low 32 bits of 1 << 40 are all zero. A count cut down to 32 bits before the check would
    // look like 0 and pass.
    EXPECT_NE(ErrorOf("AudioClip.Create('x', 1, 1, 8000):GetData(0, 1 << 40)")
                  .find("more values than the 33554432 one clip may hold"),
              std::string::npos);
    // A negative count raises an error, unlike the negative start above, which gives nil.
    EXPECT_NE(ErrorOf("AudioClip.Create('x', 1, 1, 8000):GetData(0, -2)").find("negative number of values"),
              std::string::npos);
}

}  // namespace
}  // namespace engine
