// The neighbour index against the walk over every particle, in one run: the demo's "Water" scene
// (a settled pile in the cup, a falling stream) and the two particle forces alone at three sizes,
// dense and sparse. Every timed iteration steps the same state: the pool is put back between
// iterations, outside the timing.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "bench/index/ratio_reporter.h"
#include "bench/index/water_bench_scene.h"
#include "engine/neighbour_search.h"

namespace nimbrel::bench {
namespace {

// Pixels squared per particle.
constexpr double kDenseArea = 6.0;
constexpr double kSparseArea = 400.0;

// For scene generation only, apart from the engine's random source.
class BenchRandom {
public:
    explicit BenchRandom(std::uint64_t seed) : state(seed) {}
    double Uniform() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return static_cast<double>((z ^ (z >> 31)) >> 11) * 0x1p-53;
    }

private:
    std::uint64_t state;
};

// The demo's two particle forces, "PFA" and "PFR", alone on an emitter of count particles spread
// evenly over a square at one particle per areaPerParticle square pixels, at rest.
class PairForceScene {
public:
    PairForceScene(std::int32_t count, double areaPerParticle)
        : emitter("Pairs", count, 2),
          repel("Repel_IP", 0.0f, 0.0f, -0.03f, 2),
          attract("Attrt_IP", 0.0f, 0.0f, 0.003f, 1),
          pfa("PFA", emitter, attract),
          pfr("PFR", emitter, repel) {
        attract.MaxRange() = 10.0f;
        repel.MaxRange() = 8.0f;
        emitter.AddWarp(&pfa);
        emitter.AddWarp(&pfr);
        emitter.Lifetime() = 1 << 30;
        emitter.EmitCount() = count;
        emitter.Emit();
        const double side = std::sqrt(areaPerParticle * count);
        BenchRandom random(static_cast<std::uint64_t>(count) * 31 + 7);
        Particle* particles = emitter.Particles();
        for (std::int32_t k = 0; k < count; ++k) {
            particles[k].position = Vector2(static_cast<float>(side * random.Uniform()),
                                            static_cast<float>(side * random.Uniform()));
            particles[k].velocity = Vector2();
            particles[k].age = 0;
        }
        snapshot = std::make_unique<PoolSnapshot>(emitter);
    }

    SpotEmitter emitter;
    SW_PointAttractor repel;
    SW_PointAttractor attract;
    SW_ParticleForces pfa;
    SW_ParticleForces pfr;
    std::unique_ptr<PoolSnapshot> snapshot;
};

// 1200 particles poured into the cup from just above its rim, two per step, then left to settle.
struct SettledPile {
    WaterBenchScene scene;
    std::unique_ptr<PoolSnapshot> snapshot;
    SettledPile() {
        scene.MoveMouse(50.0f, 30.0f);
        for (std::int32_t step = 0; step < 2100; ++step) {
            if (step < 600) {
                scene.Water().Emit();
                scene.Water().Emit();
            }
            scene.Water().Step();
        }
        snapshot = std::make_unique<PoolSnapshot>(scene.Water());
    }
};

// 1200 particles in flight: one emitted per step from a mouse sweeping above the screen, far
// from the cup, so that none lands before the last is emitted.
struct FallingStream {
    WaterBenchScene scene;
    std::unique_ptr<PoolSnapshot> snapshot;
    FallingStream() {
        for (std::int32_t step = 0; step < 1200; ++step) {
            const double t = static_cast<double>(step) / 60.0;
            scene.MoveMouse(static_cast<float>(600.0 + 300.0 * std::sin(t)), 0.0f);
            scene.Water().Emit();
            scene.Water().Step();
        }
        snapshot = std::make_unique<PoolSnapshot>(scene.Water());
    }
};

template <class Scene>
Scene& Shared() {
    static Scene scene;
    return scene;
}

void SetCounters(benchmark::State& state, const Emitter& emitter, double particleForces) {
    state.counters["particle_forces"] = particleForces;
    state.counters["index_bytes_per_particle"] =
        static_cast<double>(emitter.GetNeighbourIndex().MemoryBytes()) /
        static_cast<double>(emitter.ParticleCapacity());
}

// Steps emitter once per iteration from the snapshot's state.
void TimeSteps(benchmark::State& state, Emitter& emitter, const PoolSnapshot& snapshot,
               NeighbourSearch search) {
    emitter.SetNeighbourSearch(search);
    // The first step allocates the index: not part of any timed step.
    snapshot.Restore(emitter);
    emitter.Step();
    for (auto _ : state) {
        state.PauseTiming();
        snapshot.Restore(emitter);
        state.ResumeTiming();
        emitter.Step();
    }
    snapshot.Restore(emitter);
    SetCounters(state, emitter, 2.0 * emitter.ParticleCount());
}

template <class Scene>
void WaterStep(benchmark::State& state, NeighbourSearch search) {
    Scene& scene = Shared<Scene>();
    TimeSteps(state, scene.scene.Water(), *scene.snapshot, search);
}

void BM_SettledPile_Indexed(benchmark::State& s) { WaterStep<SettledPile>(s, NeighbourSearch::Indexed); }
void BM_SettledPile_Plain(benchmark::State& s) { WaterStep<SettledPile>(s, NeighbourSearch::Plain); }
void BM_FallingStream_Indexed(benchmark::State& s) { WaterStep<FallingStream>(s, NeighbourSearch::Indexed); }
void BM_FallingStream_Plain(benchmark::State& s) { WaterStep<FallingStream>(s, NeighbourSearch::Plain); }

BENCHMARK(BM_SettledPile_Indexed)->Name("Water/SettledPile1200/Indexed")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettledPile_Plain)->Name("Water/SettledPile1200/Plain")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FallingStream_Indexed)->Name("Water/FallingStream1200/Indexed")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FallingStream_Plain)->Name("Water/FallingStream1200/Plain")->Unit(benchmark::kMillisecond);

