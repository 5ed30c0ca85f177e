#include <nimbrel/engine/warps/sw_point_attractor.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include <nimbrel/engine/detail/pair_geometry.h>
#include <nimbrel/engine/vector2_arithmetic.h>

namespace nimbrel {

namespace {

// a + b. When both hold a NaN, which of the two the sum keeps depends on the order of the
// operands (x86 keeps the first's), and a compiler swaps them freely: in x86 code the order is
// therefore fixed by hand.
inline float AddInOrder(float a, float b) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    asm("addss %1, %0" : "+x"(a) : "xm"(b));
    return a;
#else
    return a + b;
#endif
}

// Adds the changes 0 to count - 1 to velocity in order. Apply and ApplyMeasured both add
// through this one out-of-line copy, so that both keep the same NaN, bit for bit, also where
// the order of the operands is left to the compiler.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((noinline, noclone))
#else
__attribute__((noinline))
#endif
Vector2
AddChanges(Vector2 velocity, const float* changeX, const float* changeY, std::int32_t count) {
    for (std::int32_t k = 0; k < count; ++k) {
        velocity.x = AddInOrder(velocity.x, changeX[k]);
        velocity.y = AddInOrder(velocity.y, changeY[k]);
    }
    return velocity;
}

// r > 1 for r = +0 or more or NaN, compared as bits: a floating-point comparison whose result
// picks a value keeps the compiler from turning the loop into SIMD.
inline bool AboveOne(float r) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(r);
    return bits > 0x3f800000u && bits <= 0x7f800000u;
}

// A signalling NaN: adding anything to it, even -0, makes it quiet.
inline bool Signalling(float v) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(v) & 0x7fffffffu;
    return bits > 0x7f800000u && (bits & 0x00400000u) == 0;
}

constexpr std::int32_t kChunk = 64;
// Points up to which the changes are worked out one by one.
constexpr std::int32_t kFewPoints = 4;

// Whether an attractor acts at distance: NaN acts, being neither beyond nor short of a limit.
inline bool ActsAt(float distance, float limitHigh, float minRange) {
    const bool beyond = distance > limitHigh;
    const bool short_ = (minRange >= 0.0f) & (distance < minRange);
    return !(beyond | short_);
}

// How the force falls off at distance: (distance / 10) to the exponent past 10 pixels, as a
// repeated product rounded at every step (once infinite it stays infinite); 1 within 10 pixels,
// at a NaN distance and for an exponent of 0 or less.
inline float FalloffAt(float distance, std::int32_t exponent) {
    float falloff = 1.0f;
    if (exponent != 0) {
        const float r = static_cast<float>(static_cast<double>(distance) / 10.0);
        if (r > 1.0f) {
            for (std::int32_t k = 0; k < exponent && !std::isinf(falloff); ++k) {
                falloff = falloff * r;
            }
        }
    }
    return falloff;
}

constexpr std::uint32_t kNegativeZero = 0x80000000u;

// The change of one lane: scale times the direction where the attractor acts, -0 elsewhere.
inline void LaneChange(float distance, float directionX, float directionY, float scale,
                       float limitHigh, float minRange, float& changeX, float& changeY) {
    const std::uint32_t on = ActsAt(distance, limitHigh, minRange) ? ~0u : 0u;
    const std::uint32_t x = std::bit_cast<std::uint32_t>(scale * directionX);
    const std::uint32_t y = std::bit_cast<std::uint32_t>(scale * directionY);
    changeX = std::bit_cast<float>((x & on) | (kNegativeZero & ~on));
    changeY = std::bit_cast<float>((y & on) | (kNegativeZero & ~on));
}

