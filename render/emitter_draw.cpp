#include <cmath>
#include <cstdint>
#include <optional>

#include <nimbrel/engine/detail/float_mode_guard.h>
#include <nimbrel/engine/emitter.h>
#include <nimbrel/platform/surface.h>
#include <nimbrel/render/pixel_buffer.h>
#include <nimbrel/render/truncation.h>

namespace nimbrel {

namespace {

// The right angle of the sprite rows: slightly less than pi / 2, on purpose.
constexpr float kRightAngle = 1.570796f;

// One colour component at age on the ramp from start to end over lifetime. Age and lifetime go
// through float before the double product and quotient; an undefined quotient (lifetime 0) or
// one without a 32-bit integer leaves the start value. The sum wraps modulo 256.
std::uint8_t RampComponent(std::uint8_t start, std::uint8_t end, std::int32_t age,
                           std::int32_t lifetime) {
    const std::int32_t delta = static_cast<std::int32_t>(end) - static_cast<std::int32_t>(start);
    const double quotient = static_cast<double>(delta) *
                            static_cast<double>(static_cast<float>(age)) /
                            static_cast<double>(static_cast<float>(lifetime));
    const std::int32_t offset = TruncateToInt32(quotient).value_or(0);
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(start) +
                                     static_cast<std::uint32_t>(offset));
}

std::uint8_t Average(std::uint8_t a, std::uint8_t b) {
    return static_cast<std::uint8_t>((static_cast<std::uint32_t>(a) + b) >> 1);
}

// The sheet column of a particle's age: (age * frameCount) / lifetime, truncated toward zero.
// Worked in 64 bits so no product overflows; a result without a 32-bit integer, like lifetime
// 0, gives no column at all.
std::optional<std::int32_t> SpriteColumn(std::int32_t age, std::int32_t frameCount,
                                         std::int32_t lifetime) {
    if (lifetime == 0) {
        return std::nullopt;
    }
    const std::int64_t column = std::int64_t{age} * frameCount / lifetime;
    if (column < INT32_MIN || column > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(column);
}

// The sheet row of a heading: row 0 heads right, the rows turn counterclockwise on the screen
// (y grows downward). Nothing for a velocity with a NaN component.
std::optional<std::int32_t> SpriteRow(Vector2 velocity, std::int32_t directionCount) {
    const float vx = velocity.x;
    const float vy = velocity.y;
    const float theta =
        vx == 0.0f ? kRightAngle
                   : static_cast<float>(std::atan(static_cast<double>(std::fabs(vy / vx))));
    const double q = 0.25 * static_cast<double>(directionCount);
    const double t = static_cast<double>(theta);
    const double h = static_cast<double>(kRightAngle);
    double row = 0.0;
    if (vx >= 0.0f && vy <= 0.0f) {
        row = q * t / h;
    } else if (vx < 0.0f && vy <= 0.0f) {
        row = q * (2.0 - t / h);
    } else if (vx <= 0.0f && vy > 0.0f) {
        row = q * (t / h + 2.0);
    } else if (vx > 0.0f && vy > 0.0f) {
        row = q * (4.0 - t / h);
    } else {
        return std::nullopt;
    }
    return TruncateToInt32(row);
}

}  // namespace

void Emitter::Draw(Surface& surface) const {
    DrawOnto(surface);
}

void Emitter::Draw(PixelBuffer& buffer) const {
    DrawOnto(buffer);
}

template <class Target>
void Emitter::DrawOnto(Target& surface) const {
    const detail::FloatModeGuard floatMode;
    for (std::int32_t i = 0; i < particleCount; ++i) {
        const Particle& particle = particles[i];
        // A position without a 32-bit pixel lies outside every surface.
        const std::optional<std::int32_t> px = TruncateToInt32(particle.position.x);
        const std::optional<std::int32_t> py = TruncateToInt32(particle.position.y);
        if (!px || !py) {
            continue;
        }
        if (useImage) {
            const std::optional<std::int32_t> column =
                SpriteColumn(particle.age, FrameCount(), lifetime);
            const std::optional<std::int32_t> row = SpriteRow(particle.velocity, DirectionCount());
            if (column && row) {
                Blit(surface, *px, *py, *column, *row, HasMask());
            }
            continue;
        }
        std::uint8_t red = RampComponent(startColor.red, endColor.red, particle.age, lifetime);
        std::uint8_t green =
            RampComponent(startColor.green, endColor.green, particle.age, lifetime);
        std::uint8_t blue = RampComponent(startColor.blue, endColor.blue, particle.age, lifetime);
        if (blend) {
            const PackedColor under = surface.GetPixel(*px, *py);
            if (under == kInvalidColor) {
                continue;  // outside the surface: the pixel would be clipped anyway
            }
            red = Average(red, RedOf(under));
            green = Average(green, GreenOf(under));
            blue = Average(blue, BlueOf(under));
        }
        surface.SetPixel(*px, *py, PackColor(red, green, blue));
    }
}

}  // namespace nimbrel
