// Scalar helpers, colours and bounds at the edges where they are easy to get wrong.
#include <gtest/gtest.h>

#include "engine/core/Math.h"

namespace engine {
namespace {

TEST(Math, ScalarHelpersAtTheirEdges) {
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(350, 10), 20);
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(10, 350), -20);
    EXPECT_FLOAT_EQ(Mathf::Repeat(-1, 360), 359);
    EXPECT_FLOAT_EQ(Mathf::PingPong(3, 2), 1);
    EXPECT_FLOAT_EQ(Mathf::InverseLerp(5, 5, 7), 0);  // an empty range does not divide by zero
    EXPECT_FLOAT_EQ(Mathf::InverseLerp(0, 10, 15), 1);
    EXPECT_FLOAT_EQ(Mathf::MoveTowards(0, 10, 3), 3);
    EXPECT_FLOAT_EQ(Mathf::MoveTowards(9, 10, 3), 10);
    EXPECT_EQ(Mathf::NextPowerOfTwo(513), 1024);
    EXPECT_EQ(Mathf::ClosestPowerOfTwo(700), 512);
    EXPECT_TRUE(Mathf::Approximately(1.0f, 1.0f + 1e-7f));
    EXPECT_FALSE(Mathf::Approximately(1.0f, 1.001f));
}

TEST(Math, ColoursParseAndPrintHtmlForms) {
    Color c;
    ASSERT_TRUE(Color::TryParseHtml("#FF800040", c));
    EXPECT_FLOAT_EQ(c.r, 1.0f);
    EXPECT_NEAR(c.g, 128 / 255.0f, 1e-6f);
    EXPECT_NEAR(c.a, 64 / 255.0f, 1e-6f);
    EXPECT_EQ(c.ToHtmlRGBA(), "FF800040");
    ASSERT_TRUE(Color::TryParseHtml("00ff00", c));
    EXPECT_EQ(c, Color(0, 1, 0, 1));
    for (const char* bad : {"", "#", "#12345", "#GG0000", "#1234567"}) {
        EXPECT_FALSE(Color::TryParseHtml(bad, c)) << bad;
    }
}

TEST(Math, BoundsPlanesAndRays) {
    Bounds b({0, 0, 0}, {2, 2, 2});
    b.Encapsulate(Vector3(3, 0, 0));
    EXPECT_EQ(b.Min(), Vector3(-1, -1, -1));
    EXPECT_EQ(b.Max(), Vector3(3, 1, 1));
    // A quarter turn about y swaps the box's x and z extents.
    Bounds turned =
        Bounds({0, 0, 0}, {4, 2, 2}).Transformed(Matrix::TRS({0, 0, 0}, Quat::Euler(0, 90, 0), {1, 1, 1}));
    EXPECT_NEAR(turned.extents.x, 1, 1e-5);
    EXPECT_NEAR(turned.extents.z, 2, 1e-5);

    Plane ground(Vec::Up, Vector3(0, 0, 0));
    float enter = 0;
    EXPECT_TRUE(ground.Raycast(Ray({0, 5, 0}, {0, -1, 0}), enter));
    EXPECT_FLOAT_EQ(enter, 5);
    EXPECT_FALSE(ground.Raycast(Ray({0, 5, 0}, {1, 0, 0}), enter));  // parallel
    EXPECT_FALSE(ground.Raycast(Ray({0, 5, 0}, {0, 1, 0}), enter));  // pointing away
}

TEST(Math, ProjectionMapsNearAndFarToMinusAndPlusW) {
    Matrix4x4 p = Matrix::Perspective(60, 1.5f, 0.5f, 100);
    // Camera space looks along −z.
    Vector4 nearPoint = p * Vector4(0, 0, -0.5f, 1);
    Vector4 farPoint = p * Vector4(0, 0, -100, 1);
    EXPECT_NEAR(nearPoint.z / nearPoint.w, -1, 1e-5);
    EXPECT_NEAR(farPoint.z / farPoint.w, 1, 1e-5);
    // A camera at the origin looking along +z sees a point ahead at camera-space z < 0.
    Matrix4x4 view = Matrix::WorldToCamera({0, 0, 0}, Quat::Identity);
    EXPECT_NEAR(Matrix::MultiplyPoint(view, {0, 0, 5}).z, -5, 1e-5);
    EXPECT_NEAR(Matrix::MultiplyPoint(view, {1, 0, 0}).x, 1, 1e-5);
}

}  // namespace
}  // namespace engine
