#include <nimbrel/engine/warps/sw_vortex.h>

#include <cstdint>

#include <nimbrel/engine/detail/attractor_rule.h>
#include <nimbrel/engine/detail/compiler_support.h>
#include <nimbrel/engine/detail/made_nan.h>
#include <nimbrel/engine/detail/point_force.h>
#include <nimbrel/engine/detail/vector2_arithmetic.h>

namespace nimbrel {

namespace {

// Apply's rule, top the band's top (BandTop of maxRange); false, changing nothing, outside the
// band. One out-of-line copy: which NaN a sum of two keeps depends on the order the compiler
// gives its operands, so Apply and the batch's NaN lanes run the very same instructions.
NIMBREL_ONE_COPY bool Turn(Particle& particle, Vector2 position, float strength,
                           std::int32_t exponent, float top, float minRange) {
    using namespace vector_arithmetic;
    const Vector2 p = particle.position;
    const float d = Length(SubtractFrom(p, position));
    if (!detail::ActsAt(d, top, minRange)) {
        return false;
    }
    const float falloff = detail::FalloffAt(d, exponent);
    const Vector2 u = Normalized(SubtractFrom(position, p));
    const Vector2 tangent(-u.y, u.x);
    particle.velocity =
        Add(particle.velocity, vector_arithmetic::Scale(strength / falloff, tangent));
    return true;
}

}  // namespace

SW_Vortex::SW_Vortex(const char* name, float x, float y, float strength, std::int32_t exponent)
    : SpaceWarp(name, WarpKind::Force), strength(strength), position(x, y), exponent(exponent) {
    // Only the particle's own velocity, from its own state: the step may apply it to all first.
    DeclareReach(Reach::OwnParticle);
}

WarpResult SW_Vortex::Apply(Particle& particle) {
    return Turn(particle, position, strength, exponent, detail::BandTop(maxRange), minRange)
               ? WarpResult::Applied
               : WarpResult::Inactive;
}

void SW_Vortex::ApplyToEach(Particle* particles, std::int32_t count) {
    const AttractorSettings settings{strength, exponent, maxRange, minRange};
    const float top = detail::BandTop(maxRange);
    constexpr std::int32_t kChunk = detail::kTurnChunk;
    float x[kChunk];
    float y[kChunk];
    float distance[kChunk];
    float changeX[kChunk];
    float changeY[kChunk];
    for (std::int32_t start = 0; start < count; start += kChunk) {
        const std::int32_t n = count - start < kChunk ? count - start : kChunk;
        Particle* chunk = particles + start;
        for (std::int32_t k = 0; k < n; ++k) {
            x[k] = chunk[k].position.x;
            y[k] = chunk[k].position.y;
        }
        detail::TurnChanges(settings, position, x, y, n, distance, changeX, changeY);
        for (std::int32_t k = 0; k < n; ++k) {
            x[k] = chunk[k].velocity.x;
            y[k] = chunk[k].velocity.y;
        }
        // Where it does not act the change is -0, which leaves a velocity that is no NaN as it
        // is; without a NaN among the operands the order of a sum's operands cannot show. Lanes
        // with a NaN take Apply's own instructions.
        std::uint8_t odd[kChunk];
        for (std::int32_t k = 0; k < n; ++k) {
            odd[k] = (distance[k] != distance[k]) | (x[k] != x[k]) | (y[k] != y[k]) |
                     (changeX[k] != changeX[k]) | (changeY[k] != changeY[k]);
            x[k] = detail::MadeNaN(x[k] + changeX[k], x[k], changeX[k]);
            y[k] = detail::MadeNaN(y[k] + changeY[k], y[k], changeY[k]);
        }
        for (std::int32_t k = 0; k < n; ++k) {
            if (odd[k] == 0) {
                chunk[k].velocity = Vector2(x[k], y[k]);
            } else {
                Turn(chunk[k], position, strength, exponent, top, minRange);
            }
        }
    }
}

}  // namespace nimbrel
