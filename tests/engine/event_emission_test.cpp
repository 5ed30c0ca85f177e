// Events (a particle's death or hit setting off another emitter's particles), driven emission
// (EmitBatch, Emitting) and the emission turn of a placed effect.

#include <gtest/gtest.h>

#include <nimbrel/engine/placement.h>
#include <nimbrel/engine/ring_emitter.h>
#include <nimbrel/engine/spot_emitter.h>
#include <nimbrel/engine/warps/sw_deflector_line.h>
#include <nimbrel/engine/warps/sw_kill_zone.h>
#include "tests/engine/test_support.h"

namespace nimbrel {
namespace {

using test::OnFreshThread;

// A parent at (10, 10) whose particles head right at 2 pixels a step, and a still target.
struct Pair {
    SpotEmitter parent{"Parent", 8, 2};
    SpotEmitter target{"Target", 32, 0};
    Pair() {
        parent.PositionX() = 10.0f;
        parent.PositionY() = 10.0f;
        parent.Speed() = 2.0f;
        parent.SetAngleRange(0.0f, 0.0f);
        parent.Lifetime() = 2;
        target.Lifetime() = 100;
    }
};

TEST(EventEmission, ADeathSetsOffItsCountAtThePositionWithTheShareOfVelocity) {
    OnFreshThread([] {
        Pair pair;
        pair.parent.SetOnDeath({&pair.target, 3, 0.5f, false});
        pair.parent.Emit();
        pair.parent.Step();
        pair.parent.Step();
        EXPECT_EQ(0, pair.target.ParticleCount());
        pair.parent.Step();  // age 3 > lifetime 2: dies where it stood, at (14, 10)
        EXPECT_EQ(0, pair.parent.ParticleCount());
        ASSERT_EQ(3, pair.target.ParticleCount());
        for (int i = 0; i < 3; ++i) {
            const Particle& p = pair.target.Particles()[i];
            EXPECT_EQ(14.0f, p.position.x);
            EXPECT_EQ(10.0f, p.position.y);
            EXPECT_EQ(1.0f, p.velocity.x);  // its own 0 plus half of 2
            EXPECT_EQ(0, p.age);            // not stepped by the parent's step
        }
    });
}

TEST(EventEmission, AKillZoneIsADeathAndAHitWithRetireEndsTheParticle) {
    OnFreshThread([] {
        Pair pair;
        SW_KillZone zone("Zone", 13.0f, 0.0f, 20.0f, 20.0f);
        pair.parent.Lifetime() = 100;
        pair.parent.AddWarp(&zone);
        pair.parent.SetOnDeath({&pair.target, 1, 0.0f, false});
        pair.parent.Emit();
        for (int s = 0; s < 3; ++s) {
            pair.parent.Step();
        }
        ASSERT_EQ(1, pair.target.ParticleCount());
        EXPECT_EQ(14.0f, pair.target.Particles()[0].position.x);

        // Straight down onto a wall at y = 15, bouncing back up: hit after the move.
        Pair falling;
        SW_DeflectorLine wall("Wall", 0.0f, 15.0f, 20.0f, 15.0f, 1.0f);
        falling.parent.SetAngleRange(1.5707964f, 1.5707964f);
        falling.parent.Lifetime() = 100;
        falling.parent.AddWarp(&wall);
        falling.parent.SetOnHit({&falling.target, 2, -1.0f, true});
        falling.parent.Emit();
        int steps = 0;
        while (falling.parent.ParticleCount() > 0 && steps < 10) {
            falling.parent.Step();
            ++steps;
        }
        EXPECT_EQ(3, steps);  // 10 -> 12 -> 14, then 14 -> 16 crosses 15 and turns back to 12
        ASSERT_EQ(2, falling.target.ParticleCount());
        const Particle& splash = falling.target.Particles()[1];
        EXPECT_EQ(12.0f, splash.position.y);
        EXPECT_EQ(2.0f, splash.velocity.y);  // -1 times the bounced -2
    });
}

TEST(EventEmission, EventsComeInSlotOrderAfterTheStep) {
    OnFreshThread([] {
        Pair pair;
        pair.parent.Speed() = 0.0f;
        pair.parent.SetOnDeath({&pair.target, 1, 0.0f, false});
        for (float x : {1.0f, 2.0f, 3.0f}) {
            pair.parent.PositionX() = x;
            pair.parent.Emit();
        }
        // Slot 0 dies first; slot 2 takes its place and waits for the next step, slot 1 dies.
        pair.parent.Step();
        pair.parent.Step();
        pair.parent.Step();
        ASSERT_EQ(2, pair.target.ParticleCount());
        EXPECT_EQ(1.0f, pair.target.Particles()[0].position.x);
        EXPECT_EQ(2.0f, pair.target.Particles()[1].position.x);
        pair.parent.Step();
        ASSERT_EQ(3, pair.target.ParticleCount());
        EXPECT_EQ(3.0f, pair.target.Particles()[2].position.x);
    });
}

TEST(DrivenEmission, StoppedSchedulesWaitAndBatchesTakeTheirCount) {
    OnFreshThread([] {
        SpotEmitter emitter("E", 100, 0);
        emitter.Lifetime() = 1000;
        emitter.Schedule().SetRate(1.0f);
        emitter.Emitting() = false;
        for (int s = 0; s < 5; ++s) {
            emitter.Step();
        }
        EXPECT_EQ(0, emitter.ParticleCount());
        EXPECT_EQ(0, emitter.Schedule().StepsDone());
        emitter.Emitting() = true;
        emitter.Step();
        EXPECT_EQ(1, emitter.ParticleCount());
        EXPECT_TRUE(emitter.EmitBatch(7));
        EXPECT_EQ(8, emitter.ParticleCount());
        EXPECT_TRUE(emitter.Emit());  // the emit count is back to its own 1
        EXPECT_EQ(9, emitter.ParticleCount());
    });
}

TEST(EmissionTurn, TurnsAndScalesOffsetsAndVelocitiesAfterTheDraws) {
    const auto emitted = [](const Placement& turn) {
        return OnFreshThread([&] {
            RingEmitter ring("Ring", 4, 0);
            ring.PositionX() = 100.0f;
            ring.PositionY() = 100.0f;
            ring.OuterRadius() = 10.0f;
            ring.InnerRadius() = 10.0f;
            ring.Speed() = 1.0f;
            ring.SetEmissionTurn(turn);
            ring.Emit();
            return ring.Particles()[0];
        });
    };
    const Placement turn(0.0f, 0.0f, 1.5707964f, 2.0f);
    const Particle plain = emitted(Placement());
    const Particle turned = emitted(turn);
    const Vector2 offset(plain.position.x - 100.0f, plain.position.y - 100.0f);
    EXPECT_NEAR(turned.position.x, 100.0f - 2.0f * offset.y, 1e-3f);
    EXPECT_NEAR(turned.position.y, 100.0f + 2.0f * offset.x, 1e-3f);
    EXPECT_EQ(turn.Turn(plain.velocity).x, turned.velocity.x);
    EXPECT_EQ(turn.Turn(plain.velocity).y, turned.velocity.y);
}

}  // namespace
}  // namespace nimbrel
