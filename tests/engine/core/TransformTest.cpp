// Transform math against hand-computed values: Euler angles, axes, nested parents, re-parenting.
#include <gtest/gtest.h>

#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/testing/World.h"

namespace engine {
namespace {

void ExpectVec(const Vector3& actual, const Vector3& expected, const char* what = "") {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

TEST(Transform, EulerAnglesReadBackInZeroTo360AndRoundTrip) {
    struct Case {
        Vector3 in;
        Vector3 readBack;
    };
    const std::vector<Case> cases = {
        {{0, 0, 0}, {0, 0, 0}},           {{0, 90, 0}, {0, 90, 0}},   {{-30, 0, 0}, {330, 0, 0}},
        {{10, 20, 30}, {10, 20, 30}},     {{0, -90, 0}, {0, 270, 0}}, {{45, 450, -10}, {45, 90, 350}},
        {{80, 200, 300}, {80, 200, 300}},
    };
    for (const auto& c : cases) {
        Quaternion q = Quat::Euler(c.in);
        Vector3 e = Quat::EulerAngles(q);
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(e[i], 0.0f);
            EXPECT_LT(e[i], 360.0f);
        }
        ExpectVec(e, c.readBack, "read back");
        EXPECT_TRUE(Quat::SameRotation(Quat::Euler(e), q));
    }
    // Pitch of 90 degrees (gimbal lock) still round-trips as a rotation.
    Quaternion locked = Quat::Euler(90, 30, 40);
    EXPECT_TRUE(Quat::SameRotation(Quat::Euler(Quat::EulerAngles(locked)), locked));
}

TEST(Transform, AxesFollowTheLeftHandedConventionAndTheZXYOrder) {
    // A yaw of 90 degrees turns forward (0, 0, 1) to the right (1, 0, 0).
    ExpectVec(Quat::Euler(0, 90, 0) * Vec::Forward, {1, 0, 0});
    // A positive pitch turns forward downwards.
    ExpectVec(Quat::Euler(90, 0, 0) * Vec::Forward, {0, -1, 0});
    // A roll of 90 degrees turns right (1, 0, 0) to up.
    ExpectVec(Quat::Euler(0, 0, 90) * Vec::Right, {0, 1, 0});
    // z first, then x, then y: q = Ry · Rx · Rz.
    Quaternion q = Quat::Euler(30, 60, 45);
    Quaternion manual =
        Quat::AngleAxis(60, Vec::Up) * Quat::AngleAxis(30, Vec::Right) * Quat::AngleAxis(45, Vec::Forward);
    EXPECT_TRUE(Quat::SameRotation(q, manual));

    testing::World world;
    auto o = SceneObject::Create("o");
    o->GetTransform()->SetEulerAngles({0, 90, 0});
    ExpectVec(o->GetTransform()->Forward(), {1, 0, 0});
    ExpectVec(o->GetTransform()->Right(), {0, 0, -1});
    ExpectVec(o->GetTransform()->Up(), {0, 1, 0});
    // LookRotation gives that forward back.
    ExpectVec(Quat::LookRotation({0, 0, -1}) * Vec::Forward, {0, 0, -1});
}

TEST(Transform, NestedParentsComposePlacement) {
    testing::World world;
    auto a = SceneObject::Create("a");
    auto b = SceneObject::Create("b");
    auto c = SceneObject::Create("c");
    Transform* ta = a->GetTransform();
    Transform* tb = b->GetTransform();
    Transform* tc = c->GetTransform();
    tb->SetParent(ta);
    tc->SetParent(tb);
    ta->SetLocalPosition({1, 0, 0});
    ta->SetLocalEulerAngles({0, 90, 0});
    ta->SetLocalScale({2, 2, 2});
    tb->SetLocalPosition({0, 0, 1});  // a's forward is +x, scaled by 2: (1,0,0) + (2,0,0)
    tc->SetLocalPosition({0, 1, 0});
    tc->SetLocalEulerAngles({0, 90, 0});
    ExpectVec(tb->Position(), {3, 0, 0}, "b");
    ExpectVec(tc->Position(), {3, 2, 0}, "c");
    ExpectVec(tc->Forward(), {0, 0, -1}, "c forward: two quarter turns");
    ExpectVec(tc->LossyScale(), {2, 2, 2});
    ExpectVec(tc->InverseTransformPoint(tc->Position()), {0, 0, 0});
    ExpectVec(tb->TransformPoint({0, 0, 1}), {5, 0, 0});
    ExpectVec(tb->InverseTransformPoint({5, 0, 0}), {0, 0, 1});
    ExpectVec(tb->TransformDirection({0, 0, 1}), {1, 0, 0});
    ExpectVec(tb->TransformVector({0, 0, 1}), {2, 0, 0});
    ExpectVec(Matrix::MultiplyPoint(ta->LocalToWorldMatrix(), {0, 0, 1}), {3, 0, 0});

    // Moving a parent moves what is below it (the cached world placement is refreshed).
    ta->SetLocalPosition({0, 0, 0});
    ExpectVec(tc->Position(), {2, 2, 0});
    // Setting a child's world position accounts for the parents: b maps p to R90·2·(p + (0, 0, 1)).
    tc->SetPosition({0, 0, 0});
    ExpectVec(tc->LocalPosition(), {0, 0, -1});
}

TEST(Transform, ReparentingKeepsWorldOrLocalPlacement) {
    testing::World world;
    auto p = SceneObject::Create("p");
    p->GetTransform()->SetPosition({10, 0, 0});
    p->GetTransform()->SetEulerAngles({0, 180, 0});
    auto keepWorld = SceneObject::Create("w");
    keepWorld->GetTransform()->SetPosition({1, 1, 1});
    keepWorld->GetTransform()->SetParent(p->GetTransform(), true);
    ExpectVec(keepWorld->GetTransform()->Position(), {1, 1, 1});
    ExpectVec(keepWorld->GetTransform()->LocalPosition(), {9, 1, -1});

    auto keepLocal = SceneObject::Create("l");
    keepLocal->GetTransform()->SetPosition({1, 1, 1});
    keepLocal->GetTransform()->SetParent(p->GetTransform(), false);
    ExpectVec(keepLocal->GetTransform()->LocalPosition(), {1, 1, 1});
    ExpectVec(keepLocal->GetTransform()->Position(), {9, 1, -1});

    // Sibling order and detaching.
    EXPECT_EQ(keepLocal->GetTransform()->GetSiblingIndex(), 1);
    keepLocal->GetTransform()->SetAsFirstSibling();
    EXPECT_EQ(p->GetTransform()->GetChild(0), keepLocal->GetTransform());
    // A transform cannot go under its own descendant.
    p->GetTransform()->SetParent(keepLocal->GetTransform());
    EXPECT_EQ(p->GetTransform()->Parent(), nullptr);
    EXPECT_TRUE(world.Log().Contains(LogType::Error, "own descendant"));
    keepWorld->GetTransform()->SetParent(nullptr);
    ExpectVec(keepWorld->GetTransform()->Position(), {1, 1, 1});
    EXPECT_EQ(world.GetPlayer().ActiveScene().RootCount(), 2);
}

}  // namespace
}  // namespace engine
