// DrawParticles of arbitrary particles, colours, lifetimes and sprite settings onto a small
// surface, in pixel mode (with and without blending) and in sprite mode with a small sheet and
// mask and any cell size and count. AddressSanitizer sees every read and write outside the
// surface or the sheets; on top, no pixel may change except where a particle's pixel or its
// cell lands, the top byte of every pixel stays 0, and neither the emitter nor the sheets change.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include <nimbrel/engine/spot_emitter.h>
#include <nimbrel/platform/surface.h>
#include <nimbrel/render/particle_drawing.h>
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/truncation_model.h"

namespace {

using nimbrel::OwnedSurface;
using nimbrel::Particle;
using nimbrel::SpriteSheet;
using nimbrel::Surface;
using nimbrel::fuzz::ConsumeFloat;
using nimbrel::fuzz::ConsumeInt;

void DeleteSurface(Surface* surface) {
    delete surface;
}

OwnedSurface ConsumeSheet(FuzzedDataProvider& in) {
    const std::int32_t width = in.ConsumeIntegralInRange(0, 12);
    const std::int32_t height = in.ConsumeIntegralInRange(0, 12);
    OwnedSurface sheet(new Surface(width, height), &DeleteSurface);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            sheet->SetPixel(x, y, in.ConsumeIntegral<std::uint32_t>());
        }
    }
    return sheet;
}

