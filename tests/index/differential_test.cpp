// Particle-to-particle forces answered from the neighbour index must give exactly what the walk
// over every particle gives, and that walk what the rule written out by hand gives. Each scene
// runs three times (indexed, plain, by hand), each on a fresh thread so that all see the same
// random draws for emission, and every particle record, every attractor position and every
// phase is compared bit for bit after every step.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nimbrel/engine/detail/emitter_access.h>
#include <nimbrel/engine/emitter.h>
#include <nimbrel/engine/neighbour_search.h>
#include <nimbrel/engine/spot_emitter.h>
#include <nimbrel/engine/warps/sw_deflector_line.h>
#include <nimbrel/engine/warps/sw_field.h>
#include <nimbrel/engine/warps/sw_particle_forces.h>
#include <nimbrel/engine/warps/sw_point_attractor.h>
#include <nimbrel/engine/warps/sw_speed_multiplier.h>

namespace nimbrel {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The scenes' own random source, independent of the engine's.
class SceneRandom {
  public:
    explicit SceneRandom(std::uint64_t seed) : state(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    float Uniform(float low, float high) {
        const double t = static_cast<double>(Next() >> 11) * 0x1p-53;
        return static_cast<float>(low + (high - low) * t);
    }
    std::int32_t Int(std::int32_t low, std::int32_t high) {
        return low + static_cast<std::int32_t>(Next() % static_cast<std::uint64_t>(high - low + 1));
    }
    bool Chance(double p) { return static_cast<double>(Next() >> 11) * 0x1p-53 < p; }

  private:
    std::uint64_t state;
};

enum class Layout { DensePile, SparseStream };

struct SceneRecipe {
    const char* name;
    Layout layout;
    std::uint64_t seed;
    std::int32_t capacity;
    std::int32_t initialCount;
    std::int32_t steps;
    std::int32_t forceCount;  // particle-force warps with random settings
    struct Switches {
        bool demoForces = false;        // the demo's two forces (ranges 10 and 8, stride 1) as well
        bool oddPositions = false;      // NaN, infinite and huge positions come and go
        bool childIntoItself = false;   // the emitter is its own child; short lives retire mid-step
        bool unsteadySettings = false;  // ranges and strides change between applications
        bool jostling = false;          // a warp between the forces moves the particle it acts on
        bool farOutlier = false;        // one particle far off makes a crowded pool look sparse
    } on;
};

// A force warp that changes particle-force settings before every application, as any code
// between two applications may.
class SettingsShuffler final : public SpaceWarp {
  public:
    SettingsShuffler(std::vector<SW_PointAttractor*> attractors,
                     std::vector<SW_ParticleForces*> forces, std::uint64_t seed)
        : SpaceWarp("Shuffler", false),
          attractors(std::move(attractors)),
          forces(std::move(forces)),
          random(seed) {}
    WarpResult Apply(Particle&) override {
        static constexpr float kRanges[] = {10.0f, 8.0f, 0.0f, 25.0f, 40.0f,  3.5f, -1.0f,
                                            -0.0f, kNaN, kInf, 1e30f, 12.25f, 2.0f};
        for (SW_PointAttractor* attractor : attractors) {
            if (random.Chance(0.2)) {
                attractor->MaxRange() = kRanges[random.Int(0, std::size(kRanges) - 1)];
            }
        }
        for (SW_ParticleForces* force : forces) {
            if (random.Chance(0.05)) {
                force->Stride() = random.Int(-1, 6);
            }
        }
        return WarpResult::Applied;
    }

  private:
    std::vector<SW_PointAttractor*> attractors;
    std::vector<SW_ParticleForces*> forces;
    SceneRandom random;
};

// A warp that moves the particle it acts on, a little or far, now and then: the index must
// notice where the particle went, not only the step's own movement.
class Jostler final : public SpaceWarp {
  public:
    explicit Jostler(std::uint64_t seed) : SpaceWarp("Jostler", false), random(seed) {}
    WarpResult Apply(Particle& particle) override {
        if (random.Chance(0.3)) {
            const float reach = random.Chance(0.15) ? 60.0f : 2.0f;
            particle.position.x += random.Uniform(-reach, reach);
            particle.position.y += random.Uniform(-reach, reach);
        }
        return WarpResult::Applied;
    }

