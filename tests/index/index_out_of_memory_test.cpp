// An index that cannot allocate its lists gives up for good, and the step still gives what the
// walk over every particle gives. Allocations fail on demand through this program's own
// operator new.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include <nimbrel/engine/detail/emitter_access.h>
#include <nimbrel/engine/spot_emitter.h>
#include <nimbrel/engine/warps/sw_particle_forces.h>
#include <nimbrel/engine/warps/sw_point_attractor.h>

namespace {

bool failAllocations = false;

void* Allocate(std::size_t size) {
    if (failAllocations) {
        throw std::bad_alloc();
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace nimbrel {
namespace {

struct Outcome {
    std::vector<Particle> particles;
    std::int64_t builds = 0;
    std::int64_t answered = 0;
};

// A pile of 300 on a lattice 3 pixels apart with the demo's two pair forces, stepped 5 times;
// with failFirst, every allocation of the first step fails.
Outcome StepPile(NeighbourSearch search, bool failFirst) {
    SpotEmitter emitter("Pile", 300, 2);
    emitter.SetNeighbourSearch(search);
    emitter.Lifetime() = 1000;
    SW_PointAttractor attract("Attrt_IP", 0.0f, 0.0f, 0.003f, 1);
    attract.MaxRange() = 10.0f;
    SW_PointAttractor repel("Repel_IP", 0.0f, 0.0f, -0.03f, 2);
    repel.MaxRange() = 8.0f;
    SW_ParticleForces pfa("PFA", emitter, attract);
    SW_ParticleForces pfr("PFR", emitter, repel);
    emitter.AddWarp(&pfa);
    emitter.AddWarp(&pfr);
    emitter.EmitCount() = 300;
    emitter.Emit();
    for (std::int32_t k = 0; k < 300; ++k) {
        emitter.Particles()[k].position =
            Vector2(3.0f * static_cast<float>(k % 20), 3.0f * static_cast<float>(k / 20));
        emitter.Particles()[k].velocity = Vector2(0.01f * static_cast<float>(k % 7), 0.0f);
    }
    for (std::int32_t step = 0; step < 5; ++step) {
        failAllocations = failFirst && step == 0;
        emitter.Step();
        failAllocations = false;
    }
    Outcome outcome;
    outcome.particles.assign(emitter.Particles(), emitter.Particles() + emitter.ParticleCount());
    outcome.builds = detail::EmitterAccess::Counts(emitter).builds;
    outcome.answered = detail::EmitterAccess::Counts(emitter).answeredQueries;
    return outcome;
}

TEST(IndexOutOfMemory, GivesUpForGoodAndTheStepWalksEveryParticle) {
    const Outcome plain = StepPile(NeighbourSearch::Plain, false);
    const Outcome indexed = StepPile(NeighbourSearch::Indexed, false);
    const Outcome starved = StepPile(NeighbourSearch::Indexed, true);
    // The comparison means something only if the index answers when it can.
    EXPECT_GT(indexed.answered, 0);
    EXPECT_EQ(starved.builds, 0);
    EXPECT_EQ(starved.answered, 0) << "the index answered after its allocation failed";
    ASSERT_EQ(plain.particles.size(), starved.particles.size());
    EXPECT_EQ(std::memcmp(plain.particles.data(), starved.particles.data(),
                          plain.particles.size() * sizeof(Particle)),
              0);
    EXPECT_EQ(std::memcmp(plain.particles.data(), indexed.particles.data(),
                          plain.particles.size() * sizeof(Particle)),
              0);
}

}  // namespace
}  // namespace nimbrel
