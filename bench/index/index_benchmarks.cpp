// The neighbour index against the walk over every particle, in one run: the demo's "Water" scene
// (a settled pile in the cup, a falling stream) and the two particle forces alone at three sizes,
// dense and sparse. Each is also stepped by the straightforward baseline of bench/baseline, the
// honest measure of both the engine's walk and the index. Every timed iteration steps the same
// state: the pool is put back between iterations, outside the timing.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <nimbrel/engine/detail/emitter_access.h>
#include <nimbrel/engine/neighbour_search.h>
#include "bench/baseline/straight_walk.h"
#include "bench/index/pair_force_scene.h"
#include "bench/index/pool_snapshot.h"
#include "bench/index/ratio_reporter.h"
#include "demo/water_scene.h"

namespace nimbrel::bench {
namespace {

// The demo's scene after its setup, driven as its frames drive it: the repulsor at the mouse
// and the emitter 5 pixels below it.
struct WaterScene {
    WaterDemo demo;
    WaterScene() { demo.SetupSceneWithoutTimer(); }
    void MoveMouse(float x, float y) {
        demo.absorb1.PositionX() = x;
        demo.absorb1.PositionY() = y;
        demo.water.PositionX() = x;
        demo.water.PositionY() = y + 5.0f;
    }
    SpotEmitter& Water() { return demo.water; }
};

// 1200 particles poured into the cup from just above its rim, two per step, then left to settle.
struct SettledPile {
    WaterScene scene;
    std::unique_ptr<PoolSnapshot> snapshot;
    SettledPile() {
        Pour(scene, [this] { scene.Water().Step(); });
        snapshot = std::make_unique<PoolSnapshot>(scene.Water());
    }
    // The whole pour, each step made by step().
    template <class StepFunction>
    static void Pour(WaterScene& scene, StepFunction step) {
        scene.MoveMouse(50.0f, 30.0f);
        for (std::int32_t n = 0; n < 2100; ++n) {
            if (n < 600) {
                scene.Water().Emit();
                scene.Water().Emit();
            }
            step();
        }
    }
};

// 1200 particles in flight: one emitted per step from a mouse sweeping above the screen, far
// from the cup, so that none lands before the last is emitted.
struct FallingStream {
    WaterScene scene;
    std::unique_ptr<PoolSnapshot> snapshot;
    FallingStream() {
        Pour(scene, [this] { scene.Water().Step(); });
        snapshot = std::make_unique<PoolSnapshot>(scene.Water());
    }
    template <class StepFunction>
    static void Pour(WaterScene& scene, StepFunction step) {
        for (std::int32_t n = 0; n < 1200; ++n) {
            const double t = static_cast<double>(n) / 60.0;
            scene.MoveMouse(static_cast<float>(600.0 + 300.0 * std::sin(t)), 0.0f);
            scene.Water().Emit();
            step();
        }
    }
};

// A whole pour from an empty scene, as a script plays it, a fresh scene each time (with its own
// random source at its default state) so that every run emits the same particles: 2100 steps for
// the pile, 1200 for the stream.
enum class Walk { Indexed, Plain, Straight };

template <class Scene>
void WholeRun(benchmark::State& state, Walk walk) {
    std::int32_t particles = 0;
    for (auto _ : state) {
        {
            WaterScene scene;
            scene.Water().SetNeighbourSearch(walk == Walk::Indexed ? NeighbourSearch::Indexed
                                                                   : NeighbourSearch::Plain);
            if (walk == Walk::Straight) {
                Scene::Pour(scene, [&] { StraightWaterStep(scene.demo); });
            } else {
                Scene::Pour(scene, [&] { scene.Water().Step(); });
            }
            particles = scene.Water().ParticleCount();
        }
    }
    state.counters["particles"] = particles;
}

template <class Scene>
void RegisterWholeRun(const char* name) {
    for (const auto& [mode, walk] :
         {std::pair{"Indexed", Walk::Indexed}, std::pair{"Plain", Walk::Plain},
          std::pair{"Straight", Walk::Straight}}) {
        benchmark::RegisterBenchmark(
            (std::string("WholeRun/") + name + "/" + mode).c_str(),
            [walk = walk](benchmark::State& state) { WholeRun<Scene>(state, walk); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->UseRealTime();
    }
}

template <class Scene>
Scene& Shared() {
    static Scene scene;
    return scene;
}

void SetCounters(benchmark::State& state, const Emitter& emitter, double particleForces,
                 std::int64_t buildsBefore, std::int64_t steps) {
    const detail::NeighbourIndexCounts index = detail::EmitterAccess::Counts(emitter);
    state.counters["particle_forces"] = particleForces;
    state.counters["index_bytes_per_particle"] =
        static_cast<double>(index.memoryBytes) / static_cast<double>(emitter.ParticleCapacity());
    if (steps > 0) {
        state.counters["builds_per_step"] =
            static_cast<double>(index.builds - buildsBefore) / static_cast<double>(steps);
    }
}

// Steps emitter once per iteration from the snapshot's state.
void TimeSteps(benchmark::State& state, Emitter& emitter, const PoolSnapshot& snapshot,
               NeighbourSearch search) {
    emitter.SetNeighbourSearch(search);
    // The first step allocates the index: not part of any timed step.
    snapshot.Restore(emitter);
    emitter.Step();
    const std::int64_t buildsBefore = detail::EmitterAccess::Counts(emitter).builds;
    std::int64_t steps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        snapshot.Restore(emitter);
        state.ResumeTiming();
        emitter.Step();
        ++steps;
    }
    snapshot.Restore(emitter);
    SetCounters(state, emitter, 2.0 * emitter.ParticleCount(), buildsBefore, steps);
}

// The same with the straightforward baseline's step in place of the engine's.
template <class StepFunction>
void TimeStraightSteps(benchmark::State& state, Emitter& emitter, const PoolSnapshot& snapshot,
                       StepFunction step) {
    for (auto _ : state) {
        state.PauseTiming();
        snapshot.Restore(emitter);
        state.ResumeTiming();
        step();
    }
    snapshot.Restore(emitter);
    state.counters["particle_forces"] = 2.0 * emitter.ParticleCount();
}

template <class Scene>
void WaterStep(benchmark::State& state, NeighbourSearch search) {
    Scene& scene = Shared<Scene>();
    TimeSteps(state, scene.scene.Water(), *scene.snapshot, search);
}

template <class Scene>
void RegisterWater(const char* name) {
    for (const auto& [mode, search] : {std::pair{"Indexed", NeighbourSearch::Indexed},
                                       std::pair{"Plain", NeighbourSearch::Plain}}) {
        benchmark::RegisterBenchmark(
            (std::string("Water/") + name + "/" + mode).c_str(),
            [search = search](benchmark::State& state) { WaterStep<Scene>(state, search); })
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark((std::string("Water/") + name + "/Straight").c_str(),
                                 [](benchmark::State& state) {
                                     Scene& scene = Shared<Scene>();
                                     TimeStraightSteps(
                                         state, scene.scene.Water(), *scene.snapshot,
                                         [&] { StraightWaterStep(scene.scene.demo); });
                                 })
        ->Unit(benchmark::kMillisecond);
}

PairForceScene& SharedPairs(std::int32_t count, double area, SlotOrder order) {
    // One scene per size, density and order, kept for the whole run.
    static std::map<std::tuple<std::int32_t, double, SlotOrder>, std::unique_ptr<PairForceScene>>
        scenes;
    auto& scene = scenes[{count, area, order}];
    if (!scene) {
        scene = std::make_unique<PairForceScene>(count, area, order);
    }
    return *scene;
}

// The walk over every particle at 100,000 particles takes minutes a step: it is timed on a
// sample of particles, each given both forces as the step would, outside a step.
void PairSampledPlain(benchmark::State& state, PairForceScene& scene) {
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
    SetCounters(state, scene.emitter, 2.0 * kSample, 0, 0);
}

// The baseline on the same sample.
void PairSampledStraight(benchmark::State& state, PairForceScene& scene) {
    constexpr std::int32_t kSample = 32;
    const std::int32_t count = scene.emitter.ParticleCount();
    const StraightAttractor attract = StraightAttractor::Of(scene.attract);
    const StraightAttractor repel = StraightAttractor::Of(scene.repel);
    Particle* pool = scene.emitter.Particles();
    for (auto _ : state) {
        state.PauseTiming();
        scene.snapshot->Restore(scene.emitter);
        state.ResumeTiming();
        for (std::int32_t k = 0; k < kSample; ++k) {
            Particle& particle = pool[k * (count / kSample)];
            StraightPairForce(particle, pool, count, attract);
            StraightPairForce(particle, pool, count, repel);
        }
    }
    scene.snapshot->Restore(scene.emitter);
    state.counters["particle_forces"] = 2.0 * kSample;
}

void RegisterPairs(std::int32_t count, const char* density, double area, SlotOrder order) {
    const std::string name = std::string("PairForces/") + density + std::to_string(count) +
                             (order == SlotOrder::Ordered ? "Ordered" : "Shuffled");
    const auto scene = [=]() -> PairForceScene& { return SharedPairs(count, area, order); };
    benchmark::RegisterBenchmark((name + "/Indexed").c_str(), [=](benchmark::State& state) {
        PairForceScene& s = scene();
        TimeSteps(state, s.emitter, *s.snapshot, NeighbourSearch::Indexed);
    })->Unit(benchmark::kMillisecond);
    if (count <= 10000) {
        auto* plain =
            benchmark::RegisterBenchmark((name + "/Plain").c_str(), [=](benchmark::State& state) {
                PairForceScene& s = scene();
                TimeSteps(state, s.emitter, *s.snapshot, NeighbourSearch::Plain);
            })->Unit(benchmark::kMillisecond);
        auto* straight =
            benchmark::RegisterBenchmark((name + "/Straight").c_str(), [=](benchmark::State&
                                                                               state) {
                PairForceScene& s = scene();
                TimeStraightSteps(state, s.emitter, *s.snapshot, [&] {
                    StraightPairForcesStep(s.emitter.Particles(), s.emitter.ParticleCount(),
                                           s.attract, s.repel);
                });
            })->Unit(benchmark::kMillisecond);
        if (count > 1200) {
            plain->Iterations(2);  // a second a step
            straight->Iterations(2);
        }
    } else {
        benchmark::RegisterBenchmark(
            (name + "/PlainSampled").c_str(),
            [=](benchmark::State& state) { PairSampledPlain(state, scene()); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(
            (name + "/StraightSampled").c_str(),
            [=](benchmark::State& state) { PairSampledStraight(state, scene()); })
            ->Unit(benchmark::kMillisecond);
    }
}

void RegisterAll() {
    RegisterWholeRun<SettledPile>("SettledPile");
    RegisterWholeRun<FallingStream>("FallingStream");
    RegisterWater<SettledPile>("SettledPile1200");
    RegisterWater<FallingStream>("FallingStream1200");
    for (const std::int32_t count : {1200, 10000, 100000}) {
        for (const SlotOrder order : {SlotOrder::Shuffled, SlotOrder::Ordered}) {
            RegisterPairs(count, "Dense", kDenseArea, order);
            RegisterPairs(count, "Sparse", kSparseArea, order);
        }
    }
}

}  // namespace
}  // namespace nimbrel::bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    nimbrel::bench::RegisterAll();
    nimbrel::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