  private:
    SceneRandom random;
};

// The particle forces' rule written out, for the plain walk to be measured against: the
// attractor placed on every stride-th other live particle in turn and applied, stride and phase
// as SW_ParticleForces keeps them (its stride is read from it).
class ForcesByHand final : public SpaceWarp {
  public:
    ForcesByHand(Emitter& emitter, SW_PointAttractor& attractor, SW_ParticleForces& force)
        : SpaceWarp("ByHand", false), emitter(emitter), attractor(attractor), force(force) {}
    WarpResult Apply(Particle& particle) override {
        const std::int64_t step = force.Stride() < 1 ? 1 : force.Stride();
        for (std::int64_t i = phase; i < emitter.ParticleCount(); i += step) {
            const Particle& source = emitter.Particles()[i];
            if (&source != &particle) {
                attractor.PositionX() = source.position.x;
                attractor.PositionY() = source.position.y;
                attractor.Apply(particle);
            }
        }
        phase = phase + 1 >= step ? 0 : phase + 1;
        return WarpResult::Applied;
    }
    std::int32_t Phase() const { return static_cast<std::int32_t>(phase); }

  private:
    Emitter& emitter;
    SW_PointAttractor& attractor;
    SW_ParticleForces& force;
    std::int64_t phase = 0;
};

// A particle force with its attractor; final, since warps have no virtual destructor.
struct PairForce final {
    PairForce(Emitter& emitter, float strength, std::int32_t exponent)
        : attractor("Pair", 200.0f, 100.0f, strength, exponent),
          force("Forces", emitter, attractor),
          byHand(emitter, attractor, force) {}
    SW_PointAttractor attractor;
    SW_ParticleForces force;
    ForcesByHand byHand;
};

// How the scene's particle forces find their sources.
enum class Search { Indexed, Plain, ByHand };

// Everything one step leaves behind that the forces decide.
struct StepRecord {
    std::vector<Particle> particles;
    std::vector<Vector2> attractorPositions;
    std::vector<std::int32_t> phases;
};

struct Trace {
    std::vector<StepRecord> steps;
    std::int64_t answeredQueries = 0;
    std::int64_t forceApplications = 0;
    std::string indexFault;  // the first broken invariant of the index
};

class Scene {
  public:
    Scene(const SceneRecipe& recipe, Search search)
        : recipe(recipe),
          byHand(search == Search::ByHand),
          random(recipe.seed),
          emitter("Differential", recipe.capacity, 16),
          field("Gravity", 0.0f, recipe.layout == Layout::DensePile ? 0.3f : 0.06f),
          airResistance("AirResistance", 0.98f),
          walls{{"Wall1", 0.0f, 50.0f, 25.0f, 150.0f, 0.6f},
                {"Wall2", 25.0f, 150.0f, 75.0f, 150.0f, 0.6f},
                {"Wall3", 75.0f, 150.0f, 100.0f, 50.0f, 0.6f}} {
        emitter.SetNeighbourSearch(search == Search::Indexed ? NeighbourSearch::Indexed
                                                             : NeighbourSearch::Plain);
        // Lives short enough that particles retire in the middle of most steps.
        emitter.Lifetime() = recipe.on.childIntoItself ? 9 : 60;
        emitter.SpeedSpread() = 0.5f;
        emitter.AddWarp(&field);
        if (recipe.on.demoForces) {
            AddParticleForce(0.003f, 1, 10.0f, -1.0f, 1);
            if (recipe.on.jostling) {
                emitter.AddWarp(&jostler.emplace_back(recipe.seed ^ 0x7057));
            }
            AddParticleForce(-0.03f, 2, 8.0f, -1.0f, 1);
        }
        for (std::int32_t k = 0; k < recipe.forceCount; ++k) {
            const float range = random.Chance(0.15) ? 0.0f : random.Uniform(0.0f, 40.0f);
            const float minRange = random.Chance(0.3) ? random.Uniform(0.0f, range) : -1.0f;
            AddParticleForce(random.Uniform(-0.05f, 0.05f), random.Int(-1, 3), range, minRange,
                             random.Int(1, 5));
        }
        if (recipe.on.unsteadySettings) {
            // Before the particle forces, so that every application sees fresh settings.
            emitter.AddWarp(
                &shuffler.emplace_back(attractorPointers(), forcePointers(), recipe.seed ^ 0x5eed));
        }
        emitter.AddWarp(&airResistance);
        if (recipe.layout == Layout::DensePile) {
            for (SW_DeflectorLine& wall : walls) {
                emitter.AddWarp(&wall);
            }
        }
        Populate();
        if (recipe.on.childIntoItself) {
            emitter.SetChild(&emitter);
        }
    }

