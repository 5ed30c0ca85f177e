// An attractor applied from many points at once must change the velocity exactly as applying it
// from each point in turn does, whatever the points: the batch is evaluated lane by lane in SIMD.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/particle.h"
#include "engine/warps/sw_point_attractor.h"

namespace nimbrel {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

float NaNWithBits(std::uint32_t bits) {
    return std::bit_cast<float>(bits);
}

struct AttractorCase {
    const char* name;
    float strength;
    std::int32_t exponent;
    float maxRange;
    float minRange;
};

// Points around a particle at (3, 4): on it, at either limit, far, at NaNs of both signs and
// different payloads, infinite and huge; more than one chunk of them.
std::vector<Vector2> AwkwardPoints() {
    const float odd[] = {3.0f,
                         4.0f,
                         3.0f + 0x1p-20f,
                         -0.0f,
                         0.0f,
                         13.0f,
                         14.0f,
                         -7.0f,
                         1e30f,
                         -3e38f,
                         kInf,
                         -kInf,
                         NaNWithBits(0x7fc00001u),
                         NaNWithBits(0xffc00002u),
                         NaNWithBits(0x7fa00003u)};
    std::vector<Vector2> points;
    for (const float x : odd) {
        for (const float y : odd) {
            points.emplace_back(x, y);
        }
    }
    // Sources spread over the whole range, some beyond it.
    for (std::int32_t k = 0; k < 150; ++k) {
        points.emplace_back(3.0f + static_cast<float>(k % 23) * 0.73f - 8.0f,
                            4.0f + static_cast<float>(k % 17) * 0.91f - 7.5f);
    }
    return points;
}

TEST(AttractorBatch, GivesTheVelocityOfOneApplicationPerPoint) {
    const AttractorCase cases[] = {
        {"repel, squared falloff, range 8", -0.03f, 2, 8.0f, -1.0f},
        {"attract, linear falloff, range 10", 0.003f, 1, 10.0f, -1.0f},
        {"no falloff, no limits", 0.5f, 0, -1.0f, -1.0f},
        {"steep falloff to infinity", 1.0f, 40, -1.0f, -1.0f},
        {"negative exponent, band", 2.0f, -3, 12.0f, 1.0f},
        {"zero range", 1.0f, 1, 0.0f, -1.0f},
        {"NaN range is no limit", 1.0f, 1, std::numeric_limits<float>::quiet_NaN(), 0.0f},
    };
    const std::vector<Vector2> points = AwkwardPoints();
    // -0 and a signalling NaN: a point that does not act must leave them as they are.
    const Vector2 startVelocities[] = {Vector2(0.25f, -0.5f), Vector2(-0.0f, -0.0f),
                                       Vector2(NaNWithBits(0x7fc00009u), 1.0f),
                                       Vector2(2.0f, NaNWithBits(0xffa00009u))};
    for (const AttractorCase& c : cases) {
        for (const Vector2 start : startVelocities) {
            SW_PointAttractor attractor("A", 0.0f, 0.0f, c.strength, c.exponent);
            attractor.MaxRange() = c.maxRange;
            attractor.MinRange() = c.minRange;
            Particle walked;
            walked.position = Vector2(3.0f, 4.0f);
            walked.velocity = start;
            Particle batched = walked;
            for (const Vector2 p : points) {
                attractor.PositionX() = p.x;
                attractor.PositionY() = p.y;
                attractor.Apply(walked);
            }
            attractor.ApplyFromEach(batched, points.data(),
                                    static_cast<std::int32_t>(points.size()));
            EXPECT_EQ(std::bit_cast<std::uint64_t>(walked.velocity),
                      std::bit_cast<std::uint64_t>(batched.velocity))
                << c.name << ": expected (" << walked.velocity.x << ", " << walked.velocity.y
                << "), got (" << batched.velocity.x << ", " << batched.velocity.y << ")";
        }
    }
}

// NaNs poison the sum, so the table above ends in NaN for most cases: each point alone shows
// every change, NaN bits included, with ranges up to the falloff's start at 10 and past it.
TEST(AttractorBatch, EveryPointAloneGivesTheSameChange) {
    SW_PointAttractor attractor("A", 0.0f, 0.0f, -0.03f, 2);
    for (const float range : {1e31f, 10.0f, 14.0f}) {
        attractor.MaxRange() = range;
        for (const Vector2 p : AwkwardPoints()) {
            for (const Vector2 at : {Vector2(3.0f, 4.0f), Vector2(NaNWithBits(0xffc00005u), 4.0f),
                                     Vector2(3.0f, NaNWithBits(0x7fc00006u))}) {
                Particle walked;
                walked.position = at;
                // A signalling NaN, which a point out of range must leave signalling.
                walked.velocity = Vector2(0.125f, NaNWithBits(0x7fa00007u));
                Particle batched = walked;
                attractor.PositionX() = p.x;
                attractor.PositionY() = p.y;
                attractor.Apply(walked);
                attractor.ApplyFromEach(batched, &p, 1);
                EXPECT_EQ(std::bit_cast<std::uint64_t>(walked.velocity),
                          std::bit_cast<std::uint64_t>(batched.velocity))
                    << "point (" << p.x << ", " << p.y << ") particle (" << at.x << ", " << at.y
                    << "): expected (" << walked.velocity.x << ", " << walked.velocity.y
                    << "), got (" << batched.velocity.x << ", " << batched.velocity.y << ")";
            }
        }
    }
}

}  // namespace
}  // namespace nimbrel
