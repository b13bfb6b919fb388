// Destruction: destroyed objects read as null at once and are torn down at the end of the frame.
#include <gtest/gtest.h>

#include "Recorder.h"
#include "engine/core/Player.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/core/TypeRegistry.h"
#include "engine/testing/World.h"

namespace engine {
namespace {

using testing::CallLog;
using testing::Recorder;

TEST(Destroy, NullAtOnceAndGoneAfterTheEndOfTheFrame) {
    testing::World world;
    auto parent = SceneObject::Create("parent");
    auto child = SceneObject::Create("child");
    child->GetTransform()->SetParent(parent->GetTransform());
    auto r = child->AddComponent<Recorder>();
    Scene& scene = world.GetPlayer().ActiveScene();
    // One whole frame runs first, so the calls of waking and starting are in the log before it is
    // cleared and the later comparison sees teardown alone.
    world.Step(0.1);
    r->log->clear();

    Destroy(parent.get());
    EXPECT_TRUE(IsNull(parent));
    EXPECT_TRUE(IsNull(child));  // the whole hierarchy reads as null
    EXPECT_TRUE(IsNull(r));
    EXPECT_EQ(scene.RootCount(), 1);  // still in place until the end of the frame
    EXPECT_EQ(SceneObject::Find("parent"), nullptr);
    EXPECT_TRUE(r->log->empty());

    world.Step(0.1);
    EXPECT_EQ(scene.RootCount(), 0);
    EXPECT_EQ(*r->log, (CallLog{"R.OnDisable", "R.OnDestroy"}));
    // What is still held stays readable but null; once its owner is gone it points at nothing.
    EXPECT_TRUE(IsNull(child));
    // Drops the test's own hold on the parent. The child is still held, so this shows its parent
    // link does not dangle once the parent is gone.
    parent.reset();
    EXPECT_EQ(child->GetTransform()->Parent(), nullptr);
    EXPECT_EQ(child->GetScene(), nullptr);
}

TEST(Destroy, ImmediateDelayedAndComponentOnly) {
    testing::World world;
    auto a = SceneObject::Create("a");
    auto ra = a->AddComponent<Recorder>();
    DestroyImmediate(a.get());
    // No frame has been stepped, so the log has no start or update calls, and the teardown pair
    // proves that DestroyImmediate did its work before returning.
    EXPECT_EQ(*ra->log, (CallLog{"R.Awake", "R.OnEnable", "R.OnDisable", "R.OnDestroy"}));
    EXPECT_EQ(world.GetPlayer().ActiveScene().RootCount(), 0);

    auto b = SceneObject::Create("b");
    Destroy(b.get(), 0.25);
    // Two frames of 0.1 s make 0.2 s, still short of the 0.25 s delay, so the object must be alive
    // here.
    world.StepFrames(2, 0.1);
    EXPECT_FALSE(IsNull(b));
    world.Step(0.1);  // 0.3 s: due, torn down at the end of this frame
    EXPECT_TRUE(IsNull(b));
    EXPECT_EQ(world.GetPlayer().ActiveScene().RootCount(), 0);

    auto c = SceneObject::Create("c");
    auto rc = c->AddComponent<Recorder>();
    Destroy(rc.get());
    world.Step(0.1);
    EXPECT_FALSE(IsNull(c));
    EXPECT_EQ(c->GetComponent<Recorder>(), nullptr);
    EXPECT_EQ(c->Components().size(), 1u);  // the transform stays

    // The transform is refused with a logged error, and the object that owns it stays alive
    // through the next frame.
    Destroy(c->GetTransform());
    world.Step(0.1);
    EXPECT_FALSE(IsNull(c));
    EXPECT_TRUE(world.Log().Contains(LogType::Error, "a transform cannot be destroyed on its own"));
}

TEST(Destroy, DestroyingTwiceOrFromOnDestroyIsSafe) {
    testing::World world;
    auto a = SceneObject::Create("a");
    auto b = SceneObject::Create("b");
    auto r = a->AddComponent<Recorder>();
    // Both requests come from inside the object's own update, within one frame. The count further
    // down shows that they still lead to one OnDestroy call.
    r->onUpdate = [&](Recorder&) {
        Destroy(a.get());
        Destroy(a.get());
    };
    struct DestroysOther : Behaviour {
        SceneObject* other = nullptr;
        // Runs while another object is being torn down, so the request for the second object
        // arrives in the middle of that work.
        void OnDestroy() override { Destroy(other); }
    };
    auto d = a->AddComponent<DestroysOther>();
    // A raw pointer is enough because the local b holds the object until the test ends.
    d->other = b.get();
    world.Step(0.1);
    // The first frame tears down a, whose OnDestroy asks for b. The second frame gives that late
    // request an end of frame of its own, so the checks hold whether b goes in the first or the
    // second.
    world.Step(0.1);
    EXPECT_EQ(std::count(r->log->begin(), r->log->end(), "R.OnDestroy"), 1);
    EXPECT_TRUE(IsNull(b));
    EXPECT_EQ(world.GetPlayer().ActiveScene().RootCount(), 0);
}

// A component that points up its own hierarchy, as authored fields often do.
class UpLink : public Behaviour {
public:
    std::shared_ptr<SceneObject> root;
    std::shared_ptr<Transform> rootTransform;
    std::vector<std::shared_ptr<SceneObject>> chain;
    bool rootSeenInOnDestroy = false;
    void OnDestroy() override { rootSeenInOnDestroy = root != nullptr; }
};

TEST(Destroy, ReferencesUpTheHierarchyDoNotKeepADestroyedHierarchyAlive) {
    testing::World world;
    TypeBuilder<UpLink, Behaviour>("UpLink")
        .Field("root", &UpLink::root)
        .Field("rootTransform", &UpLink::rootTransform)
        .Field("chain", &UpLink::chain);
    // A weak pointer watches the root without holding it, so it expires as soon as the last real
    // owner lets go.
    std::weak_ptr<SceneObject> weakRoot;
    // Declared outside the block so that the component outlives the local root and child. It is
    // then the one thing here that could still hold the hierarchy through its fields.
    std::shared_ptr<UpLink> link;
    {
        auto root = SceneObject::Create("root");
        auto child = SceneObject::Create("child");
        child->GetTransform()->SetParent(root->GetTransform());
        link = child->AddComponent<UpLink>();
        // From here there is a cycle: the root leads to the child, the child to this component,
        // and the component back to the root. Unless teardown empties these fields, the root
        // cannot be freed.
        link->root = root;
        link->rootTransform = root->GetTransform()->SharedAs<Transform>();
        link->chain = {root, child};
        weakRoot = root;
        DestroyImmediate(root.get());
    }
    EXPECT_TRUE(weakRoot.expired()) << "the destroyed hierarchy is freed once nobody outside holds it";
    EXPECT_FALSE(link->root);
    EXPECT_FALSE(link->rootTransform);
    EXPECT_TRUE(link->chain.empty());
    EXPECT_TRUE(link->rootSeenInOnDestroy) << "OnDestroy still sees the references";
}

}  // namespace
}  // namespace engine
