// An attractor applied from many points at once must change the velocity exactly as applying it
// from each point in turn does, whatever the points: the batch is evaluated lane by lane in SIMD.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include <nimbrel/engine/detail/attractor_rule.h>
#include <nimbrel/engine/detail/point_force.h>
#include <nimbrel/engine/particle.h>
#include <nimbrel/engine/warps/sw_point_attractor.h>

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

const AttractorCase kCases[] = {
    {"repel, squared falloff, range 8", -0.03f, 2, 8.0f, -1.0f},
    {"attract, linear falloff, range 10", 0.003f, 1, 10.0f, -1.0f},
    {"attract, linear falloff, range 14", 0.003f, 1, 14.0f, -1.0f},
    {"repel, squared falloff, range 14", -0.03f, 2, 14.0f, -1.0f},
    {"repel, squared falloff, range 1e31", -0.03f, 2, 1e31f, -1.0f},
    {"no falloff, no limits", 0.5f, 0, -1.0f, -1.0f},
    {"steep falloff to infinity", 1.0f, 40, -1.0f, -1.0f},
    {"negative exponent, band", 2.0f, -3, 12.0f, 1.0f},
    {"zero range", 1.0f, 1, 0.0f, -1.0f},
    {"NaN range is no limit", 1.0f, 1, std::numeric_limits<float>::quiet_NaN(), 0.0f},
    // The walk stops multiplying once the falloff is infinite; a batch that ran through the
    // exponent would take hours here.
    {"largest exponent", 1.0f, std::numeric_limits<std::int32_t>::max(), -1.0f, -1.0f},
    {"largest exponent, band", -1.0f, std::numeric_limits<std::int32_t>::max(), 10.5f, 0.5f},
};

TEST(AttractorBatch, GivesTheVelocityOfOneApplicationPerPoint) {
    const std::vector<Vector2> points = AwkwardPoints();
    // -0 and a signalling NaN: a point that does not act must leave them as they are.
    const Vector2 startVelocities[] = {Vector2(0.25f, -0.5f), Vector2(-0.0f, -0.0f),
                                       Vector2(NaNWithBits(0x7fc00009u), 1.0f),
                                       Vector2(2.0f, NaNWithBits(0xffa00009u))};
    for (const AttractorCase& c : kCases) {
        for (const Vector2 start : startVelocities) {
            SW_PointAttractor attractor("A", 0.0f, 0.0f, c.strength, c.exponent);
            attractor.MaxRange() = c.maxRange;
            attractor.MinRange() = c.minRange;
            Particle walked;
            walked.position = Vector2(3.0f, 4.0f);
            walked.velocity = start;
            Particle batched = walked;
            Particle pieced = walked;
            for (const Vector2 p : points) {
                attractor.PositionX() = p.x;
                attractor.PositionY() = p.y;
                attractor.Apply(walked);
            }
            // All at once (chunks of SIMD lanes), and in batches of 1 to 5 (few points are
            // worked out one by one).
            detail::ApplyFromEach(attractor.Settings(), batched, points.data(),
                                  static_cast<std::int32_t>(points.size()));
            const auto size = static_cast<std::int32_t>(points.size());
            for (std::int32_t at = 0, piece = 1; at < size; at += piece, piece = piece % 5 + 1) {
                detail::ApplyFromEach(attractor.Settings(), pieced, points.data() + at,
                                      std::min(piece, size - at));
            }
            const std::pair<const char*, const Particle*> results[] = {{"at once", &batched},
                                                                       {"in pieces", &pieced}};
            for (const auto& [how, result] : results) {
                EXPECT_EQ(std::bit_cast<std::uint64_t>(walked.velocity),
                          std::bit_cast<std::uint64_t>(result->velocity))
                    << c.name << ", " << how << ": expected (" << walked.velocity.x << ", "
                    << walked.velocity.y << "), got (" << result->velocity.x << ", "
                    << result->velocity.y << ")";
            }
        }
    }
}

