// Saving, restoring and hashing an emitter of 100,000 live particles, against the plain copy of
// its pool's bytes (100,000 records of 20 bytes) in the same run: the target is at most twice
// the copy. Bytes per second count the pool's bytes for every case, so the rates compare.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <nimbrel/engine/spot_emitter.h>
#include <nimbrel/engine/warps/sw_field.h>

namespace {

constexpr std::int32_t kParticles = 100000;
constexpr std::size_t kPoolBytes = sizeof(nimbrel::Particle) * kParticles;

// Live particles in every slot, with lifetime offsets, spread over the screen by some steps.
struct Pool {
    nimbrel::SpotEmitter emitter{"pool", kParticles, 1};
    nimbrel::SW_Field gravity{"gravity", 0.0f, 0.01f};
    Pool() {
        emitter.PositionX() = 512.0f;
        emitter.PositionY() = 384.0f;
        emitter.Speed() = 2.0f;
        emitter.SpeedSpread() = 1.5f;
        emitter.Lifetime() = 1000;
        emitter.LifetimeSpread() = 50;
        emitter.EmitCount() = kParticles;
        emitter.AddWarp(&gravity);
        emitter.Emit();
        for (int i = 0; i < 5; ++i) {
            emitter.Step();
        }
    }
};

Pool& SharedPool() {
    static Pool pool;
    return pool;
}

void Rate(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kPoolBytes));
}

// The baseline: one memcpy of the pool's records into a buffer already in use.
void BM_CopyPoolBytes(benchmark::State& state) {
    const nimbrel::Emitter& emitter = SharedPool().emitter;
    std::vector<std::uint8_t> copy(kPoolBytes, 1);
    for (auto _ : state) {
        std::memcpy(copy.data(), emitter.Particles(), kPoolBytes);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    Rate(state);
}
BENCHMARK(BM_CopyPoolBytes);

// Into a vector kept from one save to the next, as a caller taking a checkpoint a step does.
void BM_SaveState(benchmark::State& state) {
    const nimbrel::Emitter& emitter = SharedPool().emitter;
    std::vector<std::uint8_t> bytes;
    emitter.SaveState(bytes);
    for (auto _ : state) {
        emitter.SaveState(bytes);
        benchmark::DoNotOptimize(bytes.data());
        benchmark::ClobberMemory();
    }
    state.counters["state_bytes"] = static_cast<double>(bytes.size());
    Rate(state);
}
BENCHMARK(BM_SaveState);

// Checks the whole state (checksum included) and copies it into the pool.
void BM_RestoreState(benchmark::State& state) {
    nimbrel::Emitter& emitter = SharedPool().emitter;
    const std::vector<std::uint8_t> bytes = emitter.SaveState();
    for (auto _ : state) {
        emitter.RestoreState(bytes);
        benchmark::DoNotOptimize(emitter.Particles());
        benchmark::ClobberMemory();
    }
    Rate(state);
}
BENCHMARK(BM_RestoreState);

// The hash of the state without writing it: a lockstep check every step.
void BM_StateHash(benchmark::State& state) {
    const nimbrel::Emitter& emitter = SharedPool().emitter;
    for (auto _ : state) {
        benchmark::DoNotOptimize(emitter.StateHash());
    }
    Rate(state);
}
BENCHMARK(BM_StateHash);

// For scale: one step of the same pool under its one field, the work a per-step hash rides on.
void BM_StepForScale(benchmark::State& state) {
    static Pool pool;
    pool.emitter.Lifetime() = 2000000000;
    for (auto _ : state) {
        pool.emitter.Step();
        benchmark::DoNotOptimize(pool.emitter.Particles());
    }
    Rate(state);
}
BENCHMARK(BM_StepForScale);

}  // namespace

BENCHMARK_MAIN();
