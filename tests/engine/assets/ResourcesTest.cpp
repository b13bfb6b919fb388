// The built-in resource tree: paths without extension in any case, one or all under a path, the
// asynchronous load, references between resource files, built-in scenes, and paths that try to leave
// the tree.
#include <gtest/gtest.h>

#include "TestAssets.h"
#include "engine/animation/AnimationTypes.h"
#include "engine/assets/AssetsTypes.h"
#include "engine/assets/Resources.h"
#include "engine/assets/TextAsset.h"
#include "engine/audio/AudioTypes.h"
#include "engine/core/Files.h"
#include "engine/core/SceneManager.h"
#include "engine/core/SceneObject.h"
#include "engine/render/RenderTypes.h"
#include "engine/testing/World.h"

namespace engine {
namespace {

using testing::Gadget;
using testing::World;

// Writes a small resource tree to disk under the world's root and checks how Resources finds and
// builds what lies in it. MakeTree creates the files through Put, and the tests then point
// Resources at the folder with SetRoot, in that order, so the tree is complete when it is opened.
// Files refer to each other by paths relative to the tree and with their extension, while callers
// of Load leave the extension out. Tests that load a prefab or a scene also register Gadget, which
// those files name as a component type.
void Put(const World& world, const std::string& rel, const std::string& bytes) {
    std::string path = world.Root() + "/Resources/" + rel;
    files::EnsureDirectory(path.substr(0, path.find_last_of('/')));
    files::WriteAtomic(path, bytes);
}

void MakeTree(const World& world) {
    Put(world, "CSWindow/Prefabs/HotFixView.prefab", R"({
        "name": "HotFixView",
        "components": [{"type": "Gadget", "fields": {"count": 2, "material": {"asset": "Materials/Red.mat"}}}],
        "children": [{"name": "Bar", "components": [{"type": "Gadget"}]}]
    })");
    // The material names its shader by the name declared inside the shader file, "Res/Plain", not
    // by the path Shaders/Plain, so the shader has to be found by its declared name.
    Put(world, "Materials/Red.mat",
        R"({"shader": "Res/Plain", "properties": {"_Color": {"color": "#FF0000"}}})");
    Put(world, "Shaders/Plain.shader", R"({"name": "Res/Plain", "passes": [{"name": "P"}]})");
    // Each icon has its own colour so that a single pixel tells which file a loaded texture came
    // from, and with that the order of the results.
    Put(world, "Icons/a.png", testing::SmallPng(Color::Red()));
    Put(world, "Icons/b.png", testing::SmallPng(Color::Green()));
    Put(world, "Icons/sub/c.png", testing::SmallPng(Color::Blue()));
    Put(world, "Icons/readme.txt", "icons");
    Put(world, "Scenes/Start.kestrel",
        R"({"objects": [{"name": "Camera Rig", "components": [{"type": "Gadget", "fields": {"count": 5}}]}]})");
    Put(world, "Bad/Escape.prefab",
        R"({"components": [{"type": "Gadget", "fields": {"material": {"asset": "../secret.mat"}}}]})");
    // This file really exists, next to Resources and not in it. Escape.prefab is therefore refused
    // because of where its path leads, not because nothing is there.
    files::WriteAtomic(world.Root() + "/secret.mat", R"({"shader": "X"})");
    // A folder whose name starts with a dot is not part of the tree, so this file must stay
    // unreachable by Load.
    Put(world, ".hidden/Ghost.txt", "not a resource");
}

TEST(Resources, LoadsByPathWithoutExtensionInAnyCaseAndKeepsWhatItLoaded) {
    World world{engine::RegisterRenderTypes, engine::RegisterAudioTypes, engine::RegisterAnimationTypes,
                engine::RegisterAssetsTypes};
    testing::RegisterGadget();
    MakeTree(world);
    Resources::SetRoot(world.Root() + "/Resources");
    // The path differs from the folders and the file on disk in case alone. The object's name
    // still comes from the "name" in the file, not from the path as typed here.
    auto view = Resources::Load<SceneObject>("cswindow/prefabs/HOTFIXVIEW");
    ASSERT_TRUE(view);
    EXPECT_EQ(view->Name(), "HotFixView");
    auto g = view->GetComponent<Gadget>();
    EXPECT_EQ(g->count, 2);
    EXPECT_EQ(g->awakeCalls, 0) << "a resource prefab is a template too";
    ASSERT_TRUE(g->material);
    // Loading the prefab already loaded the material. The later Load must return that same object,
    // otherwise a change made through one path would be missed by the other.
    EXPECT_EQ(g->material, Resources::Load<Material>("Materials/Red"));
    EXPECT_EQ(g->material->GetShader(), Resources::Load<Shader>("Shaders/Plain"))
        << "the material found its shader file";
    EXPECT_EQ(g->material->GetColor("_Color"), Color::Red());
    EXPECT_EQ(Resources::Load("CSWindow/Prefabs/HotFixView"), view) << "a second load gives the same object";
    EXPECT_FALSE(Resources::Load("CSWindow/Prefabs/HotFixView.prefab"))
        << "the path is given without extension";
    EXPECT_FALSE(Resources::Load(".hidden/Ghost"));
    auto copy = Instantiate(*view);
    EXPECT_EQ(copy->GetComponent<Gadget>()->awakeCalls, 1);
}

TEST(Resources, LoadsEverythingUnderAPathInPathOrder) {
    World world{engine::RegisterRenderTypes, engine::RegisterAudioTypes, engine::RegisterAnimationTypes,
                engine::RegisterAssetsTypes};
    MakeTree(world);
    Resources::SetRoot(world.Root() + "/Resources");
    // The type filter drops readme.txt, and files in subfolders are included: a.png, b.png, then
    // sub/c.png.
    auto textures = Resources::LoadAll<Texture2D>("Icons");
    ASSERT_EQ(textures.size(), 3u);
    EXPECT_EQ(textures[0]->GetPixel(0, 0), Color::Red());
    EXPECT_EQ(textures[1]->GetPixel(0, 0), Color::Green());
    EXPECT_EQ(textures[2]->GetPixel(0, 0), Color::Blue());
    // Three textures and one text file make 4. The lower-case path shows that LoadAll ignores case
    // as Load does.
    EXPECT_EQ(Resources::LoadAll("icons").size(), 4u) << "every type, the text file too";
    EXPECT_EQ(Resources::LoadAll("Icons/sub").size(), 1u);
    EXPECT_TRUE(Resources::LoadAll("Icon").empty()) << "a path is whole names, not a prefix of one";
    EXPECT_TRUE(Resources::LoadAll("Nothing").empty());
}

TEST(Resources, LoadsAsynchronouslyInTheNextFrame) {
    World world{engine::RegisterRenderTypes, engine::RegisterAudioTypes, engine::RegisterAnimationTypes,
                engine::RegisterAssetsTypes};
    MakeTree(world);
    Resources::SetRoot(world.Root() + "/Resources");
    auto request = Resources::LoadAsync("Icons/readme");
    // Even a small file is not delivered within the call, so callers can rely on having the
    // request in hand before it completes.
    EXPECT_FALSE(request->IsDone());
    world.Step();
    ASSERT_TRUE(request->IsDone());
    // The request holds its asset under a general type, so the cast also checks that a .txt file
    // became a TextAsset.
    auto text = std::dynamic_pointer_cast<TextAsset>(request->asset);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->Text(), "icons");
}

TEST(Resources, TheTreesScenesAreRegisteredWithTheSceneManager) {
    World world{engine::RegisterRenderTypes, engine::RegisterAudioTypes, engine::RegisterAnimationTypes,
                engine::RegisterAssetsTypes};
    testing::RegisterGadget();
    MakeTree(world);
    Resources::SetRoot(world.Root() + "/Resources");
    // SetRoot alone makes the scene known; no Load call is needed first.
    ASSERT_TRUE(SceneManager::HasScene("Start"));
    SceneManager::LoadScene("Start");
    auto rig = SceneObject::Find("Camera Rig");
    ASSERT_TRUE(rig);
    EXPECT_EQ(rig->GetComponent<Gadget>()->countAtAwake, 5);
    // An empty root closes the tree and takes its scenes out of the SceneManager again.
    Resources::SetRoot("");
    EXPECT_FALSE(SceneManager::HasScene("Start"));
}

TEST(Resources, AReferenceThatLeavesTheTreeIsRefused) {
    World world{engine::RegisterRenderTypes, engine::RegisterAudioTypes, engine::RegisterAnimationTypes,
                engine::RegisterAssetsTypes};
    testing::RegisterGadget();
    MakeTree(world);
    Resources::SetRoot(world.Root() + "/Resources");
    // This is stricter than a bundle reference that cannot be resolved, which leaves one field
    // empty with a warning. Here the whole prefab fails to load and an error is logged.
    EXPECT_FALSE(Resources::Load("Bad/Escape"));
    EXPECT_TRUE(world.Log().Contains(LogType::Error,
                                     "'../secret.mat' is not a relative path inside the source tree"));
}

}  // namespace
}  // namespace engine
