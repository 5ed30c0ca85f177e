#include "engine/warps/sw_point_attractor.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/vector2_arithmetic.h"

namespace nimbrel {

namespace {

// When the velocity and a change both hold a NaN, which of the two the sum keeps depends on
// the order of the operands, which the compiler may swap wherever it inlines an addition. Apply
// and ApplyFromEach therefore add through this one out-of-line copy, so that both keep the
// same NaN, bit for bit. Adds the changes k with acts[k] != 0 to velocity in order.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((noinline, noclone))
#else
__attribute__((noinline))
#endif
Vector2
AddChanges(Vector2 velocity, const float* changeX, const float* changeY, const std::int32_t* acts,
           std::int32_t count) {
    for (std::int32_t k = 0; k < count; ++k) {
        if (acts[k] != 0) {
            velocity = vector_arithmetic::Add(velocity, Vector2(changeX[k], changeY[k]));
        }
    }
    return velocity;
}

// r > 1 for r = +0 or more or NaN, compared as bits: a floating-point comparison whose result
// picks a value keeps the compiler from turning the loop into SIMD.
inline bool AboveOne(float r) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(r);
    return bits > 0x3f800000u && bits <= 0x7f800000u;
}

constexpr std::int32_t kChunk = 64;

// The scaled directions from the points to the particle. The direction's own length agrees with
// the distance bit for bit except where it is NaN (px - x is exactly -(x - px), and the squares
// are exact in double), and then only in which NaN it carries: with kOwnLength it is worked out
// again for a chunk holding a NaN distance, otherwise the distance is used and one square root
// per point is saved.
template <bool kUnitFalloff, bool kOwnLength>
void ScaledDirections(const Vector2* chunk, std::int32_t n, float px, float py,
                      const float* distance, const float* falloff, float negated, float* changeX,
                      float* changeY) {
    for (std::int32_t k = 0; k < n; ++k) {
        const float ex = px - chunk[k].x;
        const float ey = py - chunk[k].y;
        float length = distance[k];
        if constexpr (kOwnLength) {
            const float squared =
                static_cast<float>(static_cast<double>(ex) * static_cast<double>(ex) +
                                   static_cast<double>(ey) * static_cast<double>(ey));
            length = static_cast<float>(std::sqrt(static_cast<double>(squared)));
        }
        const float qx = ex / length;
        const float qy = ey / length;
        // A zero length gives no direction: (+0, +0).
        const std::uint32_t keep =
            (std::bit_cast<std::uint32_t>(length) & 0x7fffffffu) == 0 ? 0u : ~0u;
        const float directionX = std::bit_cast<float>(std::bit_cast<std::uint32_t>(qx) & keep);
        const float directionY = std::bit_cast<float>(std::bit_cast<std::uint32_t>(qy) & keep);
        const float scale = kUnitFalloff ? negated : negated / falloff[k];
        changeX[k] = scale * directionX;
        changeY[k] = scale * directionY;
    }
}

// The changes that attractors at chunk[0] to chunk[n - 1] (n at most kChunk) make on a particle
// at (px, py), lane by lane in plain loops over arrays, which the compiler turns into SIMD: the
// same roundings as VelocityChange, one source per lane (double sqrt and division are correctly
// rounded in SIMD too, and nothing is contracted). With kUnitFalloff the caller knows that every
// lane that acts lies within 10 pixels, where the falloff is exactly 1 (a NaN distance has
// falloff 1 too), and dividing by 1 changes nothing: that work is left out.
template <bool kUnitFalloff>
void ChunkChanges(const Vector2* chunk, std::int32_t n, float px, float py, float limitHigh,
                  float minRange, float negated, std::int32_t exponent, float* changeX,
                  float* changeY, std::int32_t* acts) {
    const bool hasLow = minRange >= 0.0f;
    float distance[kChunk];
    float falloff[kChunk];
    float factor[kChunk];
    std::int32_t unordered = 0;
    for (std::int32_t k = 0; k < n; ++k) {
        // The distance from the particle to the point.
        const float dx = chunk[k].x - px;
        const float dy = chunk[k].y - py;
        const float squared = static_cast<float>(static_cast<double>(dx) * static_cast<double>(dx) +
                                                 static_cast<double>(dy) * static_cast<double>(dy));
        distance[k] = static_cast<float>(std::sqrt(static_cast<double>(squared)));
        unordered |=
            (std::bit_cast<std::uint32_t>(distance[k]) & 0x7fffffffu) > 0x7f800000u ? 1 : 0;
        // NaN acts: it is neither beyond nor short of a limit.
        const bool beyond = distance[k] > limitHigh;
        const bool short_ = hasLow & (distance[k] < minRange);
        acts[k] = !(beyond | short_);
        if constexpr (!kUnitFalloff) {
            // Multiplying by 1 changes no product; the falloff applies from r > 1 on.
            const float r = static_cast<float>(static_cast<double>(distance[k]) / 10.0);
            factor[k] = AboveOne(r) ? r : 1.0f;
            falloff[k] = 1.0f;
        }
    }
    // A repeated product, rounded at every step; an infinite product stays infinite, so
    // the walk's early stop changes nothing.
    if (!kUnitFalloff && exponent != 0) {
        for (std::int32_t e = 0; e < exponent; ++e) {
            for (std::int32_t k = 0; k < n; ++k) {
                falloff[k] = falloff[k] * factor[k];
            }
        }
    }
    if (unordered != 0) {
        ScaledDirections<kUnitFalloff, true>(chunk, n, px, py, distance, falloff, negated, changeX,
                                             changeY);
    } else {
        ScaledDirections<kUnitFalloff, false>(chunk, n, px, py, distance, falloff, negated, changeX,
                                              changeY);
    }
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
    const std::int32_t acts = 1;
    particle.velocity = AddChanges(particle.velocity, &change.x, &change.y, &acts, 1);
    return WarpResult::Applied;
}

void SW_PointAttractor::ApplyFromEach(Particle& particle, const Vector2* points,
                                      std::int32_t count) const {
    // The changes are independent of each other; only their sum has to follow the order.
    const float limitHigh = maxRange >= 0.0f ? maxRange : std::numeric_limits<float>::infinity();
    const auto changes = limitHigh <= 10.0f ? ChunkChanges<true> : ChunkChanges<false>;
    float changeX[kChunk];
    float changeY[kChunk];
    std::int32_t acts[kChunk];
    for (std::int32_t start = 0; start < count; start += kChunk) {
        const std::int32_t n = count - start < kChunk ? count - start : kChunk;
        changes(points + start, n, particle.position.x, particle.position.y, limitHigh, minRange,
                -strength, exponent, changeX, changeY, acts);
        particle.velocity = AddChanges(particle.velocity, changeX, changeY, acts, n);
    }
}

}  // namespace nimbrel
