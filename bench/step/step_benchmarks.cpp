// The step's cost per particle for each of the "Water" scene's warps other than the particle
// forces, alone and together, at 1200, 10,000 and 100,000 particles: the figures to hold
// against a mainstream particle system's update (bench/peer). Every timed iteration steps the
// same state: the pool is put back between iterations, outside the timing.
//
//   Cup     particles spread over the inside of the cup, moving slowly in every direction: most
//           paths lie in some wall's box (the worst case for the walls)
//   Screen  particles spread over the demo's 1024 by 768 window, faster: few come near a wall
//   Pile, Stream (1200 only)  the settled pile and the falling stream of the index benchmarks,
//           played by the whole scene, then stepped without the particle forces
//
// PeerSet: the peer's warp set (bench/peer), at 100,000 particles over the window with ages
// spread over their lives: a field, drag, a point attractor (radial) and a vortex (tangential),
// and each particle's colour from a four-stop gradient and size from a three-point curve.
//   PeerSet/Step          the step alone
//   PeerSet/StepLooks     the step, then ComputeLooks over the pool
//   PeerSet/StepEachLook  the step, then ParticleColor and ParticleSize a particle at a time

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nimbrel/engine/color_gradient.h>
#include <nimbrel/engine/life_curve.h>
#include <nimbrel/engine/space_warp.h>
#include <nimbrel/engine/spot_emitter.h>
#include <nimbrel/engine/warps/sw_drag.h>
#include <nimbrel/engine/warps/sw_field.h>
#include <nimbrel/engine/warps/sw_point_attractor.h>
#include <nimbrel/engine/warps/sw_vortex.h>
#include "demo/water_scene.h"

namespace nimbrel::bench {
namespace {

// For scene generation only, apart from the engine's random source.
class BenchRandom {
  public:
    explicit BenchRandom(std::uint64_t seed) : state(seed) {}
    float Uniform(double low, double high) {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        const double unit = static_cast<double>((z ^ (z >> 31)) >> 11) * 0x1p-53;
        return static_cast<float>(low + (high - low) * unit);
    }

  private:
    std::uint64_t state;
};

enum class Layout { Cup, Screen, Pile, Stream };

// The warps of the demo's scene, with the repulsor at a mouse above the cup as in the pile.
struct DemoWarps {
    WaterDemo demo;
    DemoWarps() {
        demo.SetupSceneWithoutTimer();
        demo.absorb1.PositionX() = 50.0f;
        demo.absorb1.PositionY() = 30.0f;
    }
};

DemoWarps& Warps() {
    static DemoWarps warps;
    return warps;
}

// The demo's whole scene played into a pile or a stream, its pool kept.
std::vector<Particle> PlayedPool(Layout layout) {
    WaterDemo demo;
    demo.SetupSceneWithoutTimer();
    const auto mouse = [&demo](float x, float y) {
        demo.absorb1.PositionX() = x;
        demo.absorb1.PositionY() = y;
        demo.water.PositionX() = x;
        demo.water.PositionY() = y + 5.0f;
    };
    if (layout == Layout::Pile) {
        mouse(50.0f, 30.0f);
        for (std::int32_t step = 0; step < 2100; ++step) {
            if (step < 600) {
                demo.water.Emit();
                demo.water.Emit();
            }
            demo.water.Step();
        }
    } else {
        for (std::int32_t step = 0; step < 1200; ++step) {
            mouse(static_cast<float>(600.0 + 300.0 * std::sin(step / 60.0)), 0.0f);
            demo.water.Emit();
            demo.water.Step();
        }
    }
    return {demo.water.Particles(), demo.water.Particles() + demo.water.ParticleCount()};
}

std::vector<Particle> Pool(Layout layout, std::int32_t count) {
    if (layout == Layout::Pile || layout == Layout::Stream) {
        return PlayedPool(layout);
    }
    std::vector<Particle> pool(static_cast<std::size_t>(count));
    BenchRandom random(static_cast<std::uint64_t>(count) * 17 + static_cast<std::uint64_t>(layout));
    for (Particle& particle : pool) {
        if (layout == Layout::Cup) {
            // Between the slanted walls, which run from x = 0 and 100 at y = 50 to 25 and 75 at
            // y = 150.
            const float y = random.Uniform(50.0, 150.0);
            const double inset = (static_cast<double>(y) - 50.0) / 4.0;
            particle.position = Vector2(random.Uniform(inset, 100.0 - inset), y);
            particle.velocity = Vector2(random.Uniform(-1.0, 1.0), random.Uniform(-1.0, 1.0));
        } else {
            particle.position = Vector2(random.Uniform(0.0, 1024.0), random.Uniform(0.0, 768.0));
            particle.velocity = Vector2(random.Uniform(-3.0, 3.0), random.Uniform(-3.0, 3.0));
        }
    }
    return pool;
}

// A spot emitter holding the pool and the warps of a benchmark.
class StepEmitter final : public SpotEmitter {
  public:
    StepEmitter(const std::vector<Particle>& pool, const std::vector<SpaceWarp*>& warps)
        : SpotEmitter("Step", static_cast<std::int32_t>(pool.size()),
                      static_cast<std::int32_t>(warps.size())),
          pool(pool) {
        for (SpaceWarp* warp : warps) {
            AddWarp(warp);
        }
        Lifetime() = 1 << 30;
        EmitCount() = static_cast<std::int32_t>(pool.size());
        Emit();
        Restore();
    }
    void Restore() { std::copy(pool.begin(), pool.end(), Particles()); }

