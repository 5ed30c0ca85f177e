#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <nimbrel/engine/detail/emitter_access.h>
#include <nimbrel/engine/spot_emitter.h>
#include <nimbrel/engine/warps/sw_deflector_line.h>
#include <nimbrel/engine/warps/sw_field.h>
#include <nimbrel/engine/warps/sw_kill_zone.h>
#include <nimbrel/engine/warps/sw_particle_forces.h>
#include <nimbrel/engine/warps/sw_point_attractor.h>
#include <nimbrel/engine/warps/sw_speed_multiplier.h>
#include "tests/engine/test_support.h"

namespace nimbrel {
namespace {

using test::ScriptedWarp;

constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();

Particle Make(Vector2 position, Vector2 velocity, std::int32_t age) {
    Particle p;
    p.position = position;
    p.velocity = velocity;
    p.age = age;
    return p;
}

void Fill(SpotEmitter& emitter, const std::vector<Particle>& particles) {
    emitter.EmitCount() = static_cast<std::int32_t>(particles.size());
    ASSERT_TRUE(emitter.Emit());
    for (std::size_t i = 0; i < particles.size(); ++i) {
        emitter.Particles()[i] = particles[i];
    }
}

TEST(Step, AnEmptyEmitterCallsNoWarp) {
    SpotEmitter emitter("e", 4, 2);
    ScriptedWarp force("F", false);
    ScriptedWarp wall("W", true);
    emitter.AddWarp(&force);
    emitter.AddWarp(&wall);
    emitter.Step();
    EXPECT_EQ(0, force.calls);
    EXPECT_EQ(0, wall.calls);
}

TEST(Step, WithoutWarpsAgesAndMovesEveryParticle) {
    SpotEmitter emitter("e", 4, 0);
    emitter.Lifetime() = 100;
    Fill(emitter, {Make({0.1f, 0.2f}, {0.3f, 0.7f}, 0), Make({-5.0f, 1e8f}, {1e-3f, 3.0f}, 41)});
    emitter.Step();
    ASSERT_EQ(2, emitter.ParticleCount());
    const Particle* p = emitter.Particles();
    EXPECT_SAME_VECTOR(Vector2(0.1f + 0.3f, 0.2f + 0.7f), p[0].position);
    EXPECT_SAME_VECTOR(Vector2(-5.0f + 1e-3f, 1e8f + 3.0f), p[1].position);
    EXPECT_SAME_VECTOR(Vector2(0.3f, 0.7f), p[0].velocity);
    EXPECT_EQ(1, p[0].age);
    EXPECT_EQ(42, p[1].age);
}

TEST(Step, LifetimeTwoLivesTwoStepsAndLifetimeZeroNone) {
    SpotEmitter emitter("e", 1, 1);
    ScriptedWarp force("F", false);
    emitter.AddWarp(&force);
    emitter.Lifetime() = 2;
    Fill(emitter, {Make({0.0f, 0.0f}, {1.0f, 0.0f}, 0)});
    emitter.Step();
    EXPECT_SAME_VECTOR(Vector2(1.0f, 0.0f), emitter.Particles()[0].position);
    emitter.Step();
    ASSERT_EQ(1, emitter.ParticleCount());
    EXPECT_SAME_VECTOR(Vector2(2.0f, 0.0f), emitter.Particles()[0].position);
    EXPECT_EQ(2, emitter.Particles()[0].age);
    emitter.Step();
    EXPECT_EQ(0, emitter.ParticleCount());
    EXPECT_EQ(2, force.calls) << "a particle is retired before any warp acts on it";

    force.Restart();
    emitter.Lifetime() = 0;
    Fill(emitter, {Make({0.0f, 0.0f}, {1.0f, 0.0f}, 0)});
    emitter.Step();
    EXPECT_EQ(0, emitter.ParticleCount());
    EXPECT_EQ(0, force.calls);
}

// Particles P, Q, R are labelled by their x position 1, 2, 3; all move by (10, 0).
TEST(Step, RetiringMovesTheLastParticleInUnvisited) {
    const std::int32_t lifetime = 5;
    struct Case {
        std::vector<std::int32_t> agesBefore;  // of P, Q, R
        std::vector<float> liveAfter;          // x positions after one step
        std::vector<std::int32_t> agesAfter;
    };
    const Case cases[] = {
        // P retires, R takes slot 0 unvisited, Q is aged and moved.
        {{lifetime, 1, 1}, {3.0f, 12.0f}, {1, 2}},
        // Q retires, R takes slot 1 unvisited and keeps its age.
        {{1, lifetime, lifetime}, {11.0f, 3.0f}, {2, lifetime}},
    };
    for (const Case& c : cases) {
        SpotEmitter emitter("e", 3, 0);
        emitter.Lifetime() = lifetime;
        Fill(emitter, {Make({1.0f, 0.0f}, {10.0f, 0.0f}, c.agesBefore[0]),
                       Make({2.0f, 0.0f}, {10.0f, 0.0f}, c.agesBefore[1]),
                       Make({3.0f, 0.0f}, {10.0f, 0.0f}, c.agesBefore[2])});
        emitter.Step();
        std::vector<float> live;
        std::vector<std::int32_t> ages;
        for (std::int32_t i = 0; i < emitter.ParticleCount(); ++i) {
            live.push_back(emitter.Particles()[i].position.x);
            ages.push_back(emitter.Particles()[i].age);
        }
        EXPECT_EQ(c.liveAfter, live);
        EXPECT_EQ(c.agesAfter, ages);
    }
    // The unvisited R of the second case is retired by the next step.
    SpotEmitter emitter("e", 3, 0);
    emitter.Lifetime() = lifetime;
    Fill(emitter, {Make({1.0f, 0.0f}, {}, 1), Make({2.0f, 0.0f}, {}, lifetime),
                   Make({3.0f, 0.0f}, {}, lifetime)});
    emitter.Step();
    emitter.Step();
    ASSERT_EQ(1, emitter.ParticleCount());
    EXPECT_EQ(3, emitter.Particles()[0].age);
}

// The documented example: three particles of lifetime 1 leave one after two steps, unmoved.
TEST(Step, ThreeParticlesOfLifetimeOneLeaveOneAfterTwoSteps) {
    SpotEmitter emitter("e", 3, 0);
    emitter.Lifetime() = 1;
    Fill(emitter, {Make({1.0f, 0.0f}, {1.0f, 0.0f}, 0), Make({2.0f, 0.0f}, {1.0f, 0.0f}, 0),
                   Make({3.0f, 0.0f}, {1.0f, 0.0f}, 0)});
    emitter.Step();
    emitter.Step();
    ASSERT_EQ(1, emitter.ParticleCount());
    EXPECT_EQ(1, emitter.Particles()[0].age);
    EXPECT_SAME_VECTOR(Vector2(4.0f, 0.0f), emitter.Particles()[0].position);
    emitter.Step();
    EXPECT_EQ(0, emitter.ParticleCount());
}

// Warps learn the slot of the particle they are given from the step, also after a retirement has
// moved the last particle into a slot (the moved one is not processed in that step); the slot is
// -1 outside the step's warps.
TEST(Step, WarpsSeeTheSlotOfTheParticleTheyAreGiven) {
    class SlotProbe final : public SpaceWarp {
      public:
        explicit SlotProbe(const Emitter& emitter)
            : SpaceWarp("Probe", WarpKind::Force), emitter(emitter) {}
        WarpResult Apply(Particle& particle) override {
            const std::int32_t slot = detail::EmitterAccess::ProcessingSlot(emitter);
            slots.push_back(slot);
            sameRecord = sameRecord && slot >= 0 && &emitter.Particles()[slot] == &particle;
            return WarpResult::Applied;
        }
        const Emitter& emitter;
        std::vector<std::int32_t> slots;
        bool sameRecord = true;
    };
    SpotEmitter emitter("e", 4, 1);
    emitter.Lifetime() = 5;
    // The second retires: the fourth takes its slot unprocessed.
    Fill(emitter, {Make({}, {}, 1), Make({}, {}, 5), Make({}, {}, 1), Make({}, {}, 1)});
    SlotProbe probe(emitter);
    emitter.AddWarp(&probe);
    EXPECT_EQ(-1, detail::EmitterAccess::ProcessingSlot(emitter));
    emitter.Step();
    EXPECT_EQ((std::vector<std::int32_t>{0, 2}), probe.slots);
    EXPECT_TRUE(probe.sameRecord);
    EXPECT_EQ(-1, detail::EmitterAccess::ProcessingSlot(emitter));
}

TEST(Step, AnAgeThatCannotGrowIsRetiredInsteadOfOverflowing) {
    SpotEmitter emitter("e", 2, 1);
    ScriptedWarp force("F", false);
    emitter.AddWarp(&force);
    emitter.Lifetime() = kIntMax;
    Fill(emitter, {Make({}, {}, kIntMax - 1), Make({}, {}, kIntMax)});
    emitter.Step();
    // The second is retired; the first reaches the largest age and is still processed.
    ASSERT_EQ(1, emitter.ParticleCount());
    EXPECT_EQ(kIntMax, emitter.Particles()[0].age);
    EXPECT_EQ(1, force.calls);
    emitter.Step();
    EXPECT_EQ(0, emitter.ParticleCount());
    EXPECT_EQ(1, force.calls);
}

using R = WarpResult;

TEST(Step, CollisionPassesDecideWhetherTheParticleMoves) {
    struct Case {
        std::vector<WarpResult> script;  // the collision warp's results, call by call
        int calls;
        bool moves;
    };
    const Case cases[] = {
        {{R::NoContact}, 1, true},
        {{R::Contact, R::NoContact}, 2, true},
        {{R::Contact, R::Contact, R::NoContact}, 3, false},
        {{R::Contact}, 3, false},  // contact on every call
        {{R::Applied}, 1, true},   // only Contact asks for another pass
        {{R::Inactive}, 1, true},
    };
    for (const Case& c : cases) {
        SpotEmitter emitter("e", 1, 1);
        emitter.Lifetime() = 10;
        ScriptedWarp wall("W", true, c.script);
        wall.push = Vector2(0.0f, 1.0f);
        emitter.AddWarp(&wall);
        Fill(emitter, {Make({5.0f, 5.0f}, {1.0f, 0.0f}, 0)});
        emitter.Step();
        const Particle& p = emitter.Particles()[0];
        EXPECT_EQ(c.calls, wall.calls) << "script of " << c.script.size();
        // Whether it moves or not, it keeps the velocity the passes gave it.
        const Vector2 velocity(1.0f, static_cast<float>(c.calls));
        EXPECT_SAME_VECTOR(velocity, p.velocity);
        EXPECT_SAME_VECTOR(c.moves ? Vector2(5.0f, 5.0f).Add(velocity) : Vector2(5.0f, 5.0f),
                           p.position);
    }
}

TEST(Step, EveryCollisionWarpRunsInEveryPassOnWhatTheOthersLeft) {
    SpotEmitter emitter("e", 1, 3);
    emitter.Lifetime() = 10;
    std::vector<std::string> journal;
    ScriptedWarp first("W1", true, {R::Contact, R::NoContact});
    ScriptedWarp second("W2", true, {R::NoContact});
    first.push = Vector2(1.0f, 0.0f);
    first.journal = &journal;
    second.journal = &journal;
    emitter.AddWarp(&first);
    emitter.AddWarp(&second);
    Fill(emitter, {Make({0.0f, 0.0f}, {0.0f, 0.0f}, 0)});
    emitter.Step();
    EXPECT_EQ((std::vector<std::string>{"W1", "W2", "W1", "W2"}), journal);
    ASSERT_EQ(2u, second.seenVelocities.size());
    EXPECT_SAME_VECTOR(Vector2(1.0f, 0.0f), second.seenVelocities[0]);
    EXPECT_SAME_VECTOR(Vector2(2.0f, 0.0f), second.seenVelocities[1]);
    EXPECT_SAME_VECTOR(Vector2(2.0f, 0.0f), emitter.Particles()[0].position);
}

TEST(Step, ForceWarpsRunOnceEachInOrderInactiveIncluded) {
    SpotEmitter emitter("e", 2, 4);
    emitter.Lifetime() = 10;
    std::vector<std::string> journal;
    ScriptedWarp outside("F1", false, {R::Inactive});
    ScriptedWarp field("F2", false);
    ScriptedWarp wall("W", true, {R::NoContact});
    for (ScriptedWarp* w : {&outside, &field, &wall}) {
        w->journal = &journal;
    }
    emitter.AddWarp(&wall);
    emitter.AddWarp(&outside);
    emitter.AddWarp(&field);
    Fill(emitter, {Make({}, {}, 0), Make({}, {}, 0)});
    emitter.Step();
    EXPECT_EQ((std::vector<std::string>{"F1", "F2", "W", "F1", "F2", "W"}), journal);
}

TEST(Step, LaterParticlesSeeEarlierOnesAlreadyMoved) {
    SpotEmitter emitter("e", 2, 1);
    emitter.Lifetime() = 10;
    ScriptedWarp probe("F", false);
    std::vector<Particle> othersSeen;
    probe.onApply = [&](Particle& p) {
        othersSeen.push_back(&p == &emitter.Particles()[0] ? emitter.Particles()[1]
                                                           : emitter.Particles()[0]);
    };
    emitter.AddWarp(&probe);
    Fill(emitter, {Make({0.0f, 0.0f}, {1.0f, 0.0f}, 3), Make({10.0f, 0.0f}, {0.0f, 1.0f}, 7)});
    emitter.Step();
    ASSERT_EQ(2u, othersSeen.size());
    // Particle 0 saw particle 1 as the previous step left it...
    EXPECT_SAME_VECTOR(Vector2(10.0f, 0.0f), othersSeen[0].position);
    EXPECT_EQ(7, othersSeen[0].age);
    // ...and particle 1 saw particle 0 aged and moved.
    EXPECT_SAME_VECTOR(Vector2(1.0f, 0.0f), othersSeen[1].position);
    EXPECT_EQ(4, othersSeen[1].age);
}

TEST(Step, TheChildEmitsAtEveryProcessedParticleAfterItsMovement) {
    SpotEmitter parent("parent", 3, 1);
    SpotEmitter child("child", 8, 0);
    parent.Lifetime() = 5;
    parent.SetChild(&child);
    // The first particle is stopped by a wall that always reports contact, only it.
    ScriptedWarp wall("W", true, {R::Contact});
    wall.onApply = [&](Particle& p) {
        if (&p != &parent.Particles()[0]) {
            wall.script = {R::NoContact};
        } else {
            wall.script = {R::Contact};
        }
    };
    parent.AddWarp(&wall);
    Fill(parent, {Make({1.0f, 1.0f}, {1.0f, 0.0f}, 0), Make({2.0f, 2.0f}, {0.0f, 3.0f}, 0),
                  Make({9.0f, 9.0f}, {}, 5)});  // the third retires and fires nothing
    parent.Step();
    ASSERT_EQ(2, child.ParticleCount());
    EXPECT_SAME_VECTOR(Vector2(1.0f, 1.0f), child.Particles()[0].position);
    EXPECT_SAME_VECTOR(Vector2(2.0f, 5.0f), child.Particles()[1].position);
    EXPECT_EQ(0, child.Particles()[1].age);
    EXPECT_SAME_VECTOR(Vector2(2.0f, 5.0f), child.Position());

    // A full child refuses quietly; the step goes on.
    child.EmitCount() = 10;
    parent.Step();
    EXPECT_EQ(8, child.ParticleCount());
    EXPECT_EQ(2, parent.ParticleCount());
}

TEST(Step, AnEmitterCanBeItsOwnChild) {
    SpotEmitter emitter("e", 4, 0);
    emitter.Lifetime() = 10;
    emitter.SetChild(&emitter);
    Fill(emitter, {Make({5.0f, 5.0f}, {1.0f, 0.0f}, 0)});
    emitter.Step();
    // Particle 0 moves to (6, 5) and emits particle 1 there at rest; the count is read afresh,
    // so particle 1 is processed in the same step and emits particle 2, and so on until the
    // pool is full.
    ASSERT_EQ(4, emitter.ParticleCount());
    for (std::int32_t i = 0; i < 4; ++i) {
        EXPECT_SAME_VECTOR(Vector2(6.0f, 5.0f), emitter.Particles()[i].position)
            << "particle " << i;
        EXPECT_EQ(1, emitter.Particles()[i].age) << "particle " << i;
    }
}

// Values no scene should hold, through every kind of warp and the child hook. The sanitizer
// build turns any undefined conversion or overflow on the way into a failure.
TEST(Step, NotANumberInfinityAndHugeValuesRunThrough) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    SpotEmitter emitter("e", 64, 9);
    SpotEmitter child("child", 4, 0);
    emitter.Lifetime() = kIntMax;
    emitter.SetChild(&child);
    child.Speed() = nan;
    child.SpeedSpread() = inf;
    child.SetAngleRange(-inf, 3e38f);

