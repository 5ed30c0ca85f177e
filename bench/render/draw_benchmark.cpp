// Drawing cost per particle onto a back buffer of the demo's size, in pixel mode with and
// without blending and in sprite mode with a masked sheet: onto our Surface, into a caller's
// ARGB8888 pixels (the same picture), and as a vertex array for the GPU. The "allocations"
// counter is the number of heap allocations per call, which must stay 0.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include <nimbrel/engine/spot_emitter.h>
#include <nimbrel/platform/surface.h>
#include <nimbrel/render/particle_drawing.h>
#include <nimbrel/render/particle_vertices.h>
#include <nimbrel/render/pixel_buffer.h>
#include "bench/render/allocation_counter.h"

namespace nimbrel {
namespace {

constexpr std::int32_t kWidth = 1024;
constexpr std::int32_t kHeight = 768;
constexpr std::int32_t kLifetime = 99999;

// A spot emitter built with the benchmark's capacity.
class BenchEmitter final : public SpotEmitter {
  public:
    explicit BenchEmitter(std::int32_t count) : SpotEmitter("bench", count, 0) {}
};

// A fixed pseudo-random scatter over the buffer, with every age and heading.
std::unique_ptr<BenchEmitter> ScatteredEmitter(std::int32_t count) {
    auto emitter = std::make_unique<BenchEmitter>(count);
    emitter->EmitCount() = count;
    emitter->Emit();
    emitter->SetStartColor(0, 250, 250);
    emitter->SetEndColor(0, 150, 250);
    emitter->Lifetime() = kLifetime;
    std::uint32_t state = 12345;
    auto next = [&state](std::uint32_t range) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % range;
    };
    for (std::int32_t i = 0; i < count; ++i) {
        Particle& particle = emitter->Particles()[i];
        particle.position = Vector2(static_cast<float>(next(kWidth * 16)) / 16.0f,
                                    static_cast<float>(next(kHeight * 16)) / 16.0f);
        particle.velocity = Vector2(static_cast<float>(next(201)) / 100.0f - 1.0f,
                                    static_cast<float>(next(201)) / 100.0f - 1.0f);
        particle.age = static_cast<std::int32_t>(next(kLifetime + 1));
    }
    return emitter;
}

void DeleteSurface(Surface* surface) {
    delete surface;
}

// 8 stages of life by 16 headings of 4 by 4 cells, a round sprite with a transparent corner.
void AttachSheet(SpotEmitter& emitter) {
    constexpr std::int32_t kCell = 4;
    auto sheet = OwnedSurface(new Surface(8 * kCell, 16 * kCell), &DeleteSurface);
    auto mask = OwnedSurface(new Surface(8 * kCell, 16 * kCell), &DeleteSurface);
    for (std::int32_t y = 0; y < sheet->Height(); ++y) {
        for (std::int32_t x = 0; x < sheet->Width(); ++x) {
            const bool corner = (x % kCell == 0 || x % kCell == kCell - 1) &&
                                (y % kCell == 0 || y % kCell == kCell - 1);
            sheet->SetPixel(x, y,
                            corner ? PackColor(255, 255, 255)
                                   : PackColor(static_cast<std::uint8_t>(x * 8),
                                               static_cast<std::uint8_t>(y * 4), 250));
            mask->SetPixel(x, y, corner ? PackColor(255, 255, 255) : PackColor(0, 0, 0));
        }
    }
    emitter.Sheet() = SpriteSheet(std::move(sheet), std::move(mask), kCell, kCell, 8, 16);
}

// Pixel: the classic one-pixel ramp; PixelBlend: the same averaged with the buffer. The looks:
// a three-stop gradient, an alpha curve and a size curve growing from 1 to 5 pixels (9 pixels
// a particle on average), added into the buffer as discs, or laid over it as squares by alpha.
enum class Mode { Pixel, PixelBlend, Sprite, AddedDiscs, AlphaSquares };
enum class Target { OurSurface, CallerPixels, Vertices };

void BM_Draw(benchmark::State& state, Mode mode, Target target) {
    const auto count = static_cast<std::int32_t>(state.range(0));
    auto emitter = ScatteredEmitter(count);
    emitter->Blend() = mode == Mode::PixelBlend;
    if (mode == Mode::AddedDiscs || mode == Mode::AlphaSquares) {
        emitter->SetColorGradient(ColorGradient{
            {0.0f, {255, 240, 200, 255}}, {0.4f, {255, 140, 20, 200}}, {1.0f, {90, 10, 0, 0}}});
        emitter->SetAlphaCurve(LifeCurve{{0.0f, 1.0f}, {1.0f, 0.3f}});
        emitter->SetSizeCurve(LifeCurve{{0.0f, 1.0f}, {1.0f, 5.99f}});
        emitter->SetShape(mode == Mode::AddedDiscs ? ParticleShape::Disc : ParticleShape::Square);
        emitter->SetBlendMode(mode == Mode::AddedDiscs ? BlendMode::Add : BlendMode::Alpha);
        emitter->Blend() = true;
    }
    if (mode == Mode::Sprite) {
        AttachSheet(*emitter);
        emitter->SetUseImage(true);
    }
    Surface surface(kWidth, kHeight);
    std::vector<std::uint32_t> frame(static_cast<std::size_t>(kWidth) * kHeight);
    PixelBuffer pixels(frame.data(), frame.size() * 4, kWidth, kHeight, kWidth * 4,
                       PixelFormat::ARGB8888);
    std::vector<ParticleVertex> vertices(static_cast<std::size_t>(count) * kVerticesPerQuad);
    const auto draw = [&] {
        switch (target) {
            case Target::OurSurface:
                DrawParticles(*emitter, surface);
                benchmark::DoNotOptimize(surface.Pixels());
                break;
            case Target::CallerPixels:
                DrawParticles(*emitter, pixels);
                benchmark::DoNotOptimize(frame.data());
                break;
            case Target::Vertices:
                benchmark::DoNotOptimize(FillParticleVertices(*emitter, vertices));
                break;
        }
        benchmark::ClobberMemory();
    };
    draw();  // warm-up: first touch of the buffer's pages

    const std::int64_t allocationsBefore = AllocationCount();
    for (auto _ : state) {
        draw();
    }
    const std::int64_t allocations = AllocationCount() - allocationsBefore;
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["ns_per_particle"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * count,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocations"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

BENCHMARK_CAPTURE(BM_Draw, pixel, Mode::Pixel, Target::OurSurface)->Arg(1200)->Arg(100000);
BENCHMARK_CAPTURE(BM_Draw, pixel_blend, Mode::PixelBlend, Target::OurSurface)
    ->Arg(1200)
    ->Arg(100000);
BENCHMARK_CAPTURE(BM_Draw, sprite_masked, Mode::Sprite, Target::OurSurface)->Arg(1200)->Arg(100000);
BENCHMARK_CAPTURE(BM_Draw, added_discs, Mode::AddedDiscs, Target::OurSurface)
    ->Arg(1200)
    ->Arg(100000);
BENCHMARK_CAPTURE(BM_Draw, alpha_squares, Mode::AlphaSquares, Target::OurSurface)
    ->Arg(1200)
    ->Arg(100000);
BENCHMARK_CAPTURE(BM_Draw, pixel_into_caller_pixels, Mode::Pixel, Target::CallerPixels)
    ->Arg(1200)
    ->Arg(100000);
BENCHMARK_CAPTURE(BM_Draw, pixel_blend_into_caller_pixels, Mode::PixelBlend, Target::CallerPixels)
    ->Arg(1200)
    ->Arg(100000);
BENCHMARK_CAPTURE(BM_Draw, sprite_masked_into_caller_pixels, Mode::Sprite, Target::CallerPixels)
    ->Arg(1200)
    ->Arg(100000);
BENCHMARK_CAPTURE(BM_Draw, pixel_vertices, Mode::Pixel, Target::Vertices)->Arg(1200)->Arg(100000);
BENCHMARK_CAPTURE(BM_Draw, sprite_vertices, Mode::Sprite, Target::Vertices)->Arg(1200)->Arg(100000);

}  // namespace
}  // namespace nimbrel

BENCHMARK_MAIN();