PairForceScene& SharedPairs(std::int32_t count, double area) {
    // One scene per size and density, kept for the whole run.
    static std::unique_ptr<PairForceScene> scenes[2][3];
    const int d = area == kDenseArea ? 0 : 1;
    const int s = count == 1200 ? 0 : count == 10000 ? 1 : 2;
    if (!scenes[d][s]) {
        scenes[d][s] = std::make_unique<PairForceScene>(count, area);
    }
    return *scenes[d][s];
}

// A whole step of the two forces.
void PairStep(benchmark::State& state, double area, NeighbourSearch search) {
    PairForceScene& scene = SharedPairs(static_cast<std::int32_t>(state.range(0)), area);
    TimeSteps(state, scene.emitter, *scene.snapshot, search);
}

// The walk over every particle at 100,000 particles takes minutes a step: it is timed on a
// sample of particles, each given both forces as the step would, outside a step.
void PairSampledPlain(benchmark::State& state, double area) {
    PairForceScene& scene = SharedPairs(static_cast<std::int32_t>(state.range(0)), area);
    scene.emitter.SetNeighbourSearch(NeighbourSearch::Plain);
    constexpr std::int32_t kSample = 32;
    const std::int32_t count = scene.emitter.ParticleCount();
    for (auto _ : state) {
        state.PauseTiming();
        scene.snapshot->Restore(scene.emitter);
        state.ResumeTiming();
        for (std::int32_t k = 0; k < kSample; ++k) {
            Particle& particle = scene.emitter.Particles()[k * (count / kSample)];
            scene.pfa.Apply(particle);
            scene.pfr.Apply(particle);
        }
    }
    scene.snapshot->Restore(scene.emitter);
    SetCounters(state, scene.emitter, 2.0 * kSample);
}

void BM_Dense_Indexed(benchmark::State& s) { PairStep(s, kDenseArea, NeighbourSearch::Indexed); }
void BM_Dense_Plain(benchmark::State& s) { PairStep(s, kDenseArea, NeighbourSearch::Plain); }
void BM_Sparse_Indexed(benchmark::State& s) { PairStep(s, kSparseArea, NeighbourSearch::Indexed); }
void BM_Sparse_Plain(benchmark::State& s) { PairStep(s, kSparseArea, NeighbourSearch::Plain); }
void BM_Dense_PlainSampled(benchmark::State& s) { PairSampledPlain(s, kDenseArea); }
void BM_Sparse_PlainSampled(benchmark::State& s) { PairSampledPlain(s, kSparseArea); }

#define NIMBREL_PAIR_BENCHMARKS(size)                                                              \
    BENCHMARK(BM_Dense_Indexed)->Name("PairForces/Dense" #size "/Indexed")->Arg(size)->Unit(benchmark::kMillisecond); \
    BENCHMARK(BM_Sparse_Indexed)->Name("PairForces/Sparse" #size "/Indexed")->Arg(size)->Unit(benchmark::kMillisecond)

NIMBREL_PAIR_BENCHMARKS(1200);
NIMBREL_PAIR_BENCHMARKS(10000);
NIMBREL_PAIR_BENCHMARKS(100000);
BENCHMARK(BM_Dense_Plain)->Name("PairForces/Dense1200/Plain")->Arg(1200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sparse_Plain)->Name("PairForces/Sparse1200/Plain")->Arg(1200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dense_Plain)->Name("PairForces/Dense10000/Plain")->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Sparse_Plain)->Name("PairForces/Sparse10000/Plain")->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Dense_PlainSampled)->Name("PairForces/Dense100000/PlainSampled")->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sparse_PlainSampled)->Name("PairForces/Sparse100000/PlainSampled")->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace nimbrel::bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    nimbrel::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
