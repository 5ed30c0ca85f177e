#include "engine/warps/sw_point_attractor.h"

#include <cmath>

#include "engine/vector2_arithmetic.h"

namespace nimbrel {

namespace {

// When the velocity and the change both hold a NaN, which of the two the sum keeps depends on
// the order of the operands, which the compiler may swap wherever it inlines an addition. Apply
// and ApplyFromEach therefore add through this one out-of-line copy, so that both keep the
// same NaN, bit for bit.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((noinline, noclone))
#else
__attribute__((noinline))
#endif
Vector2 AddChange(Vector2 velocity, Vector2 change) {
    return vector_arithmetic::Add(velocity, change);
}

}  // namespace

SW_PointAttractor::SW_PointAttractor(const char* name, float x, float y, float strength,
                                     std::int32_t exponent)
    : SpaceWarp(name, false), strength(strength), position(x, y), exponent(exponent) {}

// The velocity change that an attractor at point makes on a particle at p, added to the
// velocity by the caller; false when p lies outside the distance band. It does not depend on the
// velocity, so the changes of many points can be worked out before they are added up in order.
inline bool SW_PointAttractor::VelocityChange(Vector2 p, Vector2 point, Vector2& change) const {
    using namespace vector_arithmetic;
    float falloff = 1.0f;
    const float distance = Length(SubtractFrom(p, point));
    if (maxRange >= 0.0f && distance > maxRange) {
        return false;
    }
    if (minRange >= 0.0f && distance < minRange) {
        return false;
    }
    if (exponent != 0) {
        const float r = static_cast<float>(static_cast<double>(distance) / 10.0);
        if (r > 1.0f) {
            // A repeated product, rounded at every step; once infinite it stays infinite.
            for (std::int32_t k = 0; k < exponent && !std::isinf(falloff); ++k) {
                falloff = falloff * r;
            }
        }
    }
    const Vector2 direction = Normalized(SubtractFrom(point, p));
    const float scale = -strength / falloff;
    change = vector_arithmetic::Scale(scale, direction);
    return true;
}

WarpResult SW_PointAttractor::Apply(Particle& particle) {
    Vector2 change;
    if (!VelocityChange(particle.position, position, change)) {
        return WarpResult::Inactive;
    }
    particle.velocity = AddChange(particle.velocity, change);
    return WarpResult::Applied;
}

void SW_PointAttractor::ApplyFromEach(Particle& particle, const Vector2* points,
                                      std::int32_t count) const {
    // The changes are independent of each other; only their sum has to follow the order.
    constexpr std::int32_t kChunk = 64;
    Vector2 changes[kChunk];
    bool acts[kChunk];
    for (std::int32_t start = 0; start < count; start += kChunk) {
        const std::int32_t n = count - start < kChunk ? count - start : kChunk;
        for (std::int32_t k = 0; k < n; ++k) {
            acts[k] = VelocityChange(particle.position, points[start + k], changes[k]);
        }
        for (std::int32_t k = 0; k < n; ++k) {
            if (acts[k]) {
                particle.velocity = AddChange(particle.velocity, changes[k]);
            }
        }
    }
}

}  // namespace nimbrel
