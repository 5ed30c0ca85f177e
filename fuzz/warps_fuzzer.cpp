// The force warps on arbitrary floats and settings: the point attractor (any position, strength,
// exponent and distance band, alone and as a batch over a few points), the speed multiplier (any
// factor and cap) and the field. Every warp may change only the velocity; the attractor is Inactive
// exactly outside its band and then changes nothing; a capped particle never leaves faster than the
// cap.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include <nimbrel/engine/detail/attractor_rule.h>
#include <nimbrel/engine/particle.h>
#include <nimbrel/engine/warps/sw_field.h>
#include <nimbrel/engine/warps/sw_point_attractor.h>
#include <nimbrel/engine/warps/sw_speed_multiplier.h>
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"

namespace {

using nimbrel::Particle;
using nimbrel::Vector2;
using nimbrel::WarpResult;
using nimbrel::fuzz::ConsumeFloat;

bool SameBits(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

bool SameBits(const Vector2& a, const Vector2& b) {
    return SameBits(a.x, b.x) && SameBits(a.y, b.y);
}

// Equal bit for bit, any NaN standing for every NaN: the hardware picks the payload of a NaN sum.
bool SameValue(float a, float b) {
    return SameBits(a, b) || (std::isnan(a) && std::isnan(b));
}

Particle ConsumeParticle(FuzzedDataProvider& in) {
    Particle particle;
    particle.position = Vector2(ConsumeFloat(in), ConsumeFloat(in));
    particle.velocity = Vector2(ConsumeFloat(in), ConsumeFloat(in));
    particle.age = in.ConsumeIntegral<std::int32_t>();
    return particle;
}

void CheckOnlyVelocityChanged(const Particle& before, const Particle& after, const char* warp) {
    NIMBREL_FUZZ_CHECK(SameBits(before.position, after.position) && before.age == after.age,
                       "%s moved or aged the particle", warp);
}

// The attractor placed on a few points in turn, as particle forces place it: applied from all
// at once (a batch takes SIMD lanes from five points on) it gives the velocity of applying it
// from each. Which NaN a product of two NaNs keeps is the compiler's choice of operand order:
// the unit tests hold the batch to the bits in the engine's own build; here any NaN stands for
// every NaN.
void CheckBatch(FuzzedDataProvider& in, nimbrel::SW_PointAttractor& attractor,
                const Particle& particle) {
    constexpr std::int32_t kMostPoints = 5;
    Vector2 points[kMostPoints];
    const std::int32_t count = in.ConsumeIntegralInRange(0, kMostPoints);
    const Vector2 home = attractor.Position();
    Particle walked = particle;
    for (std::int32_t k = 0; k < count; ++k) {
        points[k] = k == 0 ? home : Vector2(ConsumeFloat(in), ConsumeFloat(in));
        attractor.PositionX() = points[k].x;
        attractor.PositionY() = points[k].y;
        attractor.Apply(walked);
    }
    attractor.PositionX() = home.x;
    attractor.PositionY() = home.y;
    Particle batched = particle;
    nimbrel::detail::ApplyFromEach(attractor.Settings(), batched, points, count);
    NIMBREL_FUZZ_CHECK(SameValue(walked.velocity.x, batched.velocity.x) &&
                           SameValue(walked.velocity.y, batched.velocity.y),
                       "%d points: one by one (%a, %a), at once (%a, %a)", count, walked.velocity.x,
                       walked.velocity.y, batched.velocity.x, batched.velocity.y);
}

void CheckAttractor(FuzzedDataProvider& in, Particle particle) {
    const float x = ConsumeFloat(in), y = ConsumeFloat(in), strength = ConsumeFloat(in);
    // Any exponent: the falloff's repeated product stops once infinite, in one application as in
    // a batch (a batch that ran through the whole exponent took a minute per step).
    const std::int32_t exponent = in.ConsumeIntegral<std::int32_t>();
    nimbrel::SW_PointAttractor attractor("Attractor", x, y, strength, exponent);
    const float maxRange = ConsumeFloat(in), minRange = ConsumeFloat(in);
    attractor.MaxRange() = maxRange;
    attractor.MinRange() = minRange;

    const Particle before = particle;
    CheckBatch(in, attractor, particle);
    const WarpResult result = attractor.Apply(particle);
    CheckOnlyVelocityChanged(before, particle, "SW_PointAttractor");
    const float distance = Vector2(x, y).SubtractFrom(before.position).Length();
    const bool outside =
        (maxRange >= 0.0f && distance > maxRange) || (minRange >= 0.0f && distance < minRange);
    NIMBREL_FUZZ_CHECK(result == (outside ? WarpResult::Inactive : WarpResult::Applied),
                       "distance %a, band [%a, %a]: expected %d, got %d", distance, minRange,
                       maxRange, outside ? 0 : 1, static_cast<int>(result));
    if (outside) {
        NIMBREL_FUZZ_CHECK(SameBits(particle.velocity, before.velocity),
                           "Inactive changed the velocity");
    }
    // The change never exceeds the strength: the falloff only divides it. The unit direction
    // is only as long as float rounding of its squared length lets it be, which for points a
    // denormal apart is far from 1.
    const nimbrel::Vector2 direction = Vector2(x, y).SubtractFrom(before.position).Normalized();
    const double directionLength = std::hypot(static_cast<double>(direction.x), direction.y);
    const double dvx = static_cast<double>(particle.velocity.x) - before.velocity.x;
    const double dvy = static_cast<double>(particle.velocity.y) - before.velocity.y;
    const double change = std::hypot(dvx, dvy);
    const double speed = std::hypot(static_cast<double>(before.velocity.x), before.velocity.y);
    const double limit = std::fabs(static_cast<double>(strength)) * std::max(1.0, directionLength);
    if (std::isfinite(change) && std::isfinite(speed) && std::isfinite(limit)) {
        // Slack for the roundings of the normalised direction and of the velocity sum.
        const double slack = 1e-6 * limit + 1e-6 * speed + 1e-37;
        NIMBREL_FUZZ_CHECK(change <= limit + slack, "velocity changed by %.9g, strength %.9g",
                           change, limit);
    }
}

void CheckSpeedMultiplier(FuzzedDataProvider& in, Particle particle) {
    const float factor = ConsumeFloat(in), maxSpeed = ConsumeFloat(in);
    nimbrel::SW_SpeedMultiplier multiplier("AirResistance", factor);
    multiplier.MaxSpeed() = maxSpeed;
    const Particle before = particle;
    NIMBREL_FUZZ_CHECK(multiplier.Apply(particle) == WarpResult::Applied,
                       "SW_SpeedMultiplier did not return Applied");
    CheckOnlyVelocityChanged(before, particle, "SW_SpeedMultiplier");
    const float speed = before.velocity.Length();
    if (maxSpeed >= 0.0f && speed > maxSpeed && std::isfinite(speed) && std::isfinite(maxSpeed)) {
        // As long as the unit direction is (see CheckAttractor).
        const Vector2 direction = before.velocity.Normalized();
        const double directionLength = std::hypot(static_cast<double>(direction.x), direction.y);
        const double capped =
            std::hypot(static_cast<double>(particle.velocity.x), particle.velocity.y);
        NIMBREL_FUZZ_CHECK(
            capped <=
                static_cast<double>(maxSpeed) * std::max(1.0, directionLength) * (1 + 1e-6) + 1e-37,
            "capped to %.9g, above the cap %.9g", capped, maxSpeed);
    }
}

void CheckField(FuzzedDataProvider& in, Particle particle) {
    const Vector2 acceleration(ConsumeFloat(in), ConsumeFloat(in));
    nimbrel::SW_Field field("Gravity", acceleration.x, acceleration.y);
    const Particle before = particle;
    NIMBREL_FUZZ_CHECK(field.Apply(particle) == WarpResult::Applied,
                       "SW_Field did not return Applied");
    CheckOnlyVelocityChanged(before, particle, "SW_Field");
    NIMBREL_FUZZ_CHECK(SameValue(particle.velocity.x, before.velocity.x + acceleration.x) &&
                           SameValue(particle.velocity.y, before.velocity.y + acceleration.y),
                       "SW_Field did not add its vector");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const Particle particle = ConsumeParticle(in);
    switch (in.ConsumeIntegralInRange(0, 2)) {
        case 0:
            CheckAttractor(in, particle);
            break;
        case 1:
            CheckSpeedMultiplier(in, particle);
            break;
        default:
            CheckField(in, particle);
            break;
    }
    return 0;
}
