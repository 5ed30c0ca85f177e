#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <vector>

#include <nimbrel/engine/emission_schedule.h>
#include <nimbrel/engine/line_emitter.h>
#include <nimbrel/engine/random_range.h>
#include <nimbrel/engine/rect_emitter.h>
#include <nimbrel/engine/ring_emitter.h>
#include <nimbrel/engine/spot_emitter.h>
#include "tests/engine/test_support.h"

namespace nimbrel {
namespace {

using test::DrawsMadeBy;
using test::FreshDraws;

// The float RandomRange gives for a draw, from its rule. Kept out of line: GCC 12's SLP
// vectorizer, given two calls side by side, drops the rounding of t to a float.
[[gnu::noinline]] float RangeFor(std::int32_t draw, float low, float high) {
    const float t = static_cast<float>(static_cast<double>(draw) / 32767.0);
    return static_cast<float>(static_cast<double>(low) +
                              (static_cast<double>(high) - static_cast<double>(low)) *
                                  static_cast<double>(t));
}

std::vector<std::int32_t> Counts(EmissionSchedule& schedule, int steps) {
    std::vector<std::int32_t> counts;
    for (int s = 0; s < steps; ++s) {
        counts.push_back(schedule.Advance());
    }
    return counts;
}

TEST(EmissionSchedule, FractionalRatesAccumulateWithoutDrift) {
    // Rates and their units of 2^-32 particle, worked out from the floats' bits:
    // 0.1f = 13421773 * 2^-27 and 0.33333334f = 11184811 * 2^-25.
    struct Case {
        float rate;
        std::uint64_t units;
    };
    const Case cases[] = {
        {0.25f, 1ull << 30},
        {0.1f, 13421773ull << 5},
        {0.33333334f, 11184811ull << 7},
        {2.5f, 5ull << 31},
        {0.0f, 0},
    };
    for (const Case& c : cases) {
        EmissionSchedule schedule;
        schedule.SetRate(c.rate);
        EXPECT_EQ(c.units, schedule.RateUnits()) << c.rate;
        std::int64_t total = 0;
        for (std::int64_t n = 1; n <= 1000000; ++n) {
            total += schedule.Advance();
            if (n == 3 || n == 10 || n % 99991 == 0 || n == 1000000) {
                const auto expected =
                    static_cast<std::int64_t>(static_cast<unsigned __int128>(n) * c.units >> 32);
                ASSERT_EQ(expected, total) << "rate " << c.rate << " after " << n << " steps";
            }
        }
    }
    EmissionSchedule quarter;
    quarter.SetRate(0.25f);
    EXPECT_EQ((std::vector<std::int32_t>{0, 0, 0, 1, 0, 0, 0, 1}), Counts(quarter, 8));
    // A rate below 2^-9 rounds to the nearest unit.
    EmissionSchedule tiny;
    tiny.SetRate(1e-10f);
    EXPECT_EQ(0u, tiny.RateUnits());
    tiny.SetRate(3e-10f);
    EXPECT_EQ(1u, tiny.RateUnits());
}

TEST(EmissionSchedule, BurstsRepeatTheirTimesAndTheDurationEndsEverything) {
    EmissionSchedule schedule;
    ASSERT_TRUE(schedule.AddBurst({2, 5, 3, 2}));    // steps 2 and 5
    ASSERT_TRUE(schedule.AddBurst({1, 7, 0, 9}));    // once, at step 1: no repeat
    ASSERT_TRUE(schedule.AddBurst({0, 1, 4, -1}));   // every fourth step, without end
    ASSERT_TRUE(schedule.AddBurst({0, 100, 1, 0}));  // never
    EXPECT_EQ((std::vector<std::int32_t>{1, 7, 5, 0, 1, 5, 0, 0, 1, 0, 0, 0, 1}),
              Counts(schedule, 13));
    schedule.Restart();
    schedule.Duration() = 5;
    schedule.SetRate(1.0f);
    EXPECT_EQ((std::vector<std::int32_t>{2, 8, 6, 1, 2, 0, 0, 0}), Counts(schedule, 8));
    schedule.Duration() = 0;
    schedule.Restart();
    EXPECT_EQ(0, schedule.Advance());
}

TEST(EmissionSchedule, RefusesBadSettingsAndCapsHugeOnes) {
    EmissionSchedule schedule;
    EXPECT_THROW(schedule.SetRate(-1.0f), std::invalid_argument);
    EXPECT_THROW(schedule.SetRate(std::numeric_limits<float>::quiet_NaN()), std::invalid_argument);
    EXPECT_THROW(schedule.AddBurst({-1, 1, 0, 1}), std::invalid_argument);
    EXPECT_THROW(schedule.AddBurst({0, -1, 0, 1}), std::invalid_argument);
    EXPECT_THROW(schedule.AddBurst({0, 1, -1, 1}), std::invalid_argument);
    schedule.SetRate(std::numeric_limits<float>::infinity());
    EXPECT_EQ(EmissionSchedule::kMaxRate, schedule.Rate());
    for (int b = 0; b < EmissionSchedule::kMaxBursts; ++b) {
        EXPECT_TRUE(schedule.AddBurst({0, std::numeric_limits<std::int32_t>::max(), 0, 1}));
    }
    EXPECT_FALSE(schedule.AddBurst({0, 1, 0, 1}));
    EXPECT_EQ(std::numeric_limits<std::int32_t>::max(), schedule.Advance());
}

TEST(EmissionSchedule, TheStepEmitsFirstAndAFullPoolStopsIt) {
    // Rate 2 from a spot emitter without spreads: 2 angle draws per step, and the particles
    // take the step they are emitted in.
    SpotEmitter emitter("e", 5, 0);
    emitter.Lifetime() = 100;
    emitter.Speed() = 1.0f;
    emitter.SetAngleRange(0.0f, 0.0f);
    emitter.Schedule().SetRate(2.0f);
    emitter.Step();
    ASSERT_EQ(2, emitter.ParticleCount());
    EXPECT_EQ(1, emitter.Particles()[0].age);
    EXPECT_SAME_VECTOR(Vector2(1.0f, 0.0f), emitter.Particles()[1].position);
    // A burst far bigger than the pool fills it; the spot emitter's rule spends one angle draw
    // on the full pool.
    emitter.Schedule().AddBurst({1, 1000000, 0, 1});
    EXPECT_EQ(4, DrawsMadeBy([&] { emitter.Step(); }));
    EXPECT_EQ(5, emitter.ParticleCount());
    // Nothing is emitted without a schedule: the Water scene's steps draw nothing.
    SpotEmitter plain("p", 5, 0);
    plain.Lifetime() = 10;
    EXPECT_EQ(0, DrawsMadeBy([&] {
                  for (int s = 0; s < 20; ++s) {
                      plain.Step();
                  }
              }));
}

TEST(LifetimeSpread, EachParticleDrawsItsOwnLifetimeAfterItsSpeed) {
    const std::vector<std::int32_t> draws = FreshDraws(4);
    std::vector<std::int32_t> lifetimes = [] {
        RandomSource source;
        SpotEmitter emitter("e", 10, 0);
        emitter.SetRandomSource(&source);
        emitter.Lifetime() = 10;
        emitter.LifetimeSpread() = -3;  // the sign does not matter
        emitter.EmitCount() = 2;
        emitter.Emit();
        return std::vector<std::int32_t>{emitter.ParticleLifetime(0), emitter.ParticleLifetime(1)};
    }();
    // Draws: angle, lifetime, angle, lifetime; offset = -3 + d * 7 / 32768.
    ASSERT_EQ(2u, lifetimes.size());
    EXPECT_EQ(10 - 3 + draws[1] * 7 / 32768, lifetimes[0]);
    EXPECT_EQ(10 - 3 + draws[3] * 7 / 32768, lifetimes[1]);

    // The step retires each at its own lifetime; the offset moves with its particle.
    SpotEmitter emitter("e", 400, 0);
    emitter.Lifetime() = 20;
    emitter.LifetimeSpread() = 20;
    emitter.EmitCount() = 400;
    emitter.Emit();
    // Each particle is told apart by its x; none moves.
    std::vector<std::int32_t> own;
    for (std::int32_t i = 0; i < 400; ++i) {
        emitter.Particles()[i].position = Vector2(static_cast<float>(i), 0.0f);
        emitter.Particles()[i].velocity = Vector2();
        own.push_back(emitter.ParticleLifetime(i));
        ASSERT_GE(own.back(), 0);
        ASSERT_LE(own.back(), 40);
    }
    EXPECT_GT(std::count(own.begin(), own.end(), 0), 0);
    EXPECT_GT(std::count(own.begin(), own.end(), 40), 0);
    for (std::int32_t step = 1; step <= 42; ++step) {
        emitter.Step();
        std::vector<bool> live(400, false);
        for (std::int32_t i = 0; i < emitter.ParticleCount(); ++i) {
            const Particle& p = emitter.Particles()[i];
            const auto id = static_cast<std::size_t>(p.position.x);
            live[id] = true;
            ASSERT_EQ(own[id], emitter.ParticleLifetime(i)) << "the offset moved with its particle";
            ASSERT_LE(p.age, own[id]);
        }
        for (std::size_t id = 0; id < 400; ++id) {
            ASSERT_TRUE(live[id] || own[id] < step) << "particle " << id << " step " << step;
        }
    }
    // Each retiring step leaves the particles moved into freed slots for the next one.
    for (int step = 0; step < 20 && emitter.ParticleCount() > 0; ++step) {
        emitter.Step();
    }
    EXPECT_EQ(0, emitter.ParticleCount());
    // Huge spreads stay in range.
    SpotEmitter wide("w", 50, 0);
    wide.Lifetime() = std::numeric_limits<std::int32_t>::max();
    wide.LifetimeSpread() = std::numeric_limits<std::int32_t>::min();
    wide.EmitCount() = 50;
    wide.Emit();
    for (std::int32_t i = 0; i < 50; ++i) {
        EXPECT_GE(wide.ParticleLifetime(i), -1);
    }
}

TEST(ShapedEmitters, PlaceByTheirRulesAndHeadOutward) {
    const std::vector<std::int32_t> d = FreshDraws(4);
    struct Result {
        std::vector<Particle> particles;
    };
    // A line from (10, 20) along (100, 0): outward is down the screen.
    const Result line = [] {
        RandomSource source;
        LineEmitter emitter("line", 4, 0);
        emitter.SetRandomSource(&source);
        emitter.PositionX() = 10.0f;
        emitter.PositionY() = 20.0f;
        emitter.SpanX() = 100.0f;
        emitter.Speed() = 2.0f;
        emitter.SetDirection(EmissionDirection::Outward);
        emitter.EmitCount() = 2;
        emitter.Emit();
        return Result{{emitter.Particles()[0], emitter.Particles()[1]}};
    }();
    for (int k = 0; k < 2; ++k) {
        const double t = static_cast<double>(RangeFor(d[k], 0.0f, 1.0f));
        EXPECT_SAME_VECTOR(Vector2(static_cast<float>(10.0 + t * 100.0), 20.0f),
                           line.particles[k].position);
        EXPECT_SAME_VECTOR(Vector2(-0.0f, 2.0f), line.particles[k].velocity);
    }
    // A 40 by 10 rectangle around (0, 0): ox, oy from two draws; outward along (ox, oy).
    const Result rect = [] {
        RandomSource source;
        RectEmitter emitter("rect", 4, 0);
        emitter.SetRandomSource(&source);
        emitter.Width() = 40.0f;
        emitter.Height() = 10.0f;
        emitter.Speed() = 1.0f;
        emitter.SetDirection(EmissionDirection::Outward);
        emitter.Emit();
        return Result{{emitter.Particles()[0]}};
    }();
    const float ox = RangeFor(d[0], -20.0f, 20.0f);
    const float oy = RangeFor(d[1], -5.0f, 5.0f);
    EXPECT_SAME_VECTOR(Vector2(ox, oy), rect.particles[0].position);
    EXPECT_SAME_VECTOR(Vector2(ox, oy).Normalized(), rect.particles[0].velocity);
    // A circle of radius 10 on an arc of one angle: no radius draw.
    const Result circle = [] {
        RandomSource source;
        RingEmitter emitter("ring", 4, 0);
        emitter.SetRandomSource(&source);
        emitter.PositionX() = 5.0f;
        emitter.InnerRadius() = 10.0f;
        emitter.OuterRadius() = 10.0f;
        emitter.SetArc(0.0f, 0.0f);
        emitter.Speed() = 3.0f;
        emitter.SetDirection(EmissionDirection::Outward);
        emitter.Emit();
        return Result{{emitter.Particles()[0]}};
    }();
    EXPECT_SAME_VECTOR(Vector2(15.0f, 0.0f), circle.particles[0].position);
    EXPECT_SAME_VECTOR(Vector2(3.0f, 0.0f), circle.particles[0].velocity);
}

TEST(ShapedEmitters, CountTheirDrawsAndSpendNoneOnAFullPool) {
    struct Case {
        const char* what;
        std::function<bool()> emit;
        int draws;
    };
    const auto ring = [](float inner, float outer, std::int32_t capacity, bool outward) {
        return [=] {
            RingEmitter emitter("ring", capacity, 0);
            emitter.InnerRadius() = inner;
            emitter.OuterRadius() = outer;
            emitter.EmitCount() = 3;
            emitter.SpeedSpread() = 1.0f;
            emitter.SetDirection(outward ? EmissionDirection::Outward
                                         : EmissionDirection::AngleRange);
            return emitter.Emit();
        };
    };
    const auto rect = [](std::int32_t capacity) {
        return [=] {
            RectEmitter emitter("rect", capacity, 0);
            emitter.EmitCount() = 3;
            return emitter.Emit();
        };
    };
    const Case cases[] = {
        // Per particle: arc, radius (unless the radii are equal), angle, speed.
        {"ring", ring(2.0f, 8.0f, 10, false), 12},
        {"circle", ring(8.0f, 8.0f, 10, false), 9},
        {"outward ring", ring(2.0f, 8.0f, 10, true), 9},
        {"ring, room for two", ring(2.0f, 8.0f, 2, false), 8},
        {"ring, full", ring(2.0f, 8.0f, 0, false), 0},
        // x, y, angle.
        {"rect", rect(10), 9},
        {"rect, full", rect(0), 0},
    };
    for (const Case& c : cases) {
        bool result = false;
        EXPECT_EQ(c.draws, DrawsMadeBy([&] { result = c.emit(); })) << c.what;
    }
}

TEST(ShapedEmitters, ShapesOfSizeZeroEmitAtThePointAndRingsStayInTheirBand) {
    LineEmitter line("line", 8, 0);
    RectEmitter rect("rect", 8, 0);
    RingEmitter dot("dot", 8, 0);
    for (SpotEmitter* emitter : std::vector<SpotEmitter*>{&line, &rect, &dot}) {
        emitter->PositionX() = 3.5f;
        emitter->PositionY() = -2.25f;
        emitter->Speed() = 1.0f;
        emitter->EmitCount() = 8;
        EXPECT_TRUE(emitter->Emit());
        for (std::int32_t i = 0; i < 8; ++i) {
            EXPECT_SAME_VECTOR(Vector2(3.5f, -2.25f), emitter->Particles()[i].position);
        }
    }
    RingEmitter ring("ring", 2000, 0);
    ring.InnerRadius() = 20.0f;
    ring.OuterRadius() = 30.0f;
    ring.SetArc(0.0f, 1.5707964f);  // the lower right quarter on the screen
    ring.EmitCount() = 2000;
    ring.Emit();
    std::int32_t inner = 0;
    for (std::int32_t i = 0; i < 2000; ++i) {
        const Vector2 p = ring.Particles()[i].position;
        const float r = p.Length();
        ASSERT_GE(r, 19.999f);
        ASSERT_LE(r, 30.001f);
        ASSERT_GE(p.x, -1e-5f);
        ASSERT_GE(p.y, -1e-5f);
        inner += r < 25.0f ? 1 : 0;
    }
    // Even over the area: (25^2 - 20^2) / (30^2 - 20^2) = 45 % lie inside radius 25.
    EXPECT_NEAR(0.45, inner / 2000.0, 0.05);
}

}  // namespace
}  // namespace nimbrel