  private:
    std::vector<Particle> pool;
};

const std::vector<Particle>& SharedPool(Layout layout, std::int32_t count) {
    static std::map<std::pair<Layout, std::int32_t>, std::vector<Particle>> pools;
    auto& pool = pools[{layout, count}];
    if (pool.empty()) {
        pool = Pool(layout, count);
    }
    return pool;
}

void StepWith(benchmark::State& state, Layout layout, std::int32_t count,
              const std::vector<SpaceWarp*>& warps) {
    StepEmitter emitter(SharedPool(layout, count), warps);
    for (auto _ : state) {
        state.PauseTiming();
        emitter.Restore();
        state.ResumeTiming();
        emitter.Step();
    }
    const double particles = static_cast<double>(emitter.ParticleCount());
    state.counters["ns_per_particle"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * particles,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The peer's set, per step at 60 steps a second: gravity 0.3, damping 1.2 a second (drag
// 0.02), radial -0.05 and tangential 0.05 without falloff, about the window's centre.
struct PeerWarps {
    SW_Field gravity{"Gravity", 0.0f, 0.3f};
    SW_Drag damping{"Damping", 0.02f};
    SW_PointAttractor radial{"Radial", 512.0f, 384.0f, 0.05f, 0};
    SW_Vortex tangential{"Tangential", 512.0f, 384.0f, 0.05f, 0};
};

enum class Looks { None, Batched, Each };

constexpr std::int32_t kPeerLifetime = 600;

void PeerSet(benchmark::State& state, Looks looks) {
    static PeerWarps warps;
    std::vector<Particle> pool = SharedPool(Layout::Screen, 100000);
    for (std::size_t i = 0; i < pool.size(); ++i) {
        pool[i].age = static_cast<std::int32_t>(i % (kPeerLifetime - 10));
    }
    StepEmitter emitter(pool, {&warps.gravity, &warps.damping, &warps.radial, &warps.tangential});
    emitter.Lifetime() = kPeerLifetime;
    emitter.SetColorGradient(ColorGradient{{0.0f, {255, 240, 200, 255}},
                                           {0.3f, {250, 160, 40, 230}},
                                           {0.7f, {200, 40, 20, 160}},
                                           {1.0f, {60, 60, 60, 0}}});
    emitter.SetSizeCurve(LifeCurve{{0.0f, 2.0f}, {0.5f, 6.0f}, {1.0f, 1.0f}});
    const std::int32_t n = emitter.ParticleCount();
    std::vector<RgbaColor> colours(static_cast<std::size_t>(n));
    std::vector<float> sizes(static_cast<std::size_t>(n));
    for (auto _ : state) {
        state.PauseTiming();
        emitter.Restore();
        state.ResumeTiming();
        emitter.Step();
        if (looks == Looks::Batched) {
            emitter.ComputeLooks(0, emitter.ParticleCount(), colours.data(), sizes.data());
        } else if (looks == Looks::Each) {
            for (std::int32_t i = 0; i < emitter.ParticleCount(); ++i) {
                colours[static_cast<std::size_t>(i)] = emitter.ParticleColor(i);
                sizes[static_cast<std::size_t>(i)] = emitter.ParticleSize(i);
            }
        }
        benchmark::DoNotOptimize(colours.data());
        benchmark::DoNotOptimize(sizes.data());
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_particle"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(n),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void RegisterAll() {
    WaterDemo& demo = Warps().demo;
    const std::vector<std::pair<std::string, std::vector<SpaceWarp*>>> sets = {
        {"None", {}},
        {"Absorb1", {&demo.absorb1}},
        {"Gravity", {&demo.gravity}},
        {"AirResistance", {&demo.airResistance}},
        {"Wall1", {&demo.wall1}},
        {"Wall2", {&demo.wall2}},
        {"Wall3", {&demo.wall3}},
        {"GravityDamping", {&demo.gravity, &demo.airResistance}},
        {"Walls", {&demo.wall1, &demo.wall2, &demo.wall3}},
        {"NonPair",
         {&demo.absorb1, &demo.gravity, &demo.airResistance, &demo.wall1, &demo.wall2,
          &demo.wall3}},
    };
    const std::vector<std::tuple<std::string, Layout, std::int32_t>> scenes = {
        {"Pile1200", Layout::Pile, 1200},   {"Stream1200", Layout::Stream, 1200},
        {"Cup1200", Layout::Cup, 1200},     {"Screen1200", Layout::Screen, 1200},
        {"Cup10000", Layout::Cup, 10000},   {"Screen10000", Layout::Screen, 10000},
        {"Cup100000", Layout::Cup, 100000}, {"Screen100000", Layout::Screen, 100000},
    };
    for (const auto& [setName, warps] : sets) {
        for (const auto& [sceneName, layout, count] : scenes) {
            benchmark::RegisterBenchmark(
                ("Step/" + setName + "/" + sceneName).c_str(),
                [layout = layout, count = count, warps = warps](benchmark::State& state) {
                    StepWith(state, layout, count, warps);
                })
                ->Unit(benchmark::kMicrosecond);
        }
    }
    for (const auto& [name, looks] :
         {std::pair{"Step", Looks::None}, std::pair{"StepLooks", Looks::Batched},
          std::pair{"StepEachLook", Looks::Each}}) {
        auto* registered = benchmark::RegisterBenchmark(
            (std::string("PeerSet/") + name + "/Screen100000").c_str(),
            [looks = looks](benchmark::State& state) { PeerSet(state, looks); });
        registered->Unit(benchmark::kMicrosecond);
        // A fixed number of steps, for instruction counts (bench/peer/callgrind.sh).
        if (const char* steps = std::getenv("NIMBREL_PEERSET_STEPS")) {
            registered->Iterations(std::atoi(steps));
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
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
