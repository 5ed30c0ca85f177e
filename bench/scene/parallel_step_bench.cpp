// A scene's step on 1, 2, 4 and 8 workers: eight emitters of 100,000 particles each, independent
// of one another (each its own random source and warps), stepped by SceneStepper through a
// ThreadPool. The baseline is the same step with no job system, in the same run.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <nimbrel/engine/random_source.h>
#include <nimbrel/engine/scene_stepper.h>
#include <nimbrel/engine/spot_emitter.h>
#include <nimbrel/engine/thread_pool.h>
#include <nimbrel/engine/warps/sw_deflector_line.h>
#include <nimbrel/engine/warps/sw_drag.h>
#include <nimbrel/engine/warps/sw_field.h>

namespace nimbrel {
namespace {

// Builds a scene of full emitters once per benchmark run, then times nothing but
// SceneStepper::Step over its raw pointer list. Filling happens before the timed loop, and the
// seeds are fixed, so each worker count starts from the same setup. The pools are not reset
// between iterations, so every step continues from the last.
constexpr int kEmitters = 8;
constexpr std::int32_t kParticles = 100000;

// Emitters are handed raw pointers to the sources and warps, so those vectors are declared first
// and destroyed after the emitters. Holding each object by unique_ptr keeps its address fixed
// while the vectors grow.
struct EightFountains {
    std::vector<std::unique_ptr<RandomSource>> sources;
    std::vector<std::unique_ptr<SW_Field>> gravity;
    std::vector<std::unique_ptr<SW_Drag>> drag;
    std::vector<std::unique_ptr<SW_DeflectorLine>> floors;
    std::vector<std::unique_ptr<SpotEmitter>> emitters;
    std::vector<Emitter*> list;

    EightFountains() {
        for (int i = 0; i < kEmitters; ++i) {
            sources.push_back(std::make_unique<RandomSource>(RandomSource::FromSeed(i + 1)));
            gravity.push_back(std::make_unique<SW_Field>("Gravity", 0.0f, 0.08f));
            drag.push_back(std::make_unique<SW_Drag>("Drag", 0.01f));
            floors.push_back(
                std::make_unique<SW_DeflectorLine>("Floor", 0.0f, 700.0f, 1280.0f, 700.0f, 0.5f));
            auto emitter = std::make_unique<SpotEmitter>("Fountain", kParticles, 4);
            // Spaced from x = 80 to 80 + 150 * 7 = 1130, all above the floor, which spans 0 to
            // 1280.
            emitter->PositionX() = 80.0f + 150.0f * static_cast<float>(i);
            emitter->PositionY() = 400.0f;
            emitter->Speed() = 4.0f;
            emitter->SpeedSpread() = 2.0f;
            emitter->Lifetime() = 1000000;
            emitter->EmitCount() = 1000;
            emitter->SetRandomSource(sources.back().get());
            emitter->AddWarp(gravity.back().get());
            emitter->AddWarp(drag.back().get());
            emitter->AddWarp(floors.back().get());
            // At 1000 particles an emit, filling the pool takes at least 100 passes.
            while (emitter->ParticleCount() < kParticles) {
                emitter->Emit();
                emitter->Step();
            }
            // Must come before the move below, which leaves emitter null.
            list.push_back(emitter.get());
            emitters.push_back(std::move(emitter));
        }
    }
};

void BM_EightEmittersStep(benchmark::State& state) {
    const auto workers = static_cast<std::int32_t>(state.range(0));
    EightFountains scene;
    // With one worker the pool stays null, which is the baseline case.
    std::unique_ptr<ThreadPool> pool =
        workers > 1 ? std::make_unique<ThreadPool>(workers) : nullptr;
    SceneStepper stepper;
    for (auto _ : state) {
        stepper.Step(scene.list, pool.get());
    }
    state.SetItemsProcessed(state.iterations() * kEmitters * kParticles);
    state.counters["workers"] = static_cast<double>(workers);
}
// Wall time, since CPU time would by default count just the main thread and miss the pool's work.
BENCHMARK(BM_EightEmittersStep)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace nimbrel

BENCHMARK_MAIN();
