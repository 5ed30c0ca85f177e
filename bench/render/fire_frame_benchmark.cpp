// A frame of the gallery's earlier fire (tests/effects/fixtures/fire.json) scaled to about 100,000
// live particles: step, clear and draw into a 1280 by 720 ARGB8888 buffer of the caller's. "rows"
// is the drawing as it stands; "per_pixel_calls" draws the same particles the straightforward way,
// each pixel through the buffer's GetPixel and SetPixel, as the drawing did before it walked rows;
// "step_and_clear_only" draws nothing, for the drawing's share. The "particles"
// counter is the live count at the frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <nimbrel/effects/effect_reader.h>
#include <nimbrel/effects/effect_scene.h>
#include <nimbrel/engine/emitter.h>
#include <nimbrel/engine/thread_pool.h>
#include <nimbrel/render/pixel_blend.h>
#include <nimbrel/render/pixel_buffer.h>

namespace nimbrel {
namespace {

constexpr std::int32_t kWidth = 1280;
constexpr std::int32_t kHeight = 720;
constexpr double kScale = 57.0;  // 1,754 live particles at the fire's steady state

std::string ScaledFire(double scale = kScale) {
    std::ifstream file(std::string(NIMBREL_SOURCE_DIR) + "/tests/effects/fixtures/fire.json");
    std::stringstream text;
    text << file.rdbuf();
    nlohmann::json effect = nlohmann::json::parse(text.str());
    for (auto& emitter : effect["emitters"]) {
        emitter["capacity"] = static_cast<std::int64_t>(
            std::ceil(static_cast<double>(emitter["capacity"].get<std::int64_t>()) * scale));
        emitter["rate"] = emitter["rate"].get<double>() * scale;
        // Centred in the wider picture.
        emitter["position"][0] = emitter["position"][0].get<double>() + 128.0;
    }
    return effect.dump();
}

// The fire's looks (gradient, size curve, discs, added) drawn a pixel at a time.
void DrawPerPixel(const Emitter& emitter, PixelBuffer& buffer) {
    const BlendMode mode = emitter.Blend() ? emitter.GetBlendMode() : BlendMode::Replace;
    const bool disc = emitter.Look().shape == ParticleShape::Disc;
    for (std::int32_t k = 0; k < emitter.ParticleCount(); ++k) {
        const Particle& particle = emitter.Particles()[k];
        const auto px = static_cast<std::int32_t>(particle.position.x);
        const auto py = static_cast<std::int32_t>(particle.position.y);
        const RgbaColor color = emitter.ParticleColor(k);
        const std::int32_t n = ParticlePixelSize(emitter.ParticleSize(k));
        const std::int32_t left = px - (n - 1) / 2;
        const std::int32_t top = py - (n - 1) / 2;
        for (std::int32_t j = 0; j < n; ++j) {
            for (std::int32_t i = 0; i < n; ++i) {
                const std::int32_t dx = 2 * i + 1 - n;
                const std::int32_t dy = 2 * j + 1 - n;
                if (disc && dx * dx + dy * dy > n * n) {
                    continue;
                }
                PutPixel(buffer, left + i, top + j, color, mode);
            }
        }
    }
}

enum class Drawing { Rows, PerPixelCalls, None };

void BM_FireFrame(benchmark::State& state, Drawing drawing) {
    EffectScene scene(ReadEffect(ScaledFire(), "fire.json"));
    for (int step = 0; step < 250; ++step) {
        scene.Step();
    }
    std::vector<std::uint32_t> pixels(std::size_t{kWidth} * kHeight);
    PixelBuffer buffer(pixels.data(), pixels.size() * 4, kWidth, kHeight, kWidth * 4,
                       PixelFormat::ARGB8888);
    std::int64_t live = 0;
    for (auto _ : state) {
        scene.Step();
        std::fill(pixels.begin(), pixels.end(), 0xFF000000u);
        if (drawing == Drawing::Rows) {
            scene.Draw(buffer);
        } else if (drawing == Drawing::PerPixelCalls) {
            for (std::int32_t e = 0; e < scene.EmitterCount(); ++e) {
                DrawPerPixel(scene.EmitterAt(e), buffer);
            }
        }
        benchmark::DoNotOptimize(pixels.data());
        live = 0;
        for (std::int32_t e = 0; e < scene.EmitterCount(); ++e) {
            live += scene.EmitterAt(e).ParticleCount();
        }
    }
    state.counters["particles"] = static_cast<double>(live);
}

// The same frame through a ThreadPool of range(0) workers, the fire scaled to about range(1)
// live particles: the step's emitters share the scene's random source and step as one group,
// the drawing runs in bands of rows. One worker is the frame without a job system.
void BM_FireFrameWorkers(benchmark::State& state) {
    const auto workers = static_cast<std::int32_t>(state.range(0));
    const double scale = kScale * static_cast<double>(state.range(1)) / 100000.0;
    EffectScene scene(ReadEffect(ScaledFire(scale), "fire.json"));
    std::unique_ptr<ThreadPool> pool =
        workers > 1 ? std::make_unique<ThreadPool>(workers) : nullptr;
    scene.SetJobSystem(pool.get());
    for (int step = 0; step < 250; ++step) {
        scene.Step();
    }
    std::vector<std::uint32_t> pixels(std::size_t{kWidth} * kHeight);
    PixelBuffer buffer(pixels.data(), pixels.size() * 4, kWidth, kHeight, kWidth * 4,
                       PixelFormat::ARGB8888);
    for (auto _ : state) {
        scene.Step();
        std::fill(pixels.begin(), pixels.end(), 0xFF000000u);
        scene.Draw(buffer);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["particles"] = static_cast<double>(scene.ParticleCount());
    state.counters["workers"] = static_cast<double>(workers);
}

BENCHMARK(BM_FireFrameWorkers)
    ->ArgsProduct({{1, 2, 4, 8}, {100000, 1000000}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_FireFrame, rows, Drawing::Rows)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FireFrame, per_pixel_calls, Drawing::PerPixelCalls)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FireFrame, step_and_clear_only, Drawing::None)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace nimbrel

BENCHMARK_MAIN();
