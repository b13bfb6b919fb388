// Scenes: loading replaces what does not survive; lookup by name, path, tag and type name.
#include <gtest/gtest.h>

#include "Recorder.h"
#include "engine/core/AsyncOperation.h"
#include "engine/core/Player.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/TypeRegistry.h"
#include "engine/testing/World.h"

namespace engine {
namespace {

using testing::Recorder;

// Loads scenes registered under a name with a function that fills them, and looks objects up by
// name, path, tag and component type. A load called between frames is complete when the call
// returns, while one requested in an update is carried out before that step ends, after the old
// object's late update. Marking a child to survive keeps its whole tree. The tests hold shared
// pointers to objects and recorders, so they can still ask about them after the engine has
// destroyed them.
TEST(Scene, LoadingDestroysWhatDoesNotSurvive) {
    testing::World world;
    int built = 0;
    SceneManager::RegisterScene("Town", [&](Scene& scene) {
        ++built;
        SceneObject::Create("TownSquare", scene);
    });
    auto keeper = SceneObject::Create("Keeper");
    auto keeperChild = SceneObject::Create("KeeperChild");
    keeperChild->GetTransform()->SetParent(keeper->GetTransform());
    DontDestroyOnLoad(keeperChild.get());  // marks the whole root
    auto doomed = SceneObject::Create("Doomed");
    auto r = doomed->AddComponent<Recorder>();
    world.StepFrames(3, 0.1);
    // Three frames of 0.1 s; the load below sets this clock back to exactly 0.
    EXPECT_NEAR(Time::TimeSinceLevelLoad(), 0.3, 1e-6);

    SceneManager::LoadScene("Town");
    EXPECT_EQ(built, 1);
    // The pointer itself is not empty, as the test still holds the object: IsNull reports that the
    // engine has destroyed it.
    EXPECT_TRUE(IsNull(doomed));
    EXPECT_EQ(r->log->back(), "R.OnDestroy");
    EXPECT_FALSE(IsNull(keeper));
    EXPECT_FALSE(IsNull(keeperChild));
    EXPECT_EQ(SceneManager::ActiveScene().Name(), "Town");
    EXPECT_NE(SceneObject::Find("TownSquare"), nullptr);
    EXPECT_EQ(SceneObject::Find("KeeperChild"), keeperChild);
    EXPECT_EQ(Time::TimeSinceLevelLoad(), 0.0);

    // An unregistered name throws, and the current scene stays active.
    EXPECT_THROW(SceneManager::LoadScene("Nowhere"), std::invalid_argument);
    EXPECT_EQ(SceneManager::ActiveScene().Name(), "Town");
}

TEST(Scene, ALoadRequestedInsideAFrameHappensAtItsEnd) {
    testing::World world;
    SceneManager::RegisterScene("Next", [](Scene& scene) { SceneObject::Create("fresh", scene); });
    auto obj = SceneObject::Create("old");
    auto r = obj->AddComponent<Recorder>();
    std::shared_ptr<AsyncOperation> op;
    r->onUpdate = [&](Recorder&) {
        // The operation doubles as a flag, so that a later update does not request the load again.
        if (!op) {
            op = SceneManager::LoadSceneAsync("Next");
        }
    };
    std::vector<std::string> loaded;
    SceneManager::AddLoadedListener([&](Scene& s) { loaded.push_back(s.Name()); });
    world.Step(0.1);
    ASSERT_TRUE(op);
    // One step covers the request, the rest of the frame and the load, so the operation is already
    // done when Step returns.
    EXPECT_TRUE(op->IsDone());
    EXPECT_EQ(loaded, (std::vector<std::string>{"Next"}));
    // The old object finished its frame before it went.
    auto lateUpdates = std::count(r->log->begin(), r->log->end(), "R.LateUpdate");
    EXPECT_EQ(lateUpdates, 1);
    EXPECT_TRUE(IsNull(obj));
    EXPECT_NE(SceneObject::Find("fresh"), nullptr);
}

TEST(Scene, FindByNamePathTagAndTypeName) {
    testing::World world;
    auto ui = SceneObject::Create("UI");
    auto panel = SceneObject::Create("Panel");
    panel->GetTransform()->SetParent(ui->GetTransform());
    auto button = SceneObject::Create("Button");
    button->GetTransform()->SetParent(panel->GetTransform());
    button->SetTag("Clickable");
    auto hidden = SceneObject::Create("Hidden");
    hidden->SetActive(false);

    EXPECT_EQ(SceneObject::Find("Button"), button);
    EXPECT_EQ(SceneObject::Find("/UI/Panel/Button"), button);
    // Without the leading "/" a path may start below a root: Panel is a child of UI.
    EXPECT_EQ(SceneObject::Find("Panel/Button"), button);
    EXPECT_EQ(SceneObject::Find("/Panel/Button"), nullptr);  // a leading "/" starts at a root
    EXPECT_EQ(SceneObject::Find("Hidden"), nullptr);         // inactive objects are not found
    EXPECT_EQ(SceneObject::FindWithTag("Clickable"), button);
    // Searched from a transform, the path starts at its children, so UI itself is not part of it.
    EXPECT_EQ(ui->GetTransform()->Find("Panel/Button"), button->GetTransform());

    auto r = button->AddComponent<Recorder>();
    EXPECT_EQ(button->GetComponent("Behaviour"), r);  // a base type's name finds the derived component
    EXPECT_EQ(button->GetComponent("Transform").get(), button->GetTransform());
    EXPECT_EQ(button->GetComponent("NoSuchType"), nullptr);
    // The button is two levels below UI, so the search goes deeper than direct children.
    EXPECT_EQ(ui->GetComponentInChildren<Recorder>(), r);
    // The search upwards begins at the object itself, so it yields the button's own transform and
    // not the panel's.
    EXPECT_EQ(button->GetComponentInParent<Transform>().get(), button->GetTransform());
    EXPECT_EQ(button->AddComponent("Transform"), nullptr);  // never a second transform

    // 31 is the highest layer; 32 throws instead of being clamped.
    EXPECT_THROW(button->SetLayer(32), std::out_of_range);
    button->SetLayer(31);
    EXPECT_EQ(button->Layer(), 31);
}

}  // namespace
}  // namespace engine