// Whether pixel (x, y) lies where some particle may draw: the n by n box of its figure around
// its own pixel, or in sprite mode the cell whose top-left corner is that pixel.
bool Reachable(const nimbrel::SpotEmitter& emitter, std::int64_t x, std::int64_t y) {
    for (std::int32_t i = 0; i < emitter.ParticleCount(); ++i) {
        const Particle& particle = emitter.Particles()[i];
        const std::int64_t side = nimbrel::ParticlePixelSize(emitter.ParticleSize(i));
        const std::int64_t cellWidth = emitter.UseImage() ? emitter.Sheet().CellWidth() : side;
        const std::int64_t cellHeight = emitter.UseImage() ? emitter.Sheet().CellHeight() : side;
        const std::int64_t back = emitter.UseImage() ? 0 : (side - 1) / 2;
        auto px = TruncatedModel(particle.position.x);
        auto py = TruncatedModel(particle.position.y);
        if (!px || !py) {
            continue;
        }
        const std::int64_t left = *px - back;
        const std::int64_t top = *py - back;
        if (left <= x && x < left + cellWidth && top <= y && y < top + cellHeight) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    nimbrel::SpotEmitter emitter("Water", in.ConsumeIntegralInRange(0, 24), 0);
    emitter.SetStartColor(in.ConsumeIntegral<std::uint8_t>(), in.ConsumeIntegral<std::uint8_t>(),
                          in.ConsumeIntegral<std::uint8_t>());
    emitter.SetEndColor(in.ConsumeIntegral<std::uint8_t>(), in.ConsumeIntegral<std::uint8_t>(),
                        in.ConsumeIntegral<std::uint8_t>());
    emitter.Lifetime() = ConsumeInt(in);
    emitter.Blend() = in.ConsumeBool();
    emitter.SetUseImage(in.ConsumeBool());
    if (in.ConsumeBool()) {
        OwnedSurface sheet = ConsumeSheet(in);
        OwnedSurface mask(nullptr, &DeleteSurface);
        if (in.ConsumeBool()) {
            mask = ConsumeSheet(in);  // may even differ from the sheet in size
        }
        // Cell sizes and counts need not fit the sheet: the copy clips at its edges.
        const std::int32_t cellWidth = ConsumeInt(in);
        const std::int32_t cellHeight = ConsumeInt(in);
        const std::int32_t frameCount = ConsumeInt(in);
        const std::int32_t directionCount = ConsumeInt(in);
        emitter.Sheet() = SpriteSheet(std::move(sheet), std::move(mask), cellWidth, cellHeight,
                                      frameCount, directionCount);
    }
    while (emitter.Emit()) {
    }
    for (std::int32_t i = 0; i < emitter.ParticleCount(); ++i) {
        Particle& particle = emitter.Particles()[i];
        particle.position = nimbrel::Vector2(ConsumeFloat(in), ConsumeFloat(in));
        particle.velocity = nimbrel::Vector2(ConsumeFloat(in), ConsumeFloat(in));
        particle.age = ConsumeInt(in);
    }

    Surface surface(in.ConsumeIntegralInRange(0, 24), in.ConsumeIntegralInRange(0, 24));
    surface.FillRect(0, 0, surface.Width(), surface.Height(), in.ConsumeIntegral<std::uint32_t>());
    // The looks: a size over life up to past the cap, a shape, any blend mode, a gradient and an
    // alpha curve. Inputs that end before this draw the classic look.
    if (in.ConsumeBool()) {
        auto color = [&in] {
            return nimbrel::RgbaColor{
                in.ConsumeIntegral<std::uint8_t>(), in.ConsumeIntegral<std::uint8_t>(),
                in.ConsumeIntegral<std::uint8_t>(), in.ConsumeIntegral<std::uint8_t>()};
        };
        emitter.SetSizeCurve(
            nimbrel::LifeCurve{{0.0f, in.ConsumeFloatingPointInRange(0.0f, 300.0f)},
                               {1.0f, in.ConsumeFloatingPointInRange(0.0f, 300.0f)}});
        emitter.SetShape(in.ConsumeBool() ? nimbrel::ParticleShape::Disc
                                          : nimbrel::ParticleShape::Square);
        emitter.SetBlendMode(static_cast<nimbrel::BlendMode>(in.ConsumeIntegralInRange(0, 3)));
        emitter.SetColorGradient(nimbrel::ColorGradient{{0.0f, color()}, {1.0f, color()}});
        emitter.SetAlphaCurve(nimbrel::LifeCurve{{0.0f, in.ConsumeProbability<float>()}});
    }
    const std::size_t pixelCount =
        static_cast<std::size_t>(surface.Width()) * static_cast<std::size_t>(surface.Height());
    const std::vector<nimbrel::PackedColor> before(surface.Pixels(), surface.Pixels() + pixelCount);
    const std::vector<Particle> particles(emitter.Particles(),
                                          emitter.Particles() + emitter.ParticleCount());
    std::vector<nimbrel::PackedColor> sheetBefore;
    if (emitter.Sheet().Image() != nullptr) {
        const Surface& sheet = *emitter.Sheet().Image();
        sheetBefore.assign(sheet.Pixels(),
                           sheet.Pixels() + static_cast<std::size_t>(sheet.Width()) *
                                                static_cast<std::size_t>(sheet.Height()));
    }

    DrawParticles(emitter, surface);

    for (std::int32_t y = 0; y < surface.Height(); ++y) {
        for (std::int32_t x = 0; x < surface.Width(); ++x) {
            const nimbrel::PackedColor got = surface.GetPixel(x, y);
            NIMBREL_FUZZ_CHECK((got >> 24) == 0, "pixel (%d, %d) = %08x has a top byte", x, y, got);
            const nimbrel::PackedColor was =
                before[static_cast<std::size_t>(y) * static_cast<std::size_t>(surface.Width()) +
                       static_cast<std::size_t>(x)];
            NIMBREL_FUZZ_CHECK(got == was || Reachable(emitter, x, y),
                               "pixel (%d, %d) changed from %06x to %06x where no particle draws",
                               x, y, was, got);
        }
    }
    NIMBREL_FUZZ_CHECK(
        particles.size() == static_cast<std::size_t>(emitter.ParticleCount()) &&
            (particles.empty() || std::memcmp(particles.data(), emitter.Particles(),
                                              particles.size() * sizeof(Particle)) == 0),
        "Draw changed the particles");
    if (emitter.Sheet().Image() != nullptr) {
        NIMBREL_FUZZ_CHECK(sheetBefore.empty() ||
                               std::memcmp(sheetBefore.data(), emitter.Sheet().Image()->Pixels(),
                                           sheetBefore.size() * sizeof(nimbrel::PackedColor)) == 0,
                           "Draw changed the sprite sheet");
    }
    return 0;
}
