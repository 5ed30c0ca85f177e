// The neighbour index against the plain walk in scenes made of the shaped emitters, emission
// schedules, lifetime spreads and the added warps: kill zones retire particles in the middle of
// a step, the circle deflector and the vortex move them in ways the index must follow. Both
// runs' emitters draw from sources of their own at the default state, so they see the same
// random draws, and every particle record is compared bit for bit after every step.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include <nimbrel/engine/detail/emitter_access.h>
#include <nimbrel/engine/emitter.h>
#include <nimbrel/engine/line_emitter.h>
#include <nimbrel/engine/rect_emitter.h>
#include <nimbrel/engine/ring_emitter.h>
#include <nimbrel/engine/warps/sw_deflector_circle.h>
#include <nimbrel/engine/warps/sw_drag.h>
#include <nimbrel/engine/warps/sw_field.h>
#include <nimbrel/engine/warps/sw_kill_zone.h>
#include <nimbrel/engine/warps/sw_particle_forces.h>
#include <nimbrel/engine/warps/sw_point_attractor.h>
#include <nimbrel/engine/warps/sw_turbulence.h>
#include <nimbrel/engine/warps/sw_vortex.h>

namespace nimbrel {
namespace {

enum class Shape { Ring, Rect, Line };

struct Recipe {
    const char* name;
    Shape shape;
    float rate;
    std::int32_t burst;  // every 25 steps
    std::int32_t steps;
};

struct Record {
    std::uint32_t x, y, vx, vy;
    std::int32_t age, lifetime;
    bool operator==(const Record&) const = default;
};

struct Recording {
    std::vector<std::vector<Record>> steps;
    std::int64_t answered = 0;
    std::int64_t retiredByZones = 0;
};

// A kill zone that counts the particles it retires (listed after the particle forces here, so
// the step asks it once per particle, in its turn).
class CountingZone final : public SpaceWarp {
  public:
    template <typename... Shape>
    explicit CountingZone(const char* name, Shape... shape)
        : SpaceWarp(name, WarpKind::Force), zone(name, shape...) {
        DeclareReach(zone.GetReach());
    }
    WarpResult Apply(Particle& particle) override {
        const WarpResult result = zone.Apply(particle);
        retired += result == WarpResult::Retire ? 1 : 0;
        return result;
    }
    bool& Inverted() { return zone.Inverted(); }
    std::int64_t retired = 0;

  private:
    SW_KillZone zone;
};

Recording Play(const Recipe& recipe, NeighbourSearch search) {
    // Held by their own types: emitters have no virtual destructor.
    RingEmitter ring("ring", 900, 12);
    ring.InnerRadius() = 5.0f;
    ring.OuterRadius() = 40.0f;
    ring.SetDirection(EmissionDirection::Outward);
    RectEmitter rect("rect", 900, 12);
    rect.Width() = 60.0f;
    rect.Height() = 20.0f;
    LineEmitter line("line", 900, 12);
    line.SpanX() = 120.0f;
    line.SpanY() = 30.0f;
    line.SetDirection(EmissionDirection::Outward);
    SpotEmitter* const emitter = recipe.shape == Shape::Ring   ? static_cast<SpotEmitter*>(&ring)
                                 : recipe.shape == Shape::Rect ? static_cast<SpotEmitter*>(&rect)
                                                               : &line;
    RandomSource source;
    emitter->SetRandomSource(&source);
    emitter->PositionX() = 200.0f;
    emitter->PositionY() = 150.0f;
    emitter->Speed() = 1.5f;
    emitter->SpeedSpread() = 1.0f;
    emitter->Lifetime() = 120;
    emitter->LifetimeSpread() = 60;
    emitter->Schedule().SetRate(recipe.rate);
    emitter->Schedule().AddBurst({3, recipe.burst, 25, -1});
    emitter->SetNeighbourSearch(search);

    SW_Field gravity("Gravity", 0.0f, 0.05f);
    SW_Vortex vortex("Vortex", 210.0f, 170.0f, 0.2f, 1);
    vortex.MaxRange() = 90.0f;
    SW_Turbulence turbulence("Turbulence", 0.08f, 17.0f, 99);
    SW_Drag drag("Drag", 0.02f);
    drag.Flow() = Vector2(0.3f, 0.0f);
    SW_PointAttractor repel("Repel", 0.0f, 0.0f, -0.03f, 2);
    repel.MaxRange() = 8.0f;
    SW_PointAttractor attract("Attract", 0.0f, 0.0f, 0.003f, 1);
    attract.MaxRange() = 10.0f;
    SW_ParticleForces pfr("PFR", *emitter, repel);
    SW_ParticleForces pfa("PFA", *emitter, attract);
    CountingZone hole("Hole", 230.0f, 190.0f, 12.0f);
    CountingZone box("Box", 150.0f, 240.0f, 260.0f, 260.0f);
    CountingZone field("Field", 0.0f, 0.0f, 420.0f, 320.0f);
    field.Inverted() = true;
    SW_DeflectorCircle ball("Ball", 200.0f, 210.0f, 25.0f, 0.6f);
    for (SpaceWarp* warp : std::vector<SpaceWarp*>{&gravity, &vortex, &pfa, &hole, &turbulence,
                                                   &pfr, &drag, &box, &field, &ball}) {
        emitter->AddWarp(warp);
    }

    Recording run;
    for (std::int32_t s = 0; s < recipe.steps; ++s) {
        emitter->Step();
        std::vector<Record> records;
        for (std::int32_t i = 0; i < emitter->ParticleCount(); ++i) {
            const Particle& p = emitter->Particles()[i];
            records.push_back({std::bit_cast<std::uint32_t>(p.position.x),
                               std::bit_cast<std::uint32_t>(p.position.y),
                               std::bit_cast<std::uint32_t>(p.velocity.x),
                               std::bit_cast<std::uint32_t>(p.velocity.y), p.age,
                               emitter->ParticleLifetime(i)});
        }
        run.steps.push_back(std::move(records));
    }
    run.answered = detail::EmitterAccess::Counts(*emitter).answeredQueries;
    run.retiredByZones = hole.retired + box.retired + field.retired;
    return run;
}

TEST(NewPiecesDifferential, IndexedAndPlainPairForcesAgreeBitForBit) {
    const Recipe recipes[] = {
        {"ring, dense bursts", Shape::Ring, 1.5f, 120, 260},
        {"rect, steady rate", Shape::Rect, 4.25f, 10, 220},
        {"line, sparse", Shape::Line, 0.3f, 40, 300},
    };
    for (const Recipe& recipe : recipes) {
        const Recording indexed = Play(recipe, NeighbourSearch::Indexed);
        const Recording plain = Play(recipe, NeighbourSearch::Plain);
        // The path under test really ran, and the zones really retired particles mid-step.
        EXPECT_GT(indexed.answered, 0) << recipe.name;
        EXPECT_EQ(0, plain.answered) << recipe.name;
        EXPECT_GT(indexed.retiredByZones, 50) << recipe.name;
        std::size_t most = 0;
        for (std::size_t s = 0; s < indexed.steps.size(); ++s) {
            most = std::max(most, indexed.steps[s].size());
            ASSERT_EQ(plain.steps[s], indexed.steps[s]) << recipe.name << ", step " << s + 1;
        }
        EXPECT_GT(most, 100u) << recipe.name;
    }
}

}  // namespace
}  // namespace nimbrel
