// Truncated, corrupted and hostile bundles: each gives a clear error and nothing crashes or reserves
// memory a length field asked for.
#include <gtest/gtest.h>

#include <functional>

#include "TestAssets.h"
#include "engine/animation/AnimationTypes.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetsTypes.h"
#include "engine/assets/ByteIO.h"
#include "engine/assets/TextAsset.h"
#include "engine/audio/AudioTypes.h"
#include "engine/render/RenderTypes.h"
#include "engine/testing/World.h"

namespace engine {
namespace {

using testing::World;

// Feeds damaged bundles to the loader and expects a specific error for each. The tests cover three
// levels: the container's header and table, the bytes of one entry, and entry content that is well
// sealed but makes no sense. Container cases start from this small valid bundle and patch single
// fields by their byte position, so its name and the order and paths of its entries are part of
// those calculations. A broken container must not open, while a broken entry must fail only when
// it is loaded.
std::string GoodBundle() {
    BundleWriter w("good");
    w.Add("Assets/a.txt", testing::Text("alpha"));
    w.Add("Assets/b.png", testing::Picture(Color::White()));
    return w.Finish();
}

// Overwrites four bytes in place, lowest byte first, the order the bundle format uses. For
// example, 1000000 (0x000F4240) becomes 40 42 0F 00. It never extends the string, so at + 3 must
// lie inside it.
void PutU32(std::string& s, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        s[at + i] = static_cast<char>(v >> (8 * i));
    }
}

// Rewrites the table's checksum after a change, so that the change itself is what the reader meets.
void Reseal(std::string& s) {
    ByteReader r(s, "test");
    // Skips the magic and the version, four bytes each, to reach the header size at offset 8.
    r.Raw(8);
    uint32_t headerSize = r.U32();
    // The checksum is the last four bytes of the header and covers everything before it. The
    // position comes from the header size field itself, so this must not be called after that
    // field was changed.
    PutU32(s, headerSize - 4, Crc32(std::string_view(s).substr(0, headerSize - 4)));
}

TEST(HostileBundle, BrokenContainersAreRefusedWithAClearError) {
    const std::string good = GoodBundle();
    // Magic, version and header size take four bytes each, so the name's length starts at 12. The
    // entry count follows the name: 12 + 4 + 4 = 20.
    const std::size_t nameAt = 12;               // u32 length of the bundle's name
    const std::size_t countAt = nameAt + 4 + 4;  // after "good"
    struct Case {
        const char* name;
        std::function<std::string()> make;
        const char* error;
    };
    // Cases that call Reseal get past the checksum and test the checks behind it. The version and
    // header size cases are not resealed and still expect their own messages, so those checks must
    // come before the checksum is compared.
    const std::vector<Case> cases = {
        {"empty", [] { return std::string(); }, "not a bundle"},
        {"wrong magic", [&] { return "XBDL" + good.substr(4); }, "wrong magic"},
        {"later version",
         [&] {
             std::string s = good;
             s[4] = 9;
             return s;
         },
         "bundle format version 9"},
        {"cut inside the table", [&] { return good.substr(0, 30); }, "header size"},
        {"cut inside the data", [&] { return good.substr(0, good.size() - 3); }, "truncated"},
        {"table bit flipped",
         [&] {
             std::string s = good;
             // Byte 26 belongs to the first entry's name length. Without a reseal, the checksum
             // must report the change before the table is parsed; otherwise the enormous length
             // would produce a different error.
             s[countAt + 6] ^= 0x40;
             return s;
         },
         "checksum mismatch"},
        {"header size beyond the file",
         [&] {
             std::string s = good;
             // About a billion bytes of header in a file that is far smaller: the size must be
             // compared with the real length before anything is read by it.
             PutU32(s, 8, 1u << 30);
             return s;
         },
         "header size"},
        {"entry count beyond the table",
         [&] {
             std::string s = good;
             // The count must be checked against the bytes left in the table before space for
             // entries is reserved, or this value would ask for four billion of them.
             PutU32(s, countAt, 0xFFFFFFFFu);
             Reseal(s);
             return s;
         },
         "is larger than the data"},
        {"name length beyond the table",
         [&] {
             std::string s = good;
             PutU32(s, nameAt, 0x7FFFFFFFu);
             Reseal(s);
             return s;
         },
         "truncated"},
        {"entry outside the data",
         [&] {
             std::string s = good;
             // the first entry: name length 4 + "Assets/a.txt" (12) + kind + flags, then its offset
             std::size_t offsetAt = countAt + 4 + 4 + 12 + 2;
             // The table itself stays well formed; only the range it gives for the first entry
             // points past the end of the bundle.
             PutU32(s, offsetAt, 1000000);
             Reseal(s);
             return s;
         },
         "lies outside the data"},
        {"unknown entry kind",
         [&] {
             std::string s = good;
             // The kind byte comes directly after the entry's name, at 20 + 4 + 4 + 12 = 40, one
             // byte before the flags.
             s[countAt + 4 + 4 + 12] = 99;
             Reseal(s);
             return s;
         },
         "unknown kind 99"},
    };
    for (const auto& c : cases) {
        // Each case gets its own World, and with it its own log, so a message from an earlier case
        // can't satisfy this one.
        World world{engine::RegisterRenderTypes, engine::RegisterAudioTypes, engine::RegisterAnimationTypes,
                    engine::RegisterAssetsTypes};
        auto b = AssetBundle::LoadFromMemory(c.make());
        EXPECT_FALSE(b) << c.name;
        EXPECT_TRUE(world.Log().Contains(LogType::Error, c.error))
            << c.name << ": " << (world.Log().Entries().empty() ? "" : world.Log().Entries().back().message);
    }
}

TEST(HostileBundle, ACorruptedEntryFailsAloneWhenItIsLoaded) {
    World world{engine::RegisterRenderTypes, engine::RegisterAudioTypes, engine::RegisterAnimationTypes,
                engine::RegisterAssetsTypes};
    std::string s = GoodBundle();
    // The picture was added last, so its data ends the file and counting from the end lands in it.
    // The table does not cover this byte; the entry's own checksum does, and that is checked at
    // loading.
    s[s.size() - 60] ^= 0x01;  // inside the picture's bytes
    auto b = AssetBundle::LoadFromMemory(s);
    ASSERT_TRUE(b) << "the table is intact";
    // The undamaged entry beside it must still load, before and regardless of the failure of the
    // other.
    EXPECT_EQ(b->LoadAsset<TextAsset>("a")->Bytes(), "alpha");
    EXPECT_FALSE(b->LoadAsset("b"));
    EXPECT_TRUE(world.Log().Contains(LogType::Error, "good: Assets/b.png: corrupted (checksum mismatch)"));
    EXPECT_EQ(b->LoadAllAssets().size(), 1u) << "load-all leaves out what cannot be built";
}

// Entries whose checksum is right but whose content is hostile: the payload reader refuses them.
TEST(HostileBundle, HostileEntryContentIsRefusedBeforeAnythingIsBuilt) {
    // Builds the raw fields of payloads that are put together by hand instead of through
    // EncodeAsset.
    auto u32 = [](uint32_t v) {
        ByteWriter w;
        w.U32(v);
        return w.Take();
    };
    // Starts from a valid prefab, A as root and B as its child, and lets the case break a single
    // rule. EncodeAsset is expected to write the broken record as it stands, so the refusal comes
    // from the reading side.
    auto prefabWith = [](std::function<void(HierarchyData&)> change) {
        HierarchyData h;
        ObjectData a;
        a.name = "A";
        ObjectData b;
        b.name = "B";
        b.parent = 0;
        h.objects = {a, b};
        change(h);
        return EncodeAsset(AssetData{AssetKind::Prefab, h});
    };
    struct Case {
        const char* name;
        AssetKind kind;
        std::string bytes;
        const char* error;
    };
    MeshData badIndex;
    badIndex.vertices = {{0, 0, 0}};
    // With one vertex, 0 is the only valid index, so the third corner points past the end.
    badIndex.subMeshes = {{0, 0, 5}};
    MeshData badNormals;
    badNormals.vertices = {{0, 0, 0}, {1, 0, 0}};
    badNormals.normals = {{0, 1, 0}};
    std::string deep;
    // Forty levels are well past the limit of 16 and cost only a few bytes each. A reader that
    // calls itself for each level needs such a limit, because the depth is chosen by the data and
    // not by its size.
    for (int i = 0; i < 40; ++i) {
        deep += std::string(1, '\x0d') + u32(1);  // a list of one list of ...
    }
    deep += std::string(1, '\x00');
    // Written field by field so that the raw nested value can be placed inside a component: one
    // object without a parent, one component "Gadget", one field "weights". The sequence must
    // match the prefab encoding exactly; if that gains a field, this has to follow, or the case
    // will fail for the wrong reason.
    ByteWriter deepPrefab;
    deepPrefab.U32(1);
    deepPrefab.String("A");
    deepPrefab.I32(-1);
    deepPrefab.Bool(true);
    deepPrefab.I32(0);
    deepPrefab.String("Untagged");
    deepPrefab.Vec3({0, 0, 0});
    deepPrefab.Quat({1, 0, 0, 0});
    deepPrefab.Vec3({1, 1, 1});
    deepPrefab.U32(1);
    deepPrefab.String("Gadget");
    deepPrefab.U32(1);
    deepPrefab.String("weights");
    deepPrefab.Raw(deep);
    // The expected texts name the broken rule, so a case can't pass because of some other error.
    // The first one claims 0xFFFFFFF0 vertices and carries no data behind the count.
    const std::vector<Case> cases = {
        {"mesh vertex count beyond the data", AssetKind::Mesh, u32(0xFFFFFFF0u), "is larger than the data"},
        {"triangle index past the vertices", AssetKind::Mesh,
         EncodeAsset(AssetData{AssetKind::Mesh, badIndex}), "triangle index 5 outside the 1 vertices"},
        {"normals not one per vertex", AssetKind::Mesh, EncodeAsset(AssetData{AssetKind::Mesh, badNormals}),
         "1 normals for 2 vertices"},
        {"audio with no channels", AssetKind::AudioClip, u32(0) + u32(8000) + std::string(1, '\0') + u32(0),
         "audio clip with 0 channels"},
        {"parent after its child", AssetKind::Prefab,
         prefabWith([](HierarchyData& h) { h.objects[0].parent = 1; }), "which is not an earlier object"},
        {"two roots in a prefab", AssetKind::Prefab,
         prefabWith([](HierarchyData& h) { h.objects[1].parent = -1; }), "exactly one root"},
        {"layer 40", AssetKind::Prefab, prefabWith([](HierarchyData& h) { h.objects[1].layer = 40; }),
         "on layer 40"},
        {"reference past the objects", AssetKind::Prefab, prefabWith([](HierarchyData& h) {
             // Two objects have the indexes 0 and 1, so a reference to object 7 has no target.
             h.objects[1].components.push_back(
                 ComponentData{"Gadget", {{"partner", AuthoredValue(LocalRef{7, 1})}}});
         }),
         "reference to object 7 of 2"},
        {"values nested without end", AssetKind::Prefab, deepPrefab.Take(), "nested deeper than 16"},
        {"trailing bytes", AssetKind::Sprite, EncodeAsset(AssetData{AssetKind::Sprite, SpriteData{}}) + "x",
         "unexpected trailing bytes"},
        {"a picture that is not one", AssetKind::Texture, std::string("\x01\x00", 2) + "not a png",
         "does not decode"},
        {"a JPEG whose Huffman table counts add up to more than 256", AssetKind::Texture,
         std::string("\x01\x00\xFF\xD8\xFF\xC4\x00\x13\x00", 9) + std::string(13, '\xFF'),
         "does not decode: not a picture: broken JPEG data"},
        {"unknown material property kind", AssetKind::Material,
         std::string(4, '\0') + std::string(8, '\0') + u32(0) + u32(0) + u32(1) + u32(1) + "x" + "\x09" +
             std::string(4, '\0'),
         "unknown material property kind 9"},
    };
    for (const auto& c : cases) {
        World world{engine::RegisterRenderTypes, engine::RegisterAudioTypes, engine::RegisterAnimationTypes,
                    engine::RegisterAssetsTypes};
        // Makes the component type used by the prefab cases known, so that those prefabs are not
        // refused for an unknown type instead of the rule under test.
        testing::RegisterGadget();
        BundleWriter w("hostile");
        // Stores the bytes as given, inside an otherwise valid bundle. That is why the open below
        // must succeed and the failure must come from LoadAsset.
        w.AddEncoded("Assets/x", c.kind, c.bytes);
        auto b = AssetBundle::LoadFromMemory(w.Finish());
        ASSERT_TRUE(b) << c.name;
        EXPECT_FALSE(b->LoadAsset("x")) << c.name;
        EXPECT_TRUE(world.Log().Contains(LogType::Error, c.error))
            << c.name << ": " << (world.Log().Entries().empty() ? "" : world.Log().Entries().back().message);
    }
}

}  // namespace
}  // namespace engine
