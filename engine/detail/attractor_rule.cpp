#include <nimbrel/engine/detail/attractor_rule.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include <nimbrel/engine/detail/compiler_support.h>
#include <nimbrel/engine/detail/made_nan.h>
#include <nimbrel/engine/detail/pair_geometry.h>
#include <nimbrel/engine/detail/point_force.h>
#include <nimbrel/engine/detail/vector2_arithmetic.h>

namespace nimbrel::detail {

namespace {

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
// same roundings as AttractorChange, one point per lane (double division is correctly rounded in
// SIMD too, and nothing is contracted). A point that does not act changes the velocity by -0,
// which leaves every sum as it is (x + -0 is x, for x = +0 too), so that the changes can be
// added without a branch. With kUnitFalloff the caller knows that every lane that acts lies
// within 10 pixels or that there is no falloff (exponent 0 or less), where the falloff is
// exactly 1 (a NaN distance has falloff 1 too), and dividing by 1 changes nothing: that work is
// left out.
template <bool kUnitFalloff>
void ChunkChanges(const float* NIMBREL_RESTRICT distance, const float* NIMBREL_RESTRICT directionX,
                  const float* NIMBREL_RESTRICT directionY, std::int32_t n, float limitHigh,
                  float minRange, float negated, std::int32_t exponent,
                  float* NIMBREL_RESTRICT changeX, float* NIMBREL_RESTRICT changeY) {
    float falloff[kChunk];
    if constexpr (!kUnitFalloff) {
        float factor[kChunk];
        for (std::int32_t k = 0; k < n; ++k) {
            // Multiplying by 1 changes no product; the falloff applies from r > 1 on, and only
            // where the attractor acts, as in the walk, which works out no falloff elsewhere.
            const float r = static_cast<float>(static_cast<double>(distance[k]) / 10.0);
            factor[k] = AboveOne(r) && ActsAt(distance[k], limitHigh, minRange) ? r : 1.0f;
            falloff[k] = 1.0f;
        }
        if (exponent > kShortExponent) {
            // Lane by lane: a long product takes its own shortcut.
            for (std::int32_t k = 0; k < n; ++k) {
                falloff[k] = factor[k] == 1.0f ? 1.0f : RepeatedProduct(factor[k], exponent);
            }
        } else {
            // A repeated product, rounded at every step; an infinite product stays infinite, so
            // the walk's early stop changes nothing.
            for (std::int32_t e = 0; e < exponent; ++e) {
                for (std::int32_t k = 0; k < n; ++k) {
                    falloff[k] = falloff[k] * factor[k];
                }
            }
        }
    }
    for (std::int32_t k = 0; k < n; ++k) {
        const float scale = kUnitFalloff ? negated : negated / falloff[k];
        LaneChange(distance[k], directionX[k], directionY[k], scale, limitHigh, minRange,
                   changeX[k], changeY[k]);
    }
}

// Whether every lane that acts has falloff exactly 1: all lie within 10 pixels, or there is no
// falloff at all (an exponent of 0 or less).
inline bool UnitFalloff(float limitHigh, std::int32_t exponent) {
    return limitHigh <= 10.0f || exponent <= 0;
}

// The same for a few points, one after the other: for them the SIMD loops' set-up costs more
// than their work.
void FewChanges(const float* distance, const float* directionX, const float* directionY,
                std::int32_t n, float limitHigh, float minRange, float negated,
                std::int32_t exponent, float* changeX, float* changeY) {
    for (std::int32_t k = 0; k < n; ++k) {
        // Dividing by 1 changes nothing: left out. No falloff where the attractor does not act,
        // as in the walk: with a huge exponent it would cost the walk's time for nothing.
        const float falloff =
            ActsAt(distance[k], limitHigh, minRange) ? FalloffAt(distance[k], exponent) : 1.0f;
        const float scale = falloff == 1.0f ? negated : negated / falloff;
        LaneChange(distance[k], directionX[k], directionY[k], scale, limitHigh, minRange,
                   changeX[k], changeY[k]);
    }
}

// The geometry of particles at (x[k], y[k]) around one attractor at point, as AttractorChange
// measures it, lane by lane in SIMD: the distance from point - p, the direction from p - point
// normalised ((+0, +0) at length 0). Its length is the distance, bit for bit, unless that is NaN
// (p - point is exactly -(point - p)); lanes of a NaN distance are left to the caller.
void MeasureAround(Vector2 point, const float* NIMBREL_RESTRICT x, const float* NIMBREL_RESTRICT y,
                   std::int32_t n, float* NIMBREL_RESTRICT distance,
                   float* NIMBREL_RESTRICT directionX, float* NIMBREL_RESTRICT directionY) {
    for (std::int32_t k = 0; k < n; ++k) {
        const float dx = point.x - x[k];
        const float dy = point.y - y[k];
        const float squared = static_cast<float>(static_cast<double>(dx) * static_cast<double>(dx) +
                                                 static_cast<double>(dy) * static_cast<double>(dy));
        // The float square root is float(sqrt(double(squared))) bit for bit: a double carries
        // more than twice a float's digits, so rounding its correctly rounded root to a float
        // gives the correctly rounded float root. It fits twice the lanes.
        distance[k] = std::sqrt(squared);
    }
    for (std::int32_t k = 0; k < n; ++k) {
        const float length = distance[k];
        const float ex = MadeNaN(x[k] - point.x, x[k], point.x);
        const float ey = MadeNaN(y[k] - point.y, y[k], point.y);
        const float qx = MadeNaN(ex / length, ex, length);
        const float qy = MadeNaN(ey / length, ey, length);
        const std::uint32_t keep = std::bit_cast<std::uint32_t>(length) == 0 ? 0u : ~0u;
        directionX[k] = std::bit_cast<float>(std::bit_cast<std::uint32_t>(qx) & keep);
        directionY[k] = std::bit_cast<float>(std::bit_cast<std::uint32_t>(qy) & keep);
    }
}

}  // namespace

// Apply and the batches add through this one out-of-line copy, so that all keep the same NaN, bit
// for bit, also where the order of the operands is left to the compiler.
NIMBREL_ONE_COPY Vector2 AddChanges(Vector2 velocity, const float* changeX, const float* changeY,
                                    std::int32_t count) {
    for (std::int32_t k = 0; k < count; ++k) {
        velocity.x = AddInOrder(velocity.x, changeX[k]);
        velocity.y = AddInOrder(velocity.y, changeY[k]);
    }
    return velocity;
}

bool AttractorChange(const AttractorSettings& settings, Vector2 p, Vector2 point, Vector2& change) {
    using namespace vector_arithmetic;
    const float distance = Length(SubtractFrom(p, point));
    if (!ActsAt(distance, BandTop(settings.maxRange), settings.minRange)) {
        return false;
    }
    const Vector2 direction = Normalized(SubtractFrom(point, p));
    const float scale = -settings.strength / FalloffAt(distance, settings.exponent);
    change = vector_arithmetic::Scale(scale, direction);
    return true;
}

void ApplyFromEach(const AttractorSettings& settings, Particle& particle, const Vector2* points,
                   std::int32_t count) {
    float distance[kChunk];
    float directionX[kChunk];
    float directionY[kChunk];
    const PairGeometry pairs{distance, directionX, directionY};
    for (std::int32_t start = 0; start < count; start += kChunk) {
        const std::int32_t n = count - start < kChunk ? count - start : kChunk;
        pairs.Measure(particle.position, points + start, n);
        ApplyMeasured(settings, particle, pairs, n);
    }
}

void ApplyToEachParticle(const AttractorSettings& settings, Vector2 point, Particle* particles,
                         std::int32_t count) {
    const float minRange = settings.minRange;
    const float limitHigh = BandTop(settings.maxRange);
    const auto changes =
        UnitFalloff(limitHigh, settings.exponent) ? ChunkChanges<true> : ChunkChanges<false>;
    float x[kChunk];
    float y[kChunk];
    float distance[kChunk];
    float directionX[kChunk];
    float directionY[kChunk];
    float changeX[kChunk];
    float changeY[kChunk];
    for (std::int32_t start = 0; start < count; start += kChunk) {
        const std::int32_t n = count - start < kChunk ? count - start : kChunk;
        Particle* chunk = particles + start;
        for (std::int32_t k = 0; k < n; ++k) {
            x[k] = chunk[k].position.x;
            y[k] = chunk[k].position.y;
        }
        MeasureAround(point, x, y, n, distance, directionX, directionY);
        changes(distance, directionX, directionY, n, limitHigh, minRange, -settings.strength,
                settings.exponent, changeX, changeY);
        for (std::int32_t k = 0; k < n; ++k) {
            x[k] = chunk[k].velocity.x;
            y[k] = chunk[k].velocity.y;
        }
        // Where it does not act the change is -0, which leaves a velocity that is no NaN as it
        // is; without a NaN among the operands the order of a sum's operands cannot show. Lanes
        // with a NaN take Apply's steps and its one copy of the sum (where it does not act,
        // Apply changes nothing, not even a signalling NaN).
        std::uint8_t odd[kChunk];
        for (std::int32_t k = 0; k < n; ++k) {
            odd[k] = (distance[k] != distance[k]) | (x[k] != x[k]) | (y[k] != y[k]) |
                     (changeX[k] != changeX[k]) | (changeY[k] != changeY[k]);
            x[k] = MadeNaN(x[k] + changeX[k], x[k], changeX[k]);
            y[k] = MadeNaN(y[k] + changeY[k], y[k], changeY[k]);
        }
        for (std::int32_t k = 0; k < n; ++k) {
            if (odd[k] == 0) {
                chunk[k].velocity = Vector2(x[k], y[k]);
                continue;
            }
            if (!ActsAt(distance[k], limitHigh, minRange)) {
                continue;
            }
            Vector2 change(changeX[k], changeY[k]);
            if (std::isnan(distance[k])) {
                AttractorChange(settings, chunk[k].position, point, change);
            }
            chunk[k].velocity = AddChanges(chunk[k].velocity, &change.x, &change.y, 1);
        }
    }
}

void TurnChanges(const AttractorSettings& settings, Vector2 point, const float* x, const float* y,
                 std::int32_t n, float* distance, float* changeX, float* changeY) {
    static_assert(kTurnChunk == kChunk);
    const float limitHigh = BandTop(settings.maxRange);
    float directionX[kChunk];
    float directionY[kChunk];
    float tangentX[kChunk];
    MeasureAround(point, x, y, n, distance, directionX, directionY);
    for (std::int32_t k = 0; k < n; ++k) {
        tangentX[k] = -directionY[k];
    }
    (UnitFalloff(limitHigh, settings.exponent)
         ? ChunkChanges<true>
         : ChunkChanges<false>)(distance, tangentX, directionX, n, limitHigh, settings.minRange,
                                settings.strength, settings.exponent, changeX, changeY);
}

void ApplyMeasured(const AttractorSettings& settings, Particle& particle, const PairGeometry& pairs,
                   std::int32_t count) {
    // The changes are independent of each other; only their sum has to follow the order.
    const float minRange = settings.minRange;
    const float limitHigh = BandTop(settings.maxRange);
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
                   -settings.strength, settings.exponent, changeX, changeY);
        add(pairs.distance, count);
        return;
    }
    const auto changes =
        UnitFalloff(limitHigh, settings.exponent) ? ChunkChanges<true> : ChunkChanges<false>;
    for (std::int32_t start = 0; start < count; start += kChunk) {
        const std::int32_t n = count - start < kChunk ? count - start : kChunk;
        const float* distance = pairs.distance + start;
        changes(distance, pairs.directionX + start, pairs.directionY + start, n, limitHigh,
                minRange, -settings.strength, settings.exponent, changeX, changeY);
        add(distance, n);
    }
}

}  // namespace nimbrel::detail