    Trace Run() {
        Trace trace;
        for (std::int32_t step = 0; step < recipe.steps; ++step) {
            BetweenSteps();
            emitter.Step();
            trace.steps.push_back(Record());
            const std::string fault = detail::EmitterAccess::ValidateNeighbourIndex(emitter);
            if (!fault.empty() && trace.indexFault.empty()) {
                trace.indexFault = "after step " + std::to_string(step + 1) + ": " + fault;
            }
        }
        trace.answeredQueries = detail::EmitterAccess::Counts(emitter).answeredQueries;
        return trace;
    }

  private:
    void AddParticleForce(float strength, std::int32_t exponent, float maxRange, float minRange,
                          std::int32_t stride) {
        PairForce& pair = pairForces.emplace_back(emitter, strength, exponent);
        pair.attractor.MaxRange() = maxRange;
        pair.attractor.MinRange() = minRange;
        pair.force.Stride() = stride;
        emitter.AddWarp(byHand ? static_cast<SpaceWarp*>(&pair.byHand) : &pair.force);
    }

    std::vector<SW_PointAttractor*> attractorPointers() {
        std::vector<SW_PointAttractor*> result;
        for (PairForce& pair : pairForces) {
            result.push_back(&pair.attractor);
        }
        return result;
    }
    std::vector<SW_ParticleForces*> forcePointers() {
        std::vector<SW_ParticleForces*> result;
        for (PairForce& pair : pairForces) {
            result.push_back(&pair.force);
        }
        return result;
    }

    Vector2 RandomPosition() {
        if (recipe.layout == Layout::DensePile) {
            return Vector2(random.Uniform(30.0f, 70.0f), random.Uniform(105.0f, 148.0f));
        }
        return Vector2(random.Uniform(-300.0f, 300.0f), random.Uniform(-300.0f, 300.0f));
    }

    Vector2 RandomVelocity() {
        const float reach = recipe.layout == Layout::DensePile ? 0.5f : 3.0f;
        // A few particles much faster than the rest.
        const float scale = random.Chance(0.05) ? 12.0f : 1.0f;
        return Vector2(scale * random.Uniform(-reach, reach),
                       scale * random.Uniform(-reach, reach));
    }

    void Populate() {
        emitter.EmitCount() = recipe.initialCount;
        emitter.Emit();
        emitter.EmitCount() = 1;
        Particle* particles = emitter.Particles();
        for (std::int32_t k = 0; k < emitter.ParticleCount(); ++k) {
            particles[k].position = RandomPosition();
            particles[k].velocity = RandomVelocity();
            particles[k].age = random.Int(0, emitter.Lifetime());
        }
        // Some on a lattice 10 by 8 pixels, the demo's ranges: sources exactly at the limit.
        for (std::int32_t k = 0; k < emitter.ParticleCount(); k += 5) {
            const Vector2 corner = RandomPosition();
            particles[k].position = Vector2(std::floor(corner.x / 10.0f) * 10.0f + 0.5f,
                                            std::floor(corner.y / 8.0f) * 8.0f + 0.25f);
        }
        // Some exact repeats: pairs at one spot exert no force on each other.
        for (std::int32_t k = 1; k < emitter.ParticleCount(); k += 17) {
            particles[k].position = particles[k - 1].position;
        }
    }