    SW_PointAttractor mouse("Absorb1", 1e30f, -1e30f, -1.0f, kIntMax);
    SW_PointAttractor pair("Repel_IP", 0.0f, 0.0f, -0.03f, 2);
    pair.MaxRange() = nan;
    SW_Field gravity("Gravity", 0.0f, 3e38f);
    SW_SpeedMultiplier drag("AirResistance", inf);
    drag.MaxSpeed() = 1e-45f;
    SW_ParticleForces forces("PFR", emitter, pair);
    forces.Stride() = std::numeric_limits<std::int32_t>::min();
    SW_DeflectorLine huge("Wall1", -3e38f, 1e30f, 3e38f, -1e30f, inf);
    SW_DeflectorLine broken("Wall2", nan, 0.0f, 5.0f, inf, 0.6f);
    SW_DeflectorLine floor("Wall3", 0.0f, 150.0f, 100.0f, 150.0f, 0.6f);
    for (SpaceWarp* w :
         std::vector<SpaceWarp*>{&mouse, &gravity, &forces, &drag, &huge, &broken, &floor}) {
        ASSERT_TRUE(emitter.AddWarp(w));
    }

    const std::vector<Particle> hostile = {
        Make({nan, 0.0f}, {1.0f, 1.0f}, 0),         Make({inf, -inf}, {-inf, inf}, 1),
        Make({3e38f, 3e38f}, {3e38f, 3e38f}, 2),    Make({-2147483648.0f, 2147483648.0f}, {}, 3),
        Make({50.0f, 149.5f}, {nan, nan}, 4),       Make({50.0f, 149.0f}, {0.0f, 2.0f}, 5),
        Make({-1e-45f, 1e-45f}, {1e-45f, 0.0f}, 6), Make({50.0f, 149.0f}, {0.0f, 2.0f}, 7),
    };
    Fill(emitter, hostile);
    for (int step = 0; step < 3; ++step) {
        emitter.Step();
    }
    ASSERT_EQ(8, emitter.ParticleCount());
    std::vector<std::int32_t> ages;
    for (std::int32_t i = 0; i < emitter.ParticleCount(); ++i) {
        ages.push_back(emitter.Particles()[i].age);
    }
    EXPECT_EQ((std::vector<std::int32_t>{3, 4, 5, 6, 7, 8, 9, 10}), ages);
    EXPECT_EQ(4, child.ParticleCount());
}

// The force warps at the head of the list may go to every particle before the rest of the step
// (see Emitter::Step); the tests below hold the step to one particle after the other wherever
// that would show.

// A particle swapped into a retired one's slot is not visited: no age, no gravity, no damping.
TEST(Step, ParticlesSwappedInByRetirementStayUntouchedBehindTheLeadingForces) {
    const std::int32_t lifetime = 5;
    SpotEmitter emitter("e", 4, 2);
    emitter.Lifetime() = lifetime;
    SW_Field gravity("G", 0.0f, 0.5f);
    SW_SpeedMultiplier damping("D", 0.5f);
    emitter.AddWarp(&gravity);
    emitter.AddWarp(&damping);
    Fill(emitter, {Make({0.0f, 0.0f}, {1.0f, 1.0f}, 1), Make({1.0f, 0.0f}, {1.0f, 1.0f}, lifetime),
                   Make({2.0f, 0.0f}, {1.0f, 1.0f}, 1), Make({3.0f, 0.0f}, {2.0f, 2.0f}, 2)});
    emitter.Step();
    ASSERT_EQ(3, emitter.ParticleCount());
    const Particle* p = emitter.Particles();
    // (1, 1) + (0, 0.5), halved.
    EXPECT_SAME_VECTOR(Vector2(0.5f, 0.75f), p[0].velocity);
    EXPECT_SAME_VECTOR(Vector2(0.5f, 0.75f), p[0].position);
    EXPECT_EQ(2, p[0].age);
    // The last particle, in slot 1 as it was.
    EXPECT_SAME_VECTOR(Vector2(2.0f, 2.0f), p[1].velocity);
    EXPECT_SAME_VECTOR(Vector2(3.0f, 0.0f), p[1].position);
    EXPECT_EQ(2, p[1].age);
    EXPECT_SAME_VECTOR(Vector2(0.5f, 0.75f), p[2].velocity);
    EXPECT_EQ(2, p[2].age);
}

// A warp of its own kind may read other particles: ahead of their turns, they are as the
// previous step left them.
TEST(Step, AWarpOfUnknownReachSeesLaterParticlesBeforeTheLeadingForces) {
    SpotEmitter emitter("e", 2, 2);
    emitter.Lifetime() = 10;
    SW_Field gravity("G", 0.0f, 1.0f);
    ScriptedWarp probe("F", false);
    std::vector<Particle> seen;
    probe.onApply = [&](Particle& p) {
        if (&p == &emitter.Particles()[0]) {
            seen.push_back(emitter.Particles()[1]);
        }
    };
    emitter.AddWarp(&gravity);
    emitter.AddWarp(&probe);
    Fill(emitter, {Make({}, {0.0f, 0.0f}, 3), Make({}, {0.0f, 2.0f}, 7)});
    emitter.Step();
    ASSERT_EQ(1u, seen.size());
    EXPECT_SAME_VECTOR(Vector2(0.0f, 2.0f), seen[0].velocity);
    EXPECT_EQ(7, seen[0].age);
    EXPECT_SAME_VECTOR(Vector2(0.0f, 3.0f), emitter.Particles()[1].velocity);
}

// An attractor at the head of the list that particle forces move from source to source acts on
// each particle from where the previous particle's forces left it.
TEST(Step, AnAttractorThatParticleForcesMoveActsFromWhereTheyLeftIt) {
    const std::vector<Particle> pool = {Make({0.0f, 0.0f}, {}, 0), Make({30.0f, 0.0f}, {}, 0),
                                        Make({0.0f, 40.0f}, {}, 0)};
    // The step, and the same warps applied by hand one particle after the other.
    SpotEmitter stepped("e", 3, 2);
    SpotEmitter byHand("e", 3, 2);
    SW_PointAttractor steppedAttractor("A", 100.0f, 100.0f, 1.0f, 1);
    SW_PointAttractor byHandAttractor("A", 100.0f, 100.0f, 1.0f, 1);
    SW_ParticleForces steppedForces("P", stepped, steppedAttractor);
    SW_ParticleForces byHandForces("P", byHand, byHandAttractor);
    stepped.AddWarp(&steppedAttractor);
    stepped.AddWarp(&steppedForces);
    for (SpotEmitter* emitter : {&stepped, &byHand}) {
        emitter->Lifetime() = 10;
        Fill(*emitter, pool);
    }
    stepped.Step();
    for (std::int32_t i = 0; i < 3; ++i) {
        Particle& particle = byHand.Particles()[i];
        ++particle.age;
        byHandAttractor.Apply(particle);
        byHandForces.Apply(particle);
        particle.position = particle.position.Add(particle.velocity);
    }
    for (std::int32_t i = 0; i < 3; ++i) {
        EXPECT_SAME_VECTOR(byHand.Particles()[i].velocity, stepped.Particles()[i].velocity) << i;
        EXPECT_SAME_VECTOR(byHand.Particles()[i].position, stepped.Particles()[i].position) << i;
    }
    // Particle 0 was pulled toward (100, 100), particle 1 toward particle 2's place.
    EXPECT_GT(byHand.Particles()[0].velocity.y, 0.0f);
    EXPECT_LT(byHand.Particles()[1].velocity.x, 0.0f);
    EXPECT_GT(byHand.Particles()[1].velocity.y, 0.0f);
}

// The step skips the collision passes for a path that misses the box around every wall's miss
// box: a wall far from the first still bounces, and a collision warp that promises nothing is
// always called.
TEST(Step, CollisionWarpsAreSkippedOnlyWhenThePathMissesEveryOne) {
    SpotEmitter emitter("e", 2, 3);
    emitter.Lifetime() = 10;
    SW_DeflectorLine near("A", 0.0f, 10.0f, 10.0f, 10.0f, 1.0f);
    SW_DeflectorLine far("B", 100.0f, 10.0f, 110.0f, 10.0f, 1.0f);
    emitter.AddWarp(&near);
    emitter.AddWarp(&far);
    Fill(emitter, {Make({105.0f, 9.0f}, {0.0f, 2.0f}, 0), Make({50.0f, 9.0f}, {0.0f, 2.0f}, 0)});
    emitter.Step();
    EXPECT_SAME_VECTOR(Vector2(0.0f, -2.0f), emitter.Particles()[0].velocity);  // off B
    EXPECT_SAME_VECTOR(Vector2(0.0f, 2.0f), emitter.Particles()[1].velocity);   // between

    for (const bool scriptedFirst : {false, true}) {
        SpotEmitter open("e", 1, 2);
        open.Lifetime() = 10;
        ScriptedWarp scripted("W", true, {R::NoContact});
        open.AddWarp(scriptedFirst ? static_cast<SpaceWarp*>(&scripted) : &near);
        open.AddWarp(scriptedFirst ? static_cast<SpaceWarp*>(&near) : &scripted);
        Fill(open, {Make({500.0f, 500.0f}, {1.0f, 1.0f}, 0)});
        open.Step();
        EXPECT_EQ(1, scripted.calls) << (scriptedFirst ? "registered first" : "second");
    }
}

// A warp of the default reach that does nothing: listed last, it keeps the step from applying
// the leading warps to every particle first.
class Bystander final : public SpaceWarp {
  public:
    Bystander() : SpaceWarp("B", WarpKind::Force) {}
    WarpResult Apply(Particle&) override { return WarpResult::Inactive; }
};

// An own-particle force that counts the step's passes over every particle.
class CountedPull final : public SpaceWarp {
  public:
    CountedPull() : SpaceWarp("P", WarpKind::Force) { DeclareReach(Reach::OwnParticle); }
    WarpResult Apply(Particle& particle) override {
        particle.velocity = Vector2(particle.velocity.x * 0.75f, particle.velocity.y - 0.5f);
        return WarpResult::Applied;
    }
    void ApplyToEach(Particle* particles, std::int32_t count) override {
        ++passes;
        SpaceWarp::ApplyToEach(particles, count);
    }
    int passes = 0;
};

// Kill zones at the head of the list: the step asks them ahead of the particles' turns and
// stops its first pass short of what they retire, and every particle comes out as it does
// when each has all its warps in its turn. Particles enter the zones at first, middle and last
// slots, on the same steps as others die of age, so the swap-remove order is tried too.
TEST(Step, LeadingKillZonesRetireWhatTheyWouldInEachParticlesTurn) {
    struct Run {
        std::vector<std::vector<Particle>> steps;
        int passes = 0;
    };
    const auto play = [](const std::vector<int>& order, bool walkEach) {
        SpotEmitter emitter("e", 64, 5);
        emitter.Lifetime() = 9;
        SW_KillZone wall("Wall", 100.0f, -1000.0f, 130.0f, 1000.0f);
        SW_KillZone field("Field", 60.0f, 0.0f, 80.0f);
        field.Inverted() = true;
        SW_Field gravity("G", 0.0f, 0.25f);
        CountedPull pull;
        Bystander bystander;
        SpaceWarp* const warps[] = {&wall, &gravity, &field, &pull};
        for (int k : order) {
            emitter.AddWarp(warps[k]);
        }
        if (walkEach) {
            emitter.AddWarp(&bystander);
        }
        std::vector<Particle> pool;
        for (int k = 0; k < 40; ++k) {
            const float x = 20.0f + 2.5f * static_cast<float>(k);
            const float vx = static_cast<float>(k % 5) * 1.5f - 1.0f;
            pool.push_back(Make({x, static_cast<float>(k % 7) * 9.0f}, {vx, -1.0f}, k % 9));
        }
        Fill(emitter, pool);
        Run run;
        for (int step = 0; step < 12; ++step) {
            emitter.Step();
            const Particle* p = emitter.Particles();
            run.steps.emplace_back(p, p + emitter.ParticleCount());
        }
        run.passes = pull.passes;
        return run;
    };
    const std::vector<std::vector<int>> orders = {{0, 1, 2, 3}, {1, 3, 0, 2}, {3, 2, 1, 0}};
    for (const std::vector<int>& order : orders) {
        const Run fast = play(order, false);
        const Run each = play(order, true);
        EXPECT_EQ(12, fast.passes);
        EXPECT_EQ(0, each.passes);
        ASSERT_EQ(each.steps.size(), fast.steps.size());
        EXPECT_LT(fast.steps.back().size(), 20u);
        for (std::size_t step = 0; step < each.steps.size(); ++step) {
            const auto& expected = each.steps[step];
            const auto& actual = fast.steps[step];
            ASSERT_EQ(expected.size(), actual.size()) << "step " << step;
            for (std::size_t i = 0; i < expected.size(); ++i) {
                EXPECT_SAME_VECTOR(expected[i].position, actual[i].position) << step << "/" << i;
                EXPECT_SAME_VECTOR(expected[i].velocity, actual[i].velocity) << step << "/" << i;
                EXPECT_EQ(expected[i].age, actual[i].age) << step << "/" << i;
            }
        }
    }
}

}  // namespace
}  // namespace nimbrel
