// Prefabs and scenes from bundles: components created by type name with their authored fields,
// references inside the hierarchy and to assets of other bundles, inert templates, Instantiate, and
// scenes that replace the objects not marked to survive.
#include <gtest/gtest.h>

#include "TestAssets.h"
#include "engine/animation/AnimationTypes.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetsTypes.h"
#include "engine/audio/AudioTypes.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"
#include "engine/render/RenderTypes.h"
#include "engine/testing/World.h"

namespace engine {
namespace {

using testing::Gadget;
using testing::World;

// Builds small bundles in memory from hand-written records, opens them and compares the resulting
// objects with what was authored. GadgetData makes one component record, WindowPrefab and
// TownBundle arrange such records into objects, and the bundle helpers turn them into bytes for
// AssetBundle::LoadFromMemory. The tests share no fixture: each creates a World, registers Gadget
// and only then opens its bundles. A reference into another bundle resolves only while that bundle
// is open, so tests that expect a material open the materials bundle before they load the window
// prefab.
ComponentData GadgetData(std::vector<std::pair<std::string, AuthoredValue>> fields) {
    return ComponentData{"Gadget", std::move(fields)};
}

// "Window" (a Gadget with a field of every kind) with the child "Button" (a Gadget that points back).
HierarchyData WindowPrefab() {
    HierarchyData h;
    ObjectData root;
    root.name = "Window";
    root.layer = 5;
    root.tag = "UI";
    root.localPosition = {1, 2, 3};
    // Two entries test more than a plain copy. The materials list ends in a null AssetRef, which
    // must keep its slot, and weights mixes a real with an integer, so 2 has to arrive as 2.0f in
    // a float list.
    root.components.push_back(GadgetData({
        {"count", AuthoredValue(int64_t{7})},
        {"speed", AuthoredValue(2.5)},
        {"armed", AuthoredValue(true)},
        {"label", AuthoredValue(std::string("ok"))},
        {"axis", AuthoredValue(Vector3(0, 1, 0))},
        {"tint", AuthoredValue(Color(0, 1, 0, 1))},
        {"area", AuthoredValue(Rect(1, 2, 3, 4))},
        {"turn", AuthoredValue(Quaternion(0, 0, 1, 0))},
        {"material", AuthoredValue(AssetRef{"mats", "Assets/Materials/Red.mat"})},
        {"materials", AuthoredValue(AuthoredList{AuthoredValue(AssetRef{"mats", "Assets/Materials/Red.mat"}),
                                                 AuthoredValue(AssetRef{})})},
        {"weights", AuthoredValue(AuthoredList{AuthoredValue(0.25), AuthoredValue(int64_t{2})})},
    }));
    ObjectData child;
    child.name = "Button";
    // The parent is an index into h.objects, so the root must stay first in the list assigned
    // below.
    child.parent = 0;
    // An inactive child shows that its components are still created and its references still
    // filled in.
    child.active = false;
    // A LocalRef holds an object index and a component number in which the transform counts first.
    // {0, 1} is therefore Window's Gadget, although that is entry 0 of its components list, {0, 0}
    // is Window's transform, and {0, -1} is the object itself. A component added ahead of the
    // root's Gadget would make {0, 1} name the newcomer.
    child.components.push_back(GadgetData({
        {"partner", AuthoredValue(LocalRef{0, 1})},
        {"target", AuthoredValue(LocalRef{0, 0})},
        {"spawn", AuthoredValue(LocalRef{0, -1})},
    }));
    h.objects = {root, child};
    return h;
}

// The bundle name and the asset path must match the AssetRef in WindowPrefab exactly, because that
// pair is what the reference is resolved by.
std::string MaterialsBundle() {
    BundleWriter w("mats");
    w.Add("Assets/Materials/Red.mat", testing::MaterialRecord("Any/Shader"));
    return w.Finish();
}

// The asset is looked up by its path, not by the name of the root object: LoadAsset("Window")
// works for whatever hierarchy is passed in, even one whose root is called "Thing".
std::string UiBundle(HierarchyData prefab) {
    BundleWriter w("ui/window.prefab");
    w.Add("Assets/UI/Window.prefab", AssetData{AssetKind::Prefab, std::move(prefab)});
    return w.Finish();
}

TEST(Prefab, BuildsTheHierarchyWithAuthoredFieldsAndResolvedReferences) {
    World world{engine::RegisterRenderTypes, engine::RegisterAudioTypes, engine::RegisterAnimationTypes,
                engine::RegisterAssetsTypes};
    testing::RegisterGadget();
    auto mats = AssetBundle::LoadFromMemory(MaterialsBundle());
    auto ui = AssetBundle::LoadFromMemory(UiBundle(WindowPrefab()));
    ASSERT_TRUE(mats && ui);
    auto prefab = ui->LoadAsset<SceneObject>("Window");
    ASSERT_TRUE(prefab);
    EXPECT_EQ(prefab->Layer(), 5);
    EXPECT_EQ(prefab->Tag(), "UI");
    EXPECT_EQ(prefab->GetTransform()->LocalPosition(), Vector3(1, 2, 3));
    auto g = prefab->GetComponent<Gadget>();
    ASSERT_TRUE(g);
    EXPECT_EQ(g->count, 7);
    EXPECT_EQ(g->speed, 2.5f);
    EXPECT_TRUE(g->armed);
    EXPECT_EQ(g->label, "ok");
    EXPECT_EQ(g->axis, Vector3(0, 1, 0));
    EXPECT_EQ(g->tint, Color(0, 1, 0, 1));
    EXPECT_EQ(g->area, Rect(1, 2, 3, 4));
    EXPECT_EQ(g->turn, Quaternion(0, 0, 1, 0));
    // Red is requested here only after the prefab was built, so equality also shows that resolving
    // the reference and loading by name end at one shared object and not at two equal ones.
    auto red = mats->LoadAsset<Material>("Red");
    EXPECT_EQ(g->material, red) << "a reference into another open bundle gives that bundle's object";
    // A null reference is an element like any other: dropping it would give size 1 and shift the
    // items after it.
    ASSERT_EQ(g->materials.size(), 2u);
    EXPECT_EQ(g->materials[0], red);
    EXPECT_EQ(g->materials[1], nullptr);
    EXPECT_EQ(g->weights, (std::vector<float>{0.25f, 2.0f}));

    // Transform::Find reaches the child although it is inactive, unlike a scene lookup, which
    // would not see this template at all.
    Transform* buttonT = prefab->GetTransform()->Find("Button");
    ASSERT_NE(buttonT, nullptr);
    auto button = buttonT->GetSceneObject()->GetComponent<Gadget>();
    EXPECT_FALSE(buttonT->GetSceneObject()->ActiveSelf());
    EXPECT_EQ(button->partner, g);
    EXPECT_EQ(button->target.get(), prefab->GetTransform());
    EXPECT_EQ(button->spawn, prefab);

    // The template is inert: nothing woke up and no lookup finds it.
    EXPECT_EQ(g->awakeCalls, 0);
    EXPECT_FALSE(SceneObject::Find("Window"));
    // A whole frame is run because a start that is merely delayed would not show right after
    // loading.
    world.Step();
    EXPECT_FALSE(g->HasStarted());
    // The counterpart of the tests below: a hierarchy whose fields fit and whose references
    // resolve must not log a single warning.
    EXPECT_EQ(world.Log().Count(LogType::Warning), 0u);
}

TEST(Prefab, InstantiatedCopiesWakeUpWithTheirFieldsAndPointAtThemselves) {
    World world{engine::RegisterRenderTypes, engine::RegisterAudioTypes, engine::RegisterAnimationTypes,
                engine::RegisterAssetsTypes};
    testing::RegisterGadget();
    auto mats = AssetBundle::LoadFromMemory(MaterialsBundle());
    auto ui = AssetBundle::LoadFromMemory(UiBundle(WindowPrefab()));
    auto prefab = ui->LoadAsset<SceneObject>("Window");
    ASSERT_TRUE(prefab);
    // Awake runs inside Instantiate, so the counts below are checked without a world.Step().
    // Fields must be filled before that call, which countAtAwake records.
    auto copy = Instantiate(*prefab);
    auto g = copy->GetComponent<Gadget>();
    EXPECT_EQ(g->awakeCalls, 1);
    EXPECT_EQ(g->countAtAwake, 7) << "Awake sees the authored values";
    EXPECT_EQ(copy->GetScene(), &SceneManager::ActiveScene());
    // The template has the same name, so getting the copy back shows that the lookup skips
    // templates and finds objects in the scene.
    EXPECT_EQ(SceneObject::Find("Window"), copy);
    auto button = copy->GetTransform()->Find("Button")->GetSceneObject()->GetComponent<Gadget>();
    EXPECT_EQ(button->partner, g) << "references inside the hierarchy follow the copy";
    EXPECT_EQ(g->material, mats->LoadAsset<Material>("Red")) << "references to assets are shared";

    // Released with its objects: the template goes, the copies in the scene stay.
    ui->Unload(true);
    // The local variable still holds its pointer. IsNull reports that the object behind it has
    // been destroyed, which a plain comparison with nullptr would not show.
    EXPECT_TRUE(IsNull(prefab));
    EXPECT_FALSE(IsNull(copy));
    EXPECT_FALSE(IsNull(g->material)) << "the material belongs to the other bundle";
    // Destroying the material does not touch the Gadget that uses it: the copy lives on with a
    // reference that now reads as null.
    mats->Unload(true);
    EXPECT_TRUE(IsNull(g->material));
}

// The materials bundle is deliberately never opened. One unresolved reference costs only its own
// field: the prefab still loads, count is still 7, and the log names both the asset and the bundle
// it was expected in.
TEST(Prefab, AReferenceIntoABundleThatIsNotOpenStaysEmptyAndIsLogged) {
    World world{engine::RegisterRenderTypes, engine::RegisterAudioTypes, engine::RegisterAnimationTypes,
                engine::RegisterAssetsTypes};
    testing::RegisterGadget();
    auto ui = AssetBundle::LoadFromMemory(UiBundle(WindowPrefab()));
    auto prefab = ui->LoadAsset<SceneObject>("Window");
    ASSERT_TRUE(prefab);
    EXPECT_EQ(prefab->GetComponent<Gadget>()->material, nullptr);
    EXPECT_EQ(prefab->GetComponent<Gadget>()->count, 7);
    EXPECT_TRUE(
        world.Log().Contains(LogType::Warning, "Assets/Materials/Red.mat' of bundle mats is missing"));
}

TEST(Prefab, FieldsAndComponentsThatDoNotFitAreSkippedWithAWarning) {
    // The warning is a fragment searched for in the log, so it may start or end in the middle of
    // the message.
    struct Case {
        const char* name;
        ComponentData component;
        const char* warning;
    };
    // The first two cases lose a whole component, the other three only a field. A list is judged
    // as a whole: one string among the weights rejects the list, and the message speaks of the
    // List and not of the item.
    const std::vector<Case> cases = {
        {"unknown type", ComponentData{"NoSuchComponent", {}}, "'NoSuchComponent' is not registered"},
        {"transform by name", ComponentData{"Transform", {}},
         "'Transform' is not registered or cannot be created"},
        {"unknown field", GadgetData({{"nope", AuthoredValue(int64_t{1})}}), "Gadget.nope: no such field"},
        {"wrong kind", GadgetData({{"count", AuthoredValue(std::string("seven"))}}),
         "a string value does not fit a int field"},
        {"wrong list item",
         GadgetData({{"weights", AuthoredValue(AuthoredList{AuthoredValue(std::string("x"))})}}),
         "a List value does not fit a List field"},
    };
    for (const auto& c : cases) {
        World world{engine::RegisterRenderTypes, engine::RegisterAudioTypes, engine::RegisterAnimationTypes,
                    engine::RegisterAssetsTypes};
        testing::RegisterGadget();
        HierarchyData h;
        ObjectData o;
        o.name = "Thing";
        // The faulty component comes first, so the sound Gadget after it is built only if loading
        // goes on past the fault.
        o.components = {c.component, GadgetData({{"count", AuthoredValue(int64_t{3})}})};
        h.objects = {o};
        auto ui = AssetBundle::LoadFromMemory(UiBundle(h));
        auto prefab = ui->LoadAsset<SceneObject>("Window");
        ASSERT_TRUE(prefab) << c.name;
        EXPECT_TRUE(world.Log().Contains(LogType::Warning, c.warning)) << c.name;
        auto gadgets = prefab->GetComponents<Gadget>();
        ASSERT_FALSE(gadgets.empty()) << c.name;
        // back() is the sound Gadget in each case, whether the faulty record left no Gadget at all
        // or left one in front of it with a field unset.
        EXPECT_EQ(gadgets.back()->count, 3) << c.name << ": the rest is built";
    }
}

std::string TownBundle() {
    HierarchyData h;
    ObjectData ground;
    ground.name = "Ground";
    // LocalRef{1, 1} points forward to the Gadget of Sun, which comes later in the list. It can
    // only be filled in once the objects and components exist, so this catches a loader that
    // resolves references while it is still creating objects.
    ground.components.push_back(
        GadgetData({{"count", AuthoredValue(int64_t{4})}, {"partner", AuthoredValue(LocalRef{1, 1})}}));
    ObjectData sun;
    sun.name = "Sun";
    sun.components.push_back(GadgetData({{"count", AuthoredValue(int64_t{9})}}));
    ObjectData ray;
    ray.name = "Ray";
    // Index 1 is Sun. Ground and Sun keep the default parent and become the two roots that the
    // scene test counts.
    ray.parent = 1;
    h.objects = {ground, sun, ray};
    // The second argument marks the file as a scene bundle, which changes what it offers: scene
    // paths in place of asset names.
    BundleWriter w("scene/town.kestrel", true);
    w.Add("Assets/Scenes/Town.kestrel", AssetData{AssetKind::Scene, h});
    return w.Finish();
}

TEST(Scene, ASceneBundleRegistersItsScenesAndLoadingOneReplacesWhatDoesNotSurvive) {
    World world{engine::RegisterRenderTypes, engine::RegisterAudioTypes, engine::RegisterAnimationTypes,
                engine::RegisterAssetsTypes};
    testing::RegisterGadget();
    auto old = SceneObject::Create("Old");
    auto keeper = SceneObject::Create("Keeper");
    // The mark has to be set before LoadScene, which destroys Old at once but spares Keeper.
    DontDestroyOnLoad(keeper.get());
    auto town = AssetBundle::LoadFromMemory(TownBundle());
    ASSERT_TRUE(town);
    EXPECT_TRUE(town->IsStreamedSceneAssetBundle());
    EXPECT_TRUE(town->GetAllAssetNames().empty());
    EXPECT_EQ(town->GetAllScenePaths(), (std::vector<std::string>{"Assets/Scenes/Town.kestrel"}));
    EXPECT_FALSE(town->LoadAsset("Town"));
    EXPECT_TRUE(world.Log().Contains(LogType::Error, "assets cannot be loaded out of a scene bundle"));
    // Opening the bundle is enough to register the scene, under its short name as well as its full
    // path.
    ASSERT_TRUE(SceneManager::HasScene("Town"));
    ASSERT_TRUE(SceneManager::HasScene("Assets/Scenes/Town.kestrel"));

    SceneManager::LoadScene("Town");
    EXPECT_TRUE(IsNull(old));
    EXPECT_FALSE(IsNull(keeper));
    // Ground and Sun only: Ray hangs below Sun, and Keeper survives without being counted as a
    // root of the new scene.
    EXPECT_EQ(SceneManager::ActiveScene().RootCount(), 2);
    auto ground = SceneObject::Find("Ground");
    auto sun = SceneObject::Find("Sun");
    ASSERT_TRUE(ground && sun);
    EXPECT_TRUE(SceneObject::Find("Sun/Ray"));
    auto g = ground->GetComponent<Gadget>();
    EXPECT_EQ(g->awakeCalls, 1);
    EXPECT_EQ(g->countAtAwake, 4);
    EXPECT_EQ(g->partner, sun->GetComponent<Gadget>()) << "Awake order aside, references are complete before";

    // Unloading withdraws the registration, so a later LoadScene throws instead of quietly keeping
    // the current scene.
    town->Unload(false);
    EXPECT_FALSE(SceneManager::HasScene("Town"));
    EXPECT_THROW(SceneManager::LoadScene("Town"), std::invalid_argument);
}

}  // namespace
}  // namespace engine