    void BetweenSteps() {
        Particle* particles = emitter.Particles();
        const std::int32_t count = emitter.ParticleCount();
        if (recipe.on.farOutlier && count > 0) {
            particles[random.Int(0, count - 1)].position =
                Vector2(random.Uniform(3000.0f, 5000.0f), random.Uniform(-4000.0f, -2000.0f));
        }
        // The stream keeps coming in at the top; the pile is refilled from above.
        for (std::int32_t n = 0; n < 2 && count + n < recipe.capacity; ++n) {
            const bool stream = recipe.layout == Layout::SparseStream;
            emitter.PositionX() =
                stream ? random.Uniform(-300.0f, 300.0f) : random.Uniform(35.0f, 65.0f);
            emitter.PositionY() = stream ? -300.0f : 100.0f;
            emitter.Emit();
        }
        if (recipe.on.oddPositions && count > 0) {
            static constexpr float kOdd[] = {kNaN,    kInf, -kInf,   1e30f, -3e38f,
                                             3.4e38f, 1e9f, -2.5e8f, 6.5e7f};
            for (std::int32_t n = random.Int(0, 3); n > 0; --n) {
                Particle& p = particles[random.Int(0, count - 1)];
                const float odd = kOdd[random.Int(0, std::size(kOdd) - 1)];
                (random.Chance(0.5) ? p.position.x : p.position.y) = odd;
                if (random.Chance(0.2)) {
                    p.velocity.x = odd;
                }
            }
            // Bring some back, so that the odd ones do not take over the pool.
            for (std::int32_t n = random.Int(0, 3); n > 0; --n) {
                Particle& p = particles[random.Int(0, count - 1)];
                p.position = RandomPosition();
                p.velocity = RandomVelocity();
            }
        }
        if (recipe.on.childIntoItself) {
            emitter.EmitCount() = random.Int(0, 2);
        }
    }

    StepRecord Record() const {
        StepRecord record;
        record.particles.assign(emitter.Particles(), emitter.Particles() + emitter.ParticleCount());
        for (const PairForce& pair : pairForces) {
            record.attractorPositions.push_back(pair.attractor.Position());
            record.phases.push_back(byHand ? pair.byHand.Phase() : pair.force.Phase());
        }
        return record;
    }

