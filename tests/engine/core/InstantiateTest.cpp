// Instantiate: a hierarchy is copied with the registered fields of its components, and references inside
// the copied hierarchy point at the copies.
#include <gtest/gtest.h>

#include "engine/core/Behaviour.h"
#include "engine/core/Transform.h"
#include "engine/core/TypeRegistry.h"
#include "engine/testing/World.h"

namespace engine {
namespace {

class Launcher : public Behaviour {
public:
    float speed = 1.0f;
    std::string label;
    std::vector<int> steps;
    std::shared_ptr<Transform> muzzle;  // inside the hierarchy
    std::shared_ptr<Transform> target;  // outside it
    float speedSeenInAwake = -1.0f;
    void Awake() override { speedSeenInAwake = speed; }
};

void RegisterLauncher() {
    TypeBuilder<Launcher, Behaviour>("Test.Launcher")
        .Field("speed", &Launcher::speed)
        .Field("label", &Launcher::label)
        .Field("steps", &Launcher::steps)
        .Field("muzzle", &Launcher::muzzle)
        .Field("target", &Launcher::target);
}

TEST(Instantiate, CopiesFieldsAndRemapsReferencesInsideTheHierarchy) {
    testing::World world;
    RegisterLauncher();
    auto target = SceneObject::Create("Target");
    auto gun = SceneObject::Create("Gun");
    gun->SetLayer(8);
    gun->GetTransform()->SetPosition({1, 2, 3});
    auto muzzle = SceneObject::Create("Muzzle");
    muzzle->GetTransform()->SetParent(gun->GetTransform());
    muzzle->GetTransform()->SetLocalPosition({0, 0, 2});
    auto l = gun->AddComponent<Launcher>();
    l->speed = 7.5f;
    l->label = "main";
    l->steps = {3, 1, 4};
    l->muzzle = muzzle->GetTransform()->SharedAs<Transform>();
    l->target = target->GetTransform()->SharedAs<Transform>();
    l->SetEnabled(false);

    auto copy = Instantiate(*gun);
    ASSERT_NE(copy, gun);
    auto cl = copy->GetComponent<Launcher>();
    ASSERT_TRUE(cl);
    EXPECT_EQ(cl->speed, 7.5f);
    EXPECT_EQ(cl->speedSeenInAwake, 7.5f);  // fields are in place before Awake
    EXPECT_EQ(cl->label, "main");
    EXPECT_EQ(cl->steps, (std::vector<int>{3, 1, 4}));
    EXPECT_FALSE(cl->Enabled());
    EXPECT_EQ(copy->Layer(), 8);
    Transform* copiedMuzzle = copy->GetTransform()->Find("Muzzle");
    ASSERT_NE(copiedMuzzle, nullptr);
    EXPECT_EQ(cl->muzzle.get(), copiedMuzzle);
    EXPECT_EQ(cl->target, l->target);
    EXPECT_EQ(copy->GetTransform()->Position(), Vector3(1, 2, 3));
    EXPECT_EQ(copiedMuzzle->Position(), Vector3(1, 2, 5));

    // The matching component of a copy made from a component.
    auto parent = SceneObject::Create("Parent");
    parent->GetTransform()->SetPosition({10, 0, 0});
    auto viaComponent = Instantiate(*l, parent->GetTransform());
    ASSERT_TRUE(viaComponent);
    EXPECT_EQ(viaComponent->GetTransform()->Parent(), parent->GetTransform());
    EXPECT_EQ(viaComponent->GetTransform()->LocalPosition(), Vector3(1, 2, 3));
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// For the system's own callers as for scripts: a destroyed original or parent is refused before
// anything is copied or moved.
TEST(Instantiate, ADestroyedOriginalOrParentIsRefused) {
    testing::World world;
    auto child = SceneObject::Create("Child");
    auto gone = SceneObject::Create("Gone");
    Destroy(gone.get());
    EXPECT_THROW(Instantiate(*gone), DestroyedObjectError);
    EXPECT_THROW(Instantiate(*gone->GetTransform()), DestroyedObjectError);
    EXPECT_THROW(Instantiate(*child, gone->GetTransform()), DestroyedObjectError);
    EXPECT_THROW(child->GetTransform()->SetParent(gone->GetTransform()), DestroyedObjectError);
    EXPECT_EQ(child->GetTransform()->Parent(), nullptr);
    world.Step();
    EXPECT_FALSE(IsNull(child));
    EXPECT_FALSE(SceneObject::Find("Child(Clone)"));
}

}  // namespace
}  // namespace engine
