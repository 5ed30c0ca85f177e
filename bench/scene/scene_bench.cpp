// The runner's cost against the scene work it drives: a tick or a frame played from a script
// next to the same call made directly, and the reading of long scripts.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "demo/frame.h"
#include "tools/sim_runner.h"
#include "tools/sim_script.h"

namespace nimbrel {
namespace {

// A runner whose scene holds `particles` particles settled in the cup (a warm-up outside the
// timed region).
class PouredRunner {
  public:
    explicit PouredRunner(std::int64_t particles) : sink(std::fopen("/dev/null", "w")) {
        runner = std::make_unique<SimRunner>(sink, false);
        std::string pour = "mouse 50 40\nframe\n";
        for (std::int64_t emitted = 0; emitted < particles; emitted += 40) {
            pour += "emit " + std::to_string(std::min<std::int64_t>(40, particles - emitted)) +
                    "\ntick 10\n";
        }
        runner->Run(ParseSimScript(pour));
    }
    ~PouredRunner() {
        runner.reset();
        std::fclose(sink);
    }
    SimRunner& Runner() { return *runner; }

  private:
    std::FILE* sink;
    std::unique_ptr<SimRunner> runner;
};

void BM_TickDirect(benchmark::State& state) {
    PouredRunner poured(state.range(0));
    WaterDemo& demo = poured.Runner().Demo();
    for (auto _ : state) {
        benchmark::DoNotOptimize(demo.SimulationTick());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_TickFromScript(benchmark::State& state) {
    PouredRunner poured(state.range(0));
    const SimScript tick = ParseSimScript("tick\n");
    for (auto _ : state) {
        benchmark::DoNotOptimize(poured.Runner().Run(tick));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FrameDirect(benchmark::State& state) {
    PouredRunner poured(state.range(0));
    HeadlessWindow window;
    for (auto _ : state) {
        DrawFrame(poured.Runner().Demo(), window);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FrameFromScript(benchmark::State& state) {
    PouredRunner poured(state.range(0));
    const SimScript frame = ParseSimScript("frame\n");
    for (auto _ : state) {
        benchmark::DoNotOptimize(poured.Runner().Run(frame));
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_TickDirect)->Arg(200)->Arg(1200);
BENCHMARK(BM_TickFromScript)->Arg(200)->Arg(1200);
BENCHMARK(BM_FrameDirect)->Arg(200)->Arg(1200);
BENCHMARK(BM_FrameFromScript)->Arg(200)->Arg(1200);

// Lines per second of a script mixing every kind of line.
void BM_ParseScript(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < 10000; ++i) {
        text += "mouse 512 -300\nframe\nemit 3 # with a comment\ntick\n\ndump\n";
    }
    for (auto _ : state) {
        const SimScript script = ParseSimScript(text);
        benchmark::DoNotOptimize(script.CommandCount());
    }
    state.SetItemsProcessed(state.iterations() * 60000);
}
BENCHMARK(BM_ParseScript);

}  // namespace
}  // namespace nimbrel

BENCHMARK_MAIN();
