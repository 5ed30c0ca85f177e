// With NIMBREL_CHECKS the step checks its invariants after every step and aborts on a fault: a
// warp that breaks its contract is caught in the step it does so, not steps later in a wrong
// particle.
#include <gtest/gtest.h>

#include <cstdint>

#include <nimbrel/engine/detail/emitter_access.h>
#include <nimbrel/engine/spot_emitter.h>
#include <nimbrel/engine/warps/sw_particle_forces.h>
#include <nimbrel/engine/warps/sw_point_attractor.h>

namespace nimbrel {
namespace {

// Moves the particle in slot 0 while the step is at slot `at`: past the slot, the step cannot
// report it to the neighbour index.
class RogueWarp final : public SpaceWarp {
  public:
    RogueWarp(Emitter& emitter, std::int32_t at)
        : SpaceWarp("Rogue", WarpKind::Force), emitter(emitter), at(at) {}
    WarpResult Apply(Particle&) override {
        if (detail::EmitterAccess::ProcessingSlot(emitter) == at) {
            emitter.Particles()[0].position.x += 50.0f;
        }
        return WarpResult::Applied;
    }

  private:
    Emitter& emitter;
    std::int32_t at;
};

// A 20 by 20 grid of particles, 2 pixels apart, that act on each other within 5 pixels, so
// that the neighbour index is built in every step.
struct Grid {
    SpotEmitter emitter{"e", 400, 2};
    SW_PointAttractor attractor{"a", 0.0f, 0.0f, 1e-4f, 2};
    SW_ParticleForces forces{"pf", emitter, attractor};

    Grid() {
        emitter.Lifetime() = 1000;
        emitter.EmitCount() = 400;
        emitter.Emit();
        for (std::int32_t i = 0; i < 400; ++i) {
            emitter.Particles()[i].position = Vector2(2.0f * (i % 20), 2.0f * (i / 20));
            emitter.Particles()[i].velocity = Vector2();
        }
        attractor.MaxRange() = 5.0f;
        emitter.AddWarp(&forces);
    }
};

TEST(StepChecks, AWarpMovingAnotherParticleAbortsTheStep) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The same scene without the rogue: the checks pass, and the index was used.
    {
        Grid grid;
        RogueWarp harmless(grid.emitter, -2);
        grid.emitter.AddWarp(&harmless);
        grid.emitter.Step();
        grid.emitter.Step();
        EXPECT_GT(detail::EmitterAccess::Counts(grid.emitter).answeredQueries, 0);
    }
    EXPECT_DEATH(
        {
            Grid grid;
            RogueWarp rogue(grid.emitter, 7);
            grid.emitter.AddWarp(&rogue);
            grid.emitter.Step();
        },
        "check failed at .*the neighbour index: slot 0: the index has it elsewhere");
}

}  // namespace
}  // namespace nimbrel
