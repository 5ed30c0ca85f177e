#include <gtest/gtest.h>

#include <limits>
#include <string>

#include <nimbrel/engine/detail/segments_cross.h>
#include <nimbrel/engine/spot_emitter.h>
#include <nimbrel/engine/warps/sw_deflector_line.h>
#include "tests/engine/test_support.h"

namespace nimbrel {
namespace {

using test::FromBits;

constexpr float kBounce = 0.6f;
constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

struct Wall {
    float x1, y1, x2, y2;
};

TEST(SW_DeflectorLine, DirectionPointsTowardGrowingXAlongTheWall) {
    // 25 / sqrt(10625) and 100 / sqrt(10625), each rounded.
    const float across = 0.24253562f;
    const float along = 0.9701425f;
    struct Case {
        Wall wall;
        Vector2 direction;
    };
    const Case cases[] = {
        {{25, 150, 75, 150}, {1, 0}},            // the cup's bottom
        {{100, 50, 0, 50}, {1, 0}},              // the rim, from end to start
        {{0, 50, 25, 150}, {across, along}},     // the left side
        {{75, 150, 100, 50}, {across, -along}},  // the right side
        {{10, 0, 10, 100}, {0, 1}},              // equal x: from start to end
        {{10, 100, 10, 0}, {0, -1}},
        {{50, 50, 50, 50}, {0, 0}},  // zero length
    };
    for (const Case& c : cases) {
        SW_DeflectorLine wall("Wall", c.wall.x1, c.wall.y1, c.wall.x2, c.wall.y2, kBounce);
        EXPECT_TRUE(wall.IsCollisionWarp());
        EXPECT_SAME_VECTOR(c.direction, wall.Direction())
            << "wall (" << c.wall.x1 << ", " << c.wall.y1 << ")-(" << c.wall.x2 << ", " << c.wall.y2
            << ")";
    }
}

TEST(SW_DeflectorLine, BouncesAPathThatCrossesTheWallOnThePixelGrid) {
    struct Case {
        const char* what;
        Wall wall;
        Vector2 position;
        Vector2 velocity;
        WarpResult result;
        Vector2 after;  // velocity after the application
    };
    const Wall bottom{25, 150, 75, 150};
    const Wall vertical{10, 0, 10, 100};
    const WarpResult hit = WarpResult::Contact;
    const WarpResult miss = WarpResult::NoContact;
    const Case cases[] = {
        {"falling through the bottom", bottom, {50, 149}, {0.5f, 2}, hit, {0.3f, -1.2f}},
        {"bounced, now leaving", bottom, {50, 149}, {0.3f, -1.2f}, miss, {0.3f, -1.2f}},
        {"stopping a pixel short", bottom, {50, 147}, {0.5f, 1.5f}, miss, {0.5f, 1.5f}},
        // Already below, but the crossing truncates into both boxes. Not quite (0.06, -0.3):
        // (0.1, -0.5) times 0.6, rounded.
        {"starting beyond",
         bottom,
         {50.5f, 150.2f},
         {0.1f, 0.5f},
         hit,
         {FromBits(0x3d75c290), -0.3f}},
        {"falling onto the right side",
         {75, 150, 100, 50},
         {80, 129.5f},
         {0, 1},
         hit,
         {FromBits(0xbe909090), FromBits(0x3f078787)}},  // about (-0.28235292, 0.52941173)
        // The mirrored velocity is rounded to float before the bounce multiplies it: x is not
        // the product rounded once (0xbec6c6c7).
        {"into the cup's left side",
         {0, 50, 25, 150},
         {17, 120},
         {1, 0.5f},
         hit,
         {FromBits(0xbec6c6c8), FromBits(0x3f0c0c0d)}},
        {"crossing a vertical wall", vertical, {8, 50}, {4, 1}, hit, {-2.4f, 0.6f}},
        {"along a vertical wall", vertical, {10, 50}, {0, 5}, miss, {0, 5}},
        {"parallel", bottom, {30, 140}, {1, 0}, miss, {1, 0}},
        {"on the wall's line", bottom, {30, 150}, {1, 0}, miss, {1, 0}},
        {"at rest on the wall", bottom, {50, 150}, {0, 0}, hit, {0, 0}},
        {"into a zero-length wall", {50, 50, 50, 50}, {49, 49.5f}, {2, 1}, hit, {-1.2f, -0.6f}},
    };
    for (const Case& c : cases) {
        SW_DeflectorLine wall("Wall", c.wall.x1, c.wall.y1, c.wall.x2, c.wall.y2, kBounce);
        Particle p;
        p.position = c.position;
        p.velocity = c.velocity;
        p.age = 12;
        EXPECT_EQ(c.result, wall.Apply(p)) << c.what;
        EXPECT_SAME_VECTOR(c.after, p.velocity) << c.what;
        EXPECT_SAME_VECTOR(c.position, p.position) << c.what;
        EXPECT_EQ(12, p.age) << c.what;
    }
}

// Paths whose float boxes miss a wall's but whose truncated boxes touch it, and paths just past
// the truncated edges: a quick test of the boxes must keep the first and may drop the second.
TEST(SW_DeflectorLine, TestsPathsAtTheEdgesOfTheWallsPixelBox) {
    struct Case {
        const char* what;
        Wall wall;
        Vector2 position;
        Vector2 velocity;
        bool hit;
    };
    const Wall bottom{25, 150, 75, 150};      // x 25 to 75 at y 150
    const Wall negative{-20, -5, -0.5f, -5};  // x -20 to 0 (-0.5 truncated) at y -5
    const Wall axis{-10, 0, 10, 0};           // x -10 to 10 at y 0
    const Case cases[] = {
        {"below the floor, truncated onto it", bottom, {50.5f, 150.2f}, {0.1f, 0.5f}, true},
        {"past the end, truncated onto it", bottom, {75.5f, 149}, {0.4f, 2}, true},
        {"a pixel past the end", bottom, {76, 149}, {0.4f, 2}, false},
        {"short of the start", bottom, {24.5f, 149}, {0, 2}, false},
        {"at the start", bottom, {25, 149}, {0, 2}, true},
        {"positive x truncated onto -0.5's 0", negative, {0.9f, -4}, {0, -2}, true},
        {"a pixel beyond it", negative, {1, -4}, {0, -2}, false},
        {"from the wall's height on", negative, {-10, -5}, {0, 1}, true},
        {"from just past it", negative, {-10, -4.99f}, {0, 1}, false},
        {"above y 0, truncated onto it", axis, {3, -0.7f}, {0, 0.5f}, true},
        {"from -1 to -0.5", axis, {3, -1}, {0, 0.5f}, true},
        {"from -1.5 to -1.1", axis, {3, -1.5f}, {0, 0.4f}, false},
    };
    for (const Case& c : cases) {
        SW_DeflectorLine wall("Wall", c.wall.x1, c.wall.y1, c.wall.x2, c.wall.y2, kBounce);
        Particle p;
        p.position = c.position;
        p.velocity = c.velocity;
        const Vector2 next(c.position.x + c.velocity.x, c.position.y + c.velocity.y);
        ASSERT_EQ(c.hit, SegmentsCross(c.position.x, c.position.y, next.x, next.y, c.wall.x1,
                                       c.wall.y1, c.wall.x2, c.wall.y2, nullptr))
            << c.what;
        EXPECT_EQ(c.hit ? WarpResult::Contact : WarpResult::NoContact, wall.Apply(p)) << c.what;
    }
}

TEST(SegmentsCross, ReportsTheCrossingPointOfTheLines) {
    struct Case {
        Wall path;
        Wall wall;
        bool crosses;
        Vector2 crossing;
    };
    const Case cases[] = {
        {{50, 149, 50.5f, 151}, {25, 150, 75, 150}, true, {50.25f, 150}},
        {{50, 147, 50.5f, 148.5f}, {25, 150, 75, 150}, false, {51, 150}},  // written all the same
        {{50.5f, 150.2f, 50.5f + 0.1f, 150.2f + 0.5f},
         {25, 150, 75, 150},
         true,
         {FromBits(0x4249d70b), 150}},  // about 50.46
        {{80, 129.5f, 80, 130.5f}, {75, 150, 100, 50}, true, {80, 130}},
        {{8, 50, 12, 51}, {10, 0, 10, 100}, true, {10, 50.5f}},
        // Against the cup's left side; the slopes are rounded to float before they are combined.
        {{8, 40, 8 + 0.3f, 42},
         {0, 50, 25, 150},
         false,
         {FromBits(0x41be000e), FromBits(0x43110007)}},
        // A point path on a horizontal wall: both lines horizontal, the second one's height wins.
        {{50, 151.2f, 50, 151.2f}, {25, 150, 75, 150}, false, {50, 150}},
        // A point path takes its own height exactly, not the wall's height at its x (130).
        {{80, 130.7f, 80, 130.7f}, {75, 150, 100, 50}, true, {80, 130.7f}},
    };
    for (const Case& c : cases) {
        Vector2 crossing(-1.0f, -1.0f);
        EXPECT_EQ(c.crosses, SegmentsCross(c.path.x1, c.path.y1, c.path.x2, c.path.y2, c.wall.x1,
                                           c.wall.y1, c.wall.x2, c.wall.y2, &crossing))
            << "path from (" << c.path.x1 << ", " << c.path.y1 << ")";
        EXPECT_SAME_VECTOR(c.crossing, crossing);
        EXPECT_EQ(c.crosses, SegmentsCross(c.path.x1, c.path.y1, c.path.x2, c.path.y2, c.wall.x1,
                                           c.wall.y1, c.wall.x2, c.wall.y2, nullptr));
    }
    // Two vertical lines, or two parallel ones, have no crossing point to write.
    Vector2 untouched(-1.0f, -1.0f);
    EXPECT_FALSE(SegmentsCross(10, 50, 10, 55, 10, 0, 10, 100, &untouched));
    EXPECT_FALSE(SegmentsCross(30, 140, 31, 140, 25, 150, 75, 150, &untouched));
    EXPECT_FALSE(SegmentsCross(0, 0, 1, 1, 5, 5, 6, 6, &untouched));  // on one line
    EXPECT_SAME_VECTOR(Vector2(-1.0f, -1.0f), untouched);
}

TEST(SW_DeflectorLine, AParticleAtRestOnAWallNeverMovesInAStep) {
    SpotEmitter emitter("e", 1, 1);
    emitter.Lifetime() = 10;
    SW_DeflectorLine wall("Wall2", 25, 150, 75, 150, kBounce);
    emitter.AddWarp(&wall);
    ASSERT_TRUE(emitter.Emit());
    emitter.Particles()[0].position = Vector2(50.0f, 150.0f);
    emitter.Particles()[0].velocity = Vector2();
    emitter.Step();
    emitter.Step();
    EXPECT_SAME_VECTOR(Vector2(50.0f, 150.0f), emitter.Particles()[0].position);
    EXPECT_EQ(2, emitter.Particles()[0].age);
}

TEST(PointInBox, TruncatesEveryCoordinateTowardZero) {
    struct Case {
        float px, py, ax, ay, bx, by;
        bool inside;
    };
    const float lowest = -2147483648.0f;  // the smallest 32-bit integer, exactly
    const float highest = 2147483520.0f;  // the largest float below 2^31
    const Case cases[] = {
        {-0.5f, 0, 0, 0, 10, 10, true},
        {10.9f, 5, 0, 0, 10, 10, true},
        {11, 5, 0, 0, 10, 10, false},
        {-1, 0, 0, 0, 10, 10, false},
        {0.2f, 0.2f, 0.5f, 0.5f, 10.5f, 10.5f, true},
        {5, 5, 10, 10, 0, 0, true},  // the corners in either order
        {5, -0.9f, 10, 0, 0, -3, true},
        {lowest, highest, lowest, 0, 0, highest, true},
        // Beyond the 32-bit integers, or not a number: outside every box.
        {2147483648.0f, 5, 0, 0, 10, 10, false},
        {2147483648.0f, 0, lowest, 0, 0, 0, false},  // 2^31 is not the smallest integer
        {5, -3e9f, 0, 0, 10, 10, false},
        {5, 5, 0, 0, 3e9f, 10, false},
        {5, 5, -kInf, 0, 10, 10, false},
        {kNaN, 5, 0, 0, 10, 10, false},
        {5, 5, 0, kNaN, 10, 10, false},
        {5, 5, 0, 0, 10, kNaN, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.inside, PointInBox(c.px, c.py, c.ax, c.ay, c.bx, c.by))
            << "point (" << c.px << ", " << c.py << "), box (" << c.ax << ", " << c.ay << ")-("
            << c.bx << ", " << c.by << ")";
    }
}

TEST(SW_DeflectorLine, UnrepresentableValuesMakeNoContact) {
    struct Case {
        Wall wall;
        Vector2 position;
        Vector2 velocity;
    };
    const Case cases[] = {
        {{25, 150, 75, 150}, {kNaN, 149}, {0.5f, 2}}, {{25, 150, 75, 150}, {50, 149}, {kNaN, kNaN}},
        {{25, 150, 75, 150}, {kInf, 149}, {0.5f, 2}}, {{25, 150, 75, 150}, {50, -kInf}, {0, kInf}},
        {{25, 150, 75, 150}, {3e9f, 149}, {1, 2}},  // its path is vertical at 3e9
        {{0, 50, 1e30f, 50}, {10, 49}, {0, 2}},     // the wall's box is beyond the integers
        {{kNaN, 0, 10, 100}, {8, 50}, {4, 1}},        {{-kInf, 0, kInf, 100}, {8, 50}, {4, 1}},
    };
    for (const Case& c : cases) {
        SW_DeflectorLine wall("Wall", c.wall.x1, c.wall.y1, c.wall.x2, c.wall.y2, kBounce);
        Particle p;
        p.position = c.position;
        p.velocity = c.velocity;
        EXPECT_EQ(WarpResult::NoContact, wall.Apply(p))
            << "particle at (" << c.position.x << ", " << c.position.y << ")";
    }
}

}  // namespace
}  // namespace nimbrel