    const SceneRecipe& recipe;
    bool byHand;
    SceneRandom random;
    SpotEmitter emitter;
    // Warps are neither copied nor moved: a deque keeps them in place as it grows.
    SW_Field field;
    SW_SpeedMultiplier airResistance;
    SW_DeflectorLine walls[3];
    std::deque<PairForce> pairForces;
    std::deque<SettingsShuffler> shuffler;  // none or one
    std::deque<Jostler> jostler;            // none or one
};

// A fresh thread starts the engine's random source afresh.
Trace RunOnFreshThread(const SceneRecipe& recipe, Search search) {
    Trace trace;
    std::thread([&] { trace = Scene(recipe, search).Run(); }).join();
    return trace;
}

std::string Describe(const Particle& p) {
    std::ostringstream out;
    out.precision(9);
    out << "position (" << p.position.x << ", " << p.position.y << ") velocity (" << p.velocity.x
        << ", " << p.velocity.y << ") age " << p.age;
    return out.str();
}

bool SameBits(const void* a, const void* b, std::size_t size) {
    return std::memcmp(a, b, size) == 0;
}

// The first difference between the two traces, or an empty string.
std::string FirstDifference(const Trace& plain, const Trace& indexed) {
    for (std::size_t s = 0; s < plain.steps.size(); ++s) {
        const StepRecord& expected = plain.steps[s];
        const StepRecord& got = indexed.steps[s];
        const std::string at = "after step " + std::to_string(s + 1) + ": ";
        if (expected.particles.size() != got.particles.size()) {
            return at + "expected " + std::to_string(expected.particles.size()) +
                   " live particles, got " + std::to_string(got.particles.size());
        }
        for (std::size_t k = 0; k < expected.particles.size(); ++k) {
            if (!SameBits(&expected.particles[k], &got.particles[k], sizeof(Particle))) {
                return at + "particle " + std::to_string(k) + ": expected " +
                       Describe(expected.particles[k]) + ", got " + Describe(got.particles[k]);
            }
        }
        for (std::size_t a = 0; a < expected.attractorPositions.size(); ++a) {
            const Vector2& e = expected.attractorPositions[a];
            const Vector2& g = got.attractorPositions[a];
            if (!SameBits(&e, &g, sizeof(Vector2))) {
                std::ostringstream out;
                out.precision(9);
                out << at << "attractor " << a << ": expected (" << e.x << ", " << e.y << "), got ("
                    << g.x << ", " << g.y << ")";
                return out.str();
            }
        }
        if (expected.phases != got.phases) {
            return at + "phases differ";
        }
    }
    return {};
}

class IndexedMatchesPlain : public ::testing::TestWithParam<SceneRecipe> {};

TEST_P(IndexedMatchesPlain, EveryParticleAfterEveryStep) {
    const SceneRecipe& recipe = GetParam();
    const Trace byHand = RunOnFreshThread(recipe, Search::ByHand);
    const Trace plain = RunOnFreshThread(recipe, Search::Plain);
    const Trace indexed = RunOnFreshThread(recipe, Search::Indexed);
    ASSERT_EQ(byHand.steps.size(), plain.steps.size());
    ASSERT_EQ(plain.steps.size(), indexed.steps.size());
    EXPECT_EQ(FirstDifference(byHand, plain), "") << "the plain walk against the rule by hand";
    EXPECT_EQ(FirstDifference(plain, indexed), "") << "the index against the plain walk";
    EXPECT_EQ(indexed.indexFault, "");
    // The comparison means something only if the index answered.
    EXPECT_EQ(plain.answeredQueries, 0);
    EXPECT_GT(indexed.answeredQueries, 0) << "the index never answered a query";
}

// Dense piles in the cup and sparse streams, with the demo's forces and random ones (ranges 0 to
// 40, strides 1 to 5, exponents -1 to 3, some minimum ranges).
// clang-format off
const SceneRecipe kScenes[] = {
    {"DemoPile", Layout::DensePile, 1, 130, 120, 150, 0, {.demoForces = true}},
    {"PileMixedForces", Layout::DensePile, 2, 120, 110, 100, 2, {.demoForces = true}},
    {"StreamStrided", Layout::SparseStream, 3, 200, 120, 150, 3, {}},
    {"StreamWideRanges", Layout::SparseStream, 4, 160, 120, 120, 2, {.demoForces = true}},
    {"PileOddPositions", Layout::DensePile, 5, 120, 110, 100, 1,
     {.demoForces = true, .oddPositions = true}},
    {"StreamOddPositions", Layout::SparseStream, 6, 150, 120, 100, 2, {.oddPositions = true}},
    {"PileChildIntoItself", Layout::DensePile, 7, 130, 90, 100, 1,
     {.demoForces = true, .childIntoItself = true}},
    {"StreamChildIntoItself", Layout::SparseStream, 8, 150, 100, 100, 2,
     {.oddPositions = true, .childIntoItself = true}},
    {"PileUnsteadySettings", Layout::DensePile, 9, 120, 110, 100, 2,
     {.demoForces = true, .unsteadySettings = true}},
    {"StreamUnsteadySettings", Layout::SparseStream, 10, 150, 120, 100, 3,
     {.oddPositions = true, .childIntoItself = true, .unsteadySettings = true}},
    {"PileJostled", Layout::DensePile, 11, 130, 120, 120, 1,
     {.demoForces = true, .jostling = true}},
    {"StreamJostled", Layout::SparseStream, 12, 160, 120, 120, 2,
     {.demoForces = true, .childIntoItself = true, .jostling = true}},
    {"PileFarOutlier", Layout::DensePile, 13, 130, 120, 150, 1,
     {.demoForces = true, .farOutlier = true}},
};
// clang-format on

void PrintTo(const SceneRecipe& recipe, std::ostream* out) {
    *out << recipe.name;
}

INSTANTIATE_TEST_SUITE_P(Scenes, IndexedMatchesPlain, ::testing::ValuesIn(kScenes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nimbrel