// The changes that attractors at the measured points 0 to n - 1 (n at most kChunk) make on a
// particle, lane by lane in plain loops over arrays, which the compiler turns into SIMD: the
// same roundings as VelocityChange, one point per lane (double division is correctly rounded in
// SIMD too, and nothing is contracted). A point that does not act changes the velocity by -0,
// which leaves every sum as it is (x + -0 is x, for x = +0 too), so that the changes can be
// added without a branch. With kUnitFalloff the caller knows that every lane that acts lies
// within 10 pixels, where the falloff is exactly 1 (a NaN distance has falloff 1 too), and
// dividing by 1 changes nothing: that work is left out.
template <bool kUnitFalloff>
void ChunkChanges(const float* __restrict distance, const float* __restrict directionX,
                  const float* __restrict directionY, std::int32_t n, float limitHigh,
                  float minRange, float negated, std::int32_t exponent, float* __restrict changeX,
                  float* __restrict changeY) {
    float falloff[kChunk];
    if constexpr (!kUnitFalloff) {
        float factor[kChunk];
        for (std::int32_t k = 0; k < n; ++k) {
            // Multiplying by 1 changes no product; the falloff applies from r > 1 on.
            const float r = static_cast<float>(static_cast<double>(distance[k]) / 10.0);
            factor[k] = AboveOne(r) ? r : 1.0f;
            falloff[k] = 1.0f;
        }
        // A repeated product, rounded at every step; an infinite product stays infinite, so
        // the walk's early stop changes nothing.
        for (std::int32_t e = 0; e < exponent; ++e) {
            for (std::int32_t k = 0; k < n; ++k) {
                falloff[k] = falloff[k] * factor[k];
            }
        }
    }
    for (std::int32_t k = 0; k < n; ++k) {
        const float scale = kUnitFalloff ? negated : negated / falloff[k];
        LaneChange(distance[k], directionX[k], directionY[k], scale, limitHigh, minRange,
                   changeX[k], changeY[k]);
    }
}

// The same for a few points, one after the other: for them the SIMD loops' set-up costs more
// than their work.
void FewChanges(const float* distance, const float* directionX, const float* directionY,
                std::int32_t n, float limitHigh, float minRange, float negated,
                std::int32_t exponent, float* changeX, float* changeY) {
    for (std::int32_t k = 0; k < n; ++k) {
        // Dividing by 1 changes nothing: left out.
        const float falloff = FalloffAt(distance[k], exponent);
        const float scale = falloff == 1.0f ? negated : negated / falloff;
        LaneChange(distance[k], directionX[k], directionY[k], scale, limitHigh, minRange,
                   changeX[k], changeY[k]);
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
    const float distance = Length(SubtractFrom(p, point));
    if (maxRange >= 0.0f && distance > maxRange) {
        return false;
    }
    if (minRange >= 0.0f && distance < minRange) {
        return false;
    }
    const Vector2 direction = Normalized(SubtractFrom(point, p));
    const float scale = -strength / FalloffAt(distance, exponent);
    change = vector_arithmetic::Scale(scale, direction);
    return true;
}

WarpResult SW_PointAttractor::Apply(Particle& particle) {
    Vector2 change;
    if (!VelocityChange(particle.position, position, change)) {
        return WarpResult::Inactive;
    }
    particle.velocity = AddChanges(particle.velocity, &change.x, &change.y, 1);
    return WarpResult::Applied;
}

void SW_PointAttractor::ApplyFromEach(Particle& particle, const Vector2* points,
                                      std::int32_t count) const {
    float distance[kChunk];
    float directionX[kChunk];
    float directionY[kChunk];
    const detail::PairGeometry pairs{distance, directionX, directionY};
    for (std::int32_t start = 0; start < count; start += kChunk) {
        const std::int32_t n = count - start < kChunk ? count - start : kChunk;
        pairs.Measure(particle.position, points + start, n);
        ApplyMeasured(particle, pairs, n);
    }
}

void SW_PointAttractor::ApplyMeasured(Particle& particle, const detail::PairGeometry& pairs,
                                      std::int32_t count) const {
    // The changes are independent of each other; only their sum has to follow the order.
    const float limitHigh = maxRange >= 0.0f ? maxRange : std::numeric_limits<float>::infinity();
    float changeX[kChunk];
    float changeY[kChunk];
    const auto add = [&](const float* distance, std::int32_t n) {
        // The walk adds nothing for a point that does not act: up to the first that does, a
        // signalling NaN must stay as it is.
        std::int32_t first = 0;
        if (Signalling(particle.velocity.x) || Signalling(particle.velocity.y)) {
            while (first < n && !ActsAt(distance[first], limitHigh, minRange)) {
                ++first;
            }
        }
        particle.velocity =
            AddChanges(particle.velocity, changeX + first, changeY + first, n - first);
    };
    if (count <= kFewPoints) {
        FewChanges(pairs.distance, pairs.directionX, pairs.directionY, count, limitHigh, minRange,
                   -strength, exponent, changeX, changeY);
        add(pairs.distance, count);
        return;
    }
    const auto changes = limitHigh <= 10.0f ? ChunkChanges<true> : ChunkChanges<false>;
    for (std::int32_t start = 0; start < count; start += kChunk) {
        const std::int32_t n = count - start < kChunk ? count - start : kChunk;
        const float* distance = pairs.distance + start;
        changes(distance, pairs.directionX + start, pairs.directionY + start, n, limitHigh,
                minRange, -strength, exponent, changeX, changeY);
        add(distance, n);
    }
}

}  // namespace nimbrel
