#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include <nimbrel/engine/placement.h>

namespace nimbrel {
namespace {

std::uint64_t Bits(Vector2 v) {
    return (std::uint64_t{std::bit_cast<std::uint32_t>(v.x)} << 32) |
           std::bit_cast<std::uint32_t>(v.y);
}

TEST(Placement, TheIdentityLeavesEveryValueAlone) {
    const Placement identity;
    EXPECT_TRUE(identity.IsIdentity());
    EXPECT_TRUE(Placement(0.0f, 0.0f, 0.0f, 1.0f).IsIdentity());
    // -0 as origin is not the identity's bits: it is placed, if to the same spot.
    EXPECT_FALSE(Placement(-0.0f, 0.0f, 0.0f, 1.0f).IsIdentity());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const Vector2 p : {Vector2(-0.0f, 3.5f), Vector2(nan, 1.0f), Vector2(inf, -inf)}) {
        EXPECT_EQ(Bits(p), Bits(identity.Map(p)));
        EXPECT_EQ(Bits(p), Bits(identity.Turn(p)));
        EXPECT_EQ(Bits(p), Bits(Placement::Carry(identity, identity, p)));
    }
}

TEST(Placement, MapsTurnsClockwiseAndScales) {
    // A quarter turn takes right (+x) to down (+y) on the screen.
    const Placement placed(100.0f, 50.0f, 1.5707964f, 2.0f);
    const Vector2 p = placed.Map(Vector2(10.0f, 0.0f));
    EXPECT_NEAR(p.x, 100.0f, 1e-5f);
    EXPECT_EQ(p.y, 70.0f);
    const Vector2 v = placed.Turn(Vector2(0.0f, 3.0f));
    EXPECT_EQ(v.x, -6.0f);
    EXPECT_NEAR(v.y, 0.0f, 1e-6f);
    EXPECT_EQ(placed.Length(4.0f), 8.0f);
    // The emission point itself does not move under TurnAbout; an offset from it does.
    EXPECT_EQ(Bits(Vector2(7.0f, 9.0f)), Bits(placed.TurnAbout({7.0f, 9.0f}, {7.0f, 9.0f})));
    const Vector2 q = placed.TurnAbout({7.0f, 9.0f}, {8.0f, 9.0f});
    EXPECT_NEAR(q.x, 7.0f, 1e-6f);
    EXPECT_EQ(q.y, 11.0f);
}

TEST(Placement, CarryFromTheIdentityIsMapAndCarryBackReturnsNearby) {
    const Placement identity;
    const Placement a(312.25f, -40.0f, 0.75f, 1.5f);
    const Placement b(-20.0f, 600.5f, -2.25f, 0.5f);
    for (const Vector2 p : {Vector2(0.0f, 0.0f), Vector2(13.5f, -7.25f), Vector2(-400.0f, 3.0f)}) {
        // The same expression, bit for bit, as mapping the file's point.
        EXPECT_EQ(Bits(a.Map(p)), Bits(Placement::Carry(identity, a, p)));
        EXPECT_EQ(Bits(a.Turn(p)), Bits(Placement::CarryTurn(identity, a, p)));
        const Vector2 there = Placement::Carry(a, b, a.Map(p));
        const Vector2 direct = b.Map(p);
        EXPECT_NEAR(there.x, direct.x, 1e-3f);
        EXPECT_NEAR(there.y, direct.y, 1e-3f);
        const Vector2 back = Placement::Carry(b, a, there);
        EXPECT_NEAR(back.x, a.Map(p).x, 1e-3f);
        EXPECT_NEAR(back.y, a.Map(p).y, 1e-3f);
    }
}

}  // namespace
}  // namespace nimbrel