// NaNs poison the sum, so the test above ends in NaN for most cases: each point alone shows
// every change, NaN bits included, eight times over in one batch (SIMD lanes) and eight times
// one by one.
TEST(AttractorBatch, EveryPointAloneGivesTheSameChange) {
    for (const AttractorCase& c : kCases) {
        SW_PointAttractor attractor("A", 0.0f, 0.0f, c.strength, c.exponent);
        attractor.MaxRange() = c.maxRange;
        attractor.MinRange() = c.minRange;
        for (const Vector2 p : AwkwardPoints()) {
            const std::vector<Vector2> repeated(8, p);
            for (const Vector2 at : {Vector2(3.0f, 4.0f), Vector2(NaNWithBits(0xffc00005u), 4.0f),
                                     Vector2(3.0f, NaNWithBits(0x7fc00006u))}) {
                Particle walked;
                walked.position = at;
                // A signalling NaN, which a point out of range must leave signalling.
                walked.velocity = Vector2(0.125f, NaNWithBits(0x7fa00007u));
                Particle batched = walked;
                Particle single = walked;
                attractor.PositionX() = p.x;
                attractor.PositionY() = p.y;
                for (std::int32_t k = 0; k < 8; ++k) {
                    attractor.Apply(walked);
                    detail::ApplyFromEach(attractor.Settings(), single, &p, 1);
                }
                detail::ApplyFromEach(attractor.Settings(), batched, repeated.data(), 8);
                const std::pair<const char*, const Particle*> results[] = {{"batched", &batched},
                                                                           {"one by one", &single}};
                for (const auto& [how, result] : results) {
                    EXPECT_EQ(std::bit_cast<std::uint64_t>(walked.velocity),
                              std::bit_cast<std::uint64_t>(result->velocity))
                        << c.name << ", " << how << ", point (" << p.x << ", " << p.y
                        << ") particle (" << at.x << ", " << at.y << "): expected ("
                        << walked.velocity.x << ", " << walked.velocity.y << "), got ("
                        << result->velocity.x << ", " << result->velocity.y << ")";
                }
            }
        }
    }
}

// The falloff's product with its shortcut against the product multiplied out, for factors just
// above 1 (millions of products, the mantissas entering binades come round) and beyond.
TEST(RepeatedProduct, IsTheProductMultipliedOut) {
    const auto multipliedOut = [](float r, std::int32_t times) {
        float product = 1.0f;
        for (std::int32_t k = 0; k < times && !std::isinf(product); ++k) {
            product = product * r;
        }
        return product;
    };
    constexpr std::int32_t kLargest = std::numeric_limits<std::int32_t>::max();
    const float factors[] = {1.0f + 0x1p-23f,
                             1.0f + 5 * 0x1p-23f,
                             1.0001f,
                             1.0f + 0x1p-9f,
                             1.1f,
                             1.5f,
                             1.9999999f,
                             2.0f,
                             3.0f,
                             1e30f,
                             kInf};
    for (const float r : factors) {
        for (const std::int32_t times : {0, 1, 2, 64, 65, 1000, 123457, 9999999}) {
            EXPECT_EQ(std::bit_cast<std::uint32_t>(multipliedOut(r, times)),
                      std::bit_cast<std::uint32_t>(detail::RepeatedProduct(r, times)))
                << "r " << r << ", " << times << " times";
        }
    }
    // Far into the shortcut, still finite, and on to infinity.
    const std::pair<float, std::int32_t> longest[] = {{1.0f + 0x1p-23f, 500000000},
                                                      {1.0f + 0x1p-23f, kLargest},
                                                      {1.0f + 5 * 0x1p-23f, 100000000}};
    for (const auto& [r, times] : longest) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(multipliedOut(r, times)),
                  std::bit_cast<std::uint32_t>(detail::RepeatedProduct(r, times)))
            << "r " << r << ", " << times << " times";
    }
}

}  // namespace
}  // namespace nimbrel
