/*
 * Checks the storage side of an emitter: a particle pool whose live records fill the low indices,
 * and a warp list that keeps force warps ahead of collision warps. The warp tests register warps
 * by pointer and read the order back through ListOf as one string, so a whole arrangement is
 * compared at once. The pool test builds records with Labelled, overwrites freshly emitted slots
 * with them in Fill, and reads the surviving order with LiveAges. Warps are handed over as raw
 * pointers, so each test keeps its warps alive for as long as it reads the list.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <nimbrel/engine/emitter.h>
#include <nimbrel/engine/spot_emitter.h>
#include <nimbrel/engine/warps/sw_deflector_line.h>
#include <nimbrel/engine/warps/sw_field.h>
#include <nimbrel/engine/warps/sw_particle_forces.h>
#include <nimbrel/engine/warps/sw_point_attractor.h>
#include <nimbrel/engine/warps/sw_speed_multiplier.h>
#include "tests/engine/test_support.h"

#if defined(__SANITIZE_ADDRESS__)
#define NIMBREL_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports the sanitizer through __has_feature. The check has its own nested #if because a
// preprocessor that lacks the macro could not parse the call with its argument, even behind a
// defined() test on the same line.
#define NIMBREL_TEST_ASAN 1
#endif
#endif

#if !defined(NIMBREL_TEST_ASAN)
#include <unistd.h>
#endif

namespace nimbrel {
namespace {

using test::ScriptedWarp;

TEST(Emitter, StartsEmptyWithDefaultSettings) {
    SpotEmitter emitter("Water", 1200, 9);
    EXPECT_EQ(0, emitter.ParticleCount());
    EXPECT_EQ(1200, emitter.ParticleCapacity());
    EXPECT_EQ(0, emitter.WarpCount());
    EXPECT_EQ(9, emitter.WarpCapacity());
    EXPECT_EQ(0, emitter.FirstCollisionWarp());
    EXPECT_EQ(0, emitter.Lifetime());
    EXPECT_EQ(RgbColor{}, emitter.StartColor());
    EXPECT_EQ(RgbColor{}, emitter.EndColor());
    EXPECT_FALSE(emitter.Blend());
    EXPECT_FALSE(emitter.UseImage());
    EXPECT_FALSE(emitter.Sheet().IsLoaded());
    EXPECT_EQ(nullptr, emitter.Child());
    // The loop runs to the capacity, not the count, which is 0 here: the unused slots must be
    // readable and zeroed too.
    for (std::int32_t i = 0; i < emitter.ParticleCapacity(); ++i) {
        const Particle& p = emitter.Particles()[i];
        // ASSERT ends the test at the first bad record instead of printing up to 1200 failures.
        ASSERT_TRUE(p.position.x == 0.0f && p.position.y == 0.0f && p.velocity.x == 0.0f &&
                    p.velocity.y == 0.0f && p.age == 0)
            << "record " << i << " is not zero";
    }
}

TEST(Emitter, CapacityOutOfRangeThrowsNamingTheArgument) {
    struct Case {
        std::int32_t particles;
        std::int32_t warps;
        const char* named;
    };
    const Case cases[] = {
        {-1, 9, "particleCapacity"},
        {std::numeric_limits<std::int32_t>::min(), 0, "particleCapacity"},
        {10, -1, "warpCapacity"},
        // A huge pool is not even attempted when the other argument is wrong.
        {std::numeric_limits<std::int32_t>::max(), -3, "warpCapacity"},
        {10, Emitter::kMaxWarpCapacity + 1, "warpCapacity"},
        {0, std::numeric_limits<std::int32_t>::max(), "warpCapacity"},
        {std::numeric_limits<std::int32_t>::max(), Emitter::kMaxWarpCapacity + 1, "warpCapacity"}};
    for (const Case& c : cases) {
        // EXPECT_THROW would not show the message, so the exception is caught by hand. Another
        // type, such as std::bad_alloc from an attempted huge pool, escapes the handler and fails
        // the test.
        try {
            SpotEmitter emitter("bad", c.particles, c.warps);
            ADD_FAILURE() << "no exception for capacities " << c.particles << ", " << c.warps;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string::npos, std::string(e.what()).find(c.named))
                << "expected the message to name " << c.named << ", got: " << e.what();
        }
    }
}

// The limit is inclusive: this value is accepted, while the same value plus one is among the
// rejected cases above.
TEST(Emitter, TakesTheLargestWarpCapacity) {
    const SpotEmitter emitter("wide", 1, Emitter::kMaxWarpCapacity);
    EXPECT_EQ(emitter.WarpCapacity(), Emitter::kMaxWarpCapacity);
}

TEST(Emitter, APoolTooLargeForMemoryThrowsAndLeavesNoEmitter) {
#if defined(NIMBREL_TEST_ASAN)
    GTEST_SKIP() << "AddressSanitizer's allocator aborts instead of throwing";
#else
    // INT32_MAX records of 20 bytes: about 43 GB. On a machine that could hold them the
    // allocation would succeed (and be zeroed), so the case only runs where it cannot.
    const double bytes = static_cast<double>(std::numeric_limits<std::int32_t>::max()) *
                         static_cast<double>(sizeof(Particle));
    // Each factor is converted before multiplying, so the product cannot overflow a narrow long.
    const double physical =
        static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGESIZE));
    if (physical >= bytes) {
        GTEST_SKIP() << "this machine has room for " << bytes << " bytes";
    }
    // Likewise where the kernel grants every request and fails only when pages are touched.
    std::ifstream overcommit("/proc/sys/vm/overcommit_memory");
    int policy = 0;
    // If the file is missing or unreadable the extraction fails, the condition is false and the
    // test goes on. Only policy 1 skips it.
    if (overcommit >> policy && policy == 1) {
        GTEST_SKIP() << "the kernel overcommits memory without limit";
    }
    // Either exception type counts as a proper refusal. Any other type leaves the test body and is
    // reported as a failure.
    bool threw = false;
    try {
        SpotEmitter emitter("huge", std::numeric_limits<std::int32_t>::max(), 9);
        ADD_FAILURE() << "an emitter of " << emitter.ParticleCapacity() << " particles exists";
    } catch (const std::bad_alloc&) {
        threw = true;
    } catch (const std::length_error&) {
        threw = true;
    }
    EXPECT_TRUE(threw) << "expected std::bad_alloc or std::length_error";
#endif
}

// The names of the warps in the emitter's list, in slot order.
std::string ListOf(const Emitter& emitter) {
    std::string names;
    for (std::int32_t i = 0; i < emitter.WarpCount(); ++i) {
        if (i > 0) {
            names += ' ';
        }
        names += emitter.WarpAt(i)->Name();
    }
    return names;
}

TEST(WarpList, ForceWarpsComeFirstAndTakeTheSlotOfTheFirstCollisionWarp) {
    // Warps named F* are force warps, W* collision warps.
    struct Case {
        std::vector<std::string> registered;
        std::string expected;
        std::int32_t firstCollision;
    };
    // A force warp takes the first collision warp's slot and that warp goes to the end, so
    // collision warps do not keep their order. In the first case F2 takes slot 1 from W1, giving
    // F1 F2 W2 W1. In the third, F2 sends W1 behind W2, then F3 sends W2 behind W1, which happens
    // to restore W1 W2. With no collision warp the index equals the warp count, as in the last
    // case.
    const Case cases[] = {
        {{"F1", "W1", "W2", "F2"}, "F1 F2 W2 W1", 2},
        {{"F1", "F2", "W1", "W2"}, "F1 F2 W1 W2", 2},
        {{"W1", "F1", "W2", "F2", "F3"}, "F1 F2 F3 W1 W2", 3},
        {{"W1", "W2"}, "W1 W2", 0},
        {{"F1", "F2", "F3"}, "F1 F2 F3", 3},
    };
    for (const Case& c : cases) {
        SpotEmitter emitter("e", 1, 9);
        // Each warp has its own allocation, so the pointers given to the emitter stay valid when
        // the vector grows.
        std::vector<std::unique_ptr<ScriptedWarp>> warps;
        for (const std::string& name : c.registered) {
            warps.push_back(std::make_unique<ScriptedWarp>(name.c_str(), name[0] == 'W'));
            EXPECT_TRUE(emitter.AddWarp(warps.back().get()));
        }
        EXPECT_EQ(c.expected, ListOf(emitter));
        EXPECT_EQ(c.firstCollision, emitter.FirstCollisionWarp()) << "for " << c.expected;
        EXPECT_THROW(emitter.WarpAt(-1), std::out_of_range);
        // The upper bound is the number of warps held, not the capacity of 9.
        EXPECT_THROW(emitter.WarpAt(emitter.WarpCount()), std::out_of_range);
    }
}

TEST(WarpList, EachWarpClassLandsInTheGroupItsFlagNames) {
    SpotEmitter emitter("e", 4, 9);
    SW_DeflectorLine wall("Wall", 0.0f, 0.0f, 1.0f, 1.0f, 0.6f);
    SW_Field field("Field", 0.0f, 0.3f);
    SW_SpeedMultiplier drag("Drag", 0.98f);
    SW_PointAttractor attractor("Attractor", 0.0f, 0.0f, 1.0f, 2);
    SW_ParticleForces forces("Forces", emitter, attractor);
    EXPECT_TRUE(wall.IsCollisionWarp());
    for (SpaceWarp* warp : std::vector<SpaceWarp*>{&field, &drag, &attractor, &forces}) {
        EXPECT_FALSE(warp->IsCollisionWarp()) << warp->Name();
    }
    // The wall goes in first, so each force warp after it has to push it one slot further, from 0
    // to 4.
    for (SpaceWarp* warp : std::vector<SpaceWarp*>{&wall, &field, &drag, &attractor, &forces}) {
        ASSERT_TRUE(emitter.AddWarp(warp));
    }
    EXPECT_EQ("Field Drag Attractor Forces Wall", ListOf(emitter));
    EXPECT_EQ(4, emitter.FirstCollisionWarp());
}

TEST(WarpList, AFullListRefusesAndChangesNothing) {
    SpotEmitter emitter("e", 1, 9);
    std::vector<std::unique_ptr<ScriptedWarp>> warps;
    for (int i = 0; i < 9; ++i) {
        // Even indices give force warps and odd ones collision warps: 0, 2, 4, 6 and 8 make the
        // five forces expected below as the first collision index.
        std::string name(1, i % 2 == 0 ? 'F' : 'W');
        name += std::to_string(i);
        warps.push_back(std::make_unique<ScriptedWarp>(name.c_str(), i % 2 == 1));
        ASSERT_TRUE(emitter.AddWarp(warps.back().get())) << "warp " << i;
    }
    const std::string full = ListOf(emitter);
    ScriptedWarp extraForce("X", false);
    ScriptedWarp extraCollision("Y", true);
    // Adding a force warp normally moves a collision warp aside, so the refusal has to come before
    // that move. Comparing the whole list afterwards would reveal a half-done insertion.
    EXPECT_FALSE(emitter.AddWarp(&extraForce));
    EXPECT_FALSE(emitter.AddWarp(&extraCollision));
    EXPECT_EQ(9, emitter.WarpCount());
    EXPECT_EQ(5, emitter.FirstCollisionWarp());
    EXPECT_EQ(full, ListOf(emitter));

    SpotEmitter none("e", 1, 0);
    EXPECT_FALSE(none.AddWarp(&extraForce));
    EXPECT_FALSE(none.AddWarp(&extraCollision));
    EXPECT_EQ(0, none.WarpCount());
}

TEST(WarpList, ANullWarpIsRefused) {
    SpotEmitter emitter("e", 1, 3);
    ScriptedWarp wall("W", true);
    ASSERT_TRUE(emitter.AddWarp(&wall));
    EXPECT_FALSE(emitter.AddWarp(nullptr));
    EXPECT_EQ("W", ListOf(emitter));
    EXPECT_EQ(0, emitter.FirstCollisionWarp());
}

TEST(WarpList, TheSameWarpTwiceIsListedAndAppliedTwice) {
    SpotEmitter emitter("e", 1, 3);
    // A lifetime of 10 keeps the particle alive through the single step, so one particle and two
    // list entries give two calls.
    emitter.Lifetime() = 10;
    ScriptedWarp field("F", false);
    ASSERT_TRUE(emitter.AddWarp(&field));
    ASSERT_TRUE(emitter.AddWarp(&field));
    EXPECT_EQ("F F", ListOf(emitter));
    ASSERT_TRUE(emitter.Emit());
    emitter.Step();
    EXPECT_EQ(2, field.calls);
}

TEST(SpaceWarp, NameIsCopiedAndCutTo63Characters) {
    const std::string s63(63, 'a');
    // The 64th character differs from the rest, so the expected 63 b's show that exactly the tail
    // is dropped; s63 is the longest name kept whole.
    const std::string s64 = std::string(63, 'b') + "c";
    const std::string s200(200, 'd');
    struct Case {
        const char* given;
        std::string expected;
    };
    const Case cases[] = {{"AirResistance", "AirResistance"},
                          {"", ""},
                          {nullptr, ""},
                          {s63.c_str(), s63},
                          {s64.c_str(), std::string(63, 'b')},
                          {s200.c_str(), std::string(63, 'd')}};
    for (const Case& c : cases) {
        // A std::string must not be built from a null pointer, so the failure message uses a
        // substitute text.
        std::string given = c.given == nullptr ? "(null)" : c.given;
        ScriptedWarp warp(c.given, false);
        EXPECT_EQ(c.expected, std::string(warp.Name())) << "for a name of " << given.size();
    }
    // The name is a copy: changing the caller's text afterwards leaves it alone.
    char text[] = "Gravity";
    SW_Field field(text, 0.0f, 0.3f);
    text[0] = 'X';
    EXPECT_STREQ("Gravity", field.Name());
}

// Puts the given particles into the pool at indices 0, 1, ...
void Fill(SpotEmitter& emitter, const std::vector<Particle>& particles) {
    // Emitting comes first because writing to a slot does not raise the live count. The pool must
    // be empty, or the new particles would not start at index 0. EmitCount keeps this value
    // afterwards.
    emitter.EmitCount() = static_cast<std::int32_t>(particles.size());
    // A failed ASSERT returns only from this helper; the calling test carries on.
    ASSERT_TRUE(emitter.Emit());
    for (std::size_t i = 0; i < particles.size(); ++i) {
        emitter.Particles()[i] = particles[i];
    }
}

// The ages of the live particles, which the tests use as their labels.
std::vector<std::int32_t> LiveAges(const Emitter& emitter) {
    std::vector<std::int32_t> ages;
    for (std::int32_t i = 0; i < emitter.ParticleCount(); ++i) {
        ages.push_back(emitter.Particles()[i].age);
    }
    return ages;
}

Particle Labelled(std::int32_t label) {
    Particle p;
    // Position, horizontal velocity and age all follow from the label, so a partly copied record
    // shows up. Label 4 gives position (4, -4), velocity (2, 2) and age 4.
    p.position = Vector2(static_cast<float>(label), -static_cast<float>(label));
    p.velocity = Vector2(0.5f * static_cast<float>(label), 2.0f);
    p.age = label;
    return p;
}

TEST(Emitter, RemoveParticleMovesTheLastLiveParticleIntoTheSlot) {
    // Labels start at 1 so that no label equals the age of a zeroed record.
    enum { P = 1, Q, R, S };
    SpotEmitter emitter("e", 8, 0);
    Fill(emitter, {Labelled(P), Labelled(Q), Labelled(R), Labelled(S)});

    // The order P Q R S becomes P S R: S fills the gap, so removal does not preserve order.
    emitter.RemoveParticle(1);
    EXPECT_EQ((std::vector<std::int32_t>{P, S, R}), LiveAges(emitter));
    // The whole record moves, not only the age.
    EXPECT_SAME_VECTOR(Labelled(S).position, emitter.Particles()[1].position);
    EXPECT_SAME_VECTOR(Labelled(S).velocity, emitter.Particles()[1].velocity);

    emitter.RemoveParticle(2);  // the last live one simply drops out
    EXPECT_EQ((std::vector<std::int32_t>{P, S}), LiveAges(emitter));

    // Two particles are live, so 2 is the first index past them. Index 3 is also inside the
    // capacity of 8, which shows that the bound is the live count.
    for (std::int32_t index : {-1, 2, 3, std::numeric_limits<std::int32_t>::min(),
                               std::numeric_limits<std::int32_t>::max()}) {
        emitter.RemoveParticle(index);
        EXPECT_EQ((std::vector<std::int32_t>{P, S}), LiveAges(emitter)) << "index " << index;
    }

    emitter.RemoveParticle(0);
    emitter.RemoveParticle(0);
    EXPECT_EQ(0, emitter.ParticleCount());
    // On an empty pool even index 0 is out of range, and the count must not drop below zero.
    emitter.RemoveParticle(0);
    EXPECT_EQ(0, emitter.ParticleCount());
}

}  // namespace
}  // namespace nimbrel
