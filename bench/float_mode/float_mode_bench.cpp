// What the engine's floating-point mode guard costs a call: alone, and inside a Step of a small
// emitter, with the caller already in the engine's mode (one register read) and with the caller
// in flush-to-zero mode, as a program linked with -ffast-math is (a write on entry and on exit).
#include <benchmark/benchmark.h>

#include <nimbrel/engine/detail/float_mode_guard.h>
#include <nimbrel/engine/spot_emitter.h>
#include <nimbrel/engine/warps/sw_speed_multiplier.h>

#if defined(__x86_64__) || defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

// Puts the calling thread in flush-to-zero mode for the benchmark's lifetime.
struct FlushToZero {
#if defined(__x86_64__) || defined(__SSE__)
    unsigned saved = _mm_getcsr();
    FlushToZero() {
        _mm_setcsr(saved | 0x8040u);
    }
    ~FlushToZero() {
        _mm_setcsr(saved);
    }
#endif
};

void BM_GuardAlone(benchmark::State& state) {
    for (auto _ : state) {
        const nimbrel::detail::FloatModeGuard guard;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GuardAlone);

void BM_GuardAloneFromFlushToZero(benchmark::State& state) {
    const FlushToZero mode;
    BM_GuardAlone(state);
}
BENCHMARK(BM_GuardAloneFromFlushToZero);

// Steps of an emitter of state.range(0) particles under one drag; the guard is one per Step.
void BM_Step(benchmark::State& state) {
    nimbrel::SpotEmitter source("Source", static_cast<std::int32_t>(state.range(0)), 1);
    nimbrel::SW_SpeedMultiplier drag("Drag", 0.999f);
    source.AddWarp(&drag);
    source.Lifetime() = 1 << 30;
    source.Speed() = 1.0f;
    source.EmitCount() = static_cast<std::int32_t>(state.range(0));
    source.Emit();
    for (auto _ : state) {
        source.Step();
    }
}
BENCHMARK(BM_Step)->Arg(1)->Arg(100);

void BM_StepFromFlushToZero(benchmark::State& state) {
    const FlushToZero mode;
    BM_Step(state);
}
BENCHMARK(BM_StepFromFlushToZero)->Arg(1)->Arg(100);

}  // namespace

BENCHMARK_MAIN();
