#include <nimbrel/engine/detail/candidate_filter.h>

#include <algorithm>
#include <bit>

#include <nimbrel/engine/detail/compiler_support.h>

namespace nimbrel::detail {

namespace {

// The threshold's margins, relative to the squared reach. The attractor's float distance of a
// source it acts on is at most the reach, the exact distance of its float differences at most
// 2^-22 more: 2^-18 covers that with room to spare. The filter's float squares and their sum
// lie within 2^-22 of the exact square: 2^-20 covers that, and the threshold's own rounding to
// float (2^-24). The absolute term covers the roundings near zero.
constexpr double kDistanceMargin = 0x1p-18;
constexpr double kFilterMargin = 0x1p-20;
constexpr double kNearZero = 0x1p-100;

// Verdicts (bytes of 0 or 1) into a bit mask.
std::uint64_t MaskOf(const std::uint8_t (&keep)[kFilterChunk]) {
    std::uint64_t mask = 0;
    for (std::uint32_t k = 0; k < kFilterChunk; ++k) {
        mask |= static_cast<std::uint64_t>(keep[k]) << k;
    }
    return mask;
}

// Bit k set where the source slots[k] (k below m, at most kFilterChunk) is near at its current
// position, and with kSlotTests also a source of an unstrided walk below watermark. In x86 code
// four at a time, gathered into SIMD registers, up to three past m: the grid's entries leave
// room for that.
template <bool kSlotTests>
std::uint64_t NearMask(const Probe& probe, const std::uint32_t* slots, std::uint32_t m,
                       const Vector2* current, std::uint32_t watermark) {
    static_assert(kFilterChunk <= 64 && kFilterReadPast >= 3);
    std::uint64_t mask = 0;
#if NIMBREL_SSE2
    const __m128 x = _mm_set1_ps(probe.x);
    const __m128 y = _mm_set1_ps(probe.y);
    const __m128 threshold = _mm_set1_ps(probe.threshold);
    // Slots and the watermark are below 2^31: signed comparisons order them.
    const __m128i self = _mm_set1_epi32(static_cast<std::int32_t>(probe.self));
    const __m128i mark = _mm_set1_epi32(static_cast<std::int32_t>(watermark));
    const std::uint32_t* s = slots;
    for (std::uint32_t k = 0; k < m; k += 4, s += 4) {
        // The x and y of two sources in each register, then the four x and the four y.
        __m128 low = _mm_setzero_ps();
        __m128 high = _mm_setzero_ps();
        low = _mm_loadl_pi(low, reinterpret_cast<const __m64*>(current + s[0]));
        low = _mm_loadh_pi(low, reinterpret_cast<const __m64*>(current + s[1]));
        high = _mm_loadl_pi(high, reinterpret_cast<const __m64*>(current + s[2]));
        high = _mm_loadh_pi(high, reinterpret_cast<const __m64*>(current + s[3]));
        const __m128 dx = _mm_sub_ps(_mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)), x);
        const __m128 dy = _mm_sub_ps(_mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)), y);
        const __m128 squared = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy));
        // Not greater: NaN passes, as in Near.
        __m128 keep = _mm_cmpngt_ps(squared, threshold);
        if constexpr (kSlotTests) {
            const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            const __m128i other =
                _mm_andnot_si128(_mm_cmpeq_epi32(four, self), _mm_cmplt_epi32(four, mark));
            keep = _mm_and_ps(keep, _mm_castsi128_ps(other));
        }
        const auto bits = static_cast<std::uint32_t>(_mm_movemask_ps(keep));
        mask |= static_cast<std::uint64_t>(bits) << k;
    }
    return m == 64 ? mask : mask & ((std::uint64_t{1} << m) - 1);
#else
    for (std::uint32_t k = 0; k < m; ++k) {
        const Vector2 p = current[slots[k]];
        bool keep = Near(probe, p.x, p.y);
        if constexpr (kSlotTests) {
            keep = keep & IsSource<false>(probe, slots[k]) & (slots[k] < watermark);
        }
        mask |= static_cast<std::uint64_t>(keep ? 1 : 0) << k;
    }
    return mask;
#endif
}

}  // namespace

float ThresholdFor(double reach) {
    const double enlarged = reach * (1.0 + kDistanceMargin);
    return static_cast<float>((enlarged * enlarged + kNearZero) * (1.0 + kFilterMargin));
}

// Filters the sources slots[0] to slots[m - 1] (m at most kFilterChunk), entries of the grid, into
// out with their current positions: first every entry's distance (and for an unstrided walk its
// slot), then the strided walk's near ones' slots tested (few are near) and the kept ones
// appended. Slots from the watermark on are not live or are on the side list.
template <bool kStrided>
std::int32_t FilterChunk(const Probe& probe, const std::uint32_t* slots, std::uint32_t m,
                         std::uint32_t watermark, const Vector2* current, std::uint32_t* out,
                         Vector2* outPoints) {
    std::int32_t n = 0;
    for (std::uint64_t near = NearMask<!kStrided>(probe, slots, m, current, watermark); near != 0;
         near &= near - 1) {
        const std::uint32_t slot = slots[std::countr_zero(near)];
        out[n] = slot;
        outPoints[n] = current[slot];
        if constexpr (kStrided) {
            n += (IsSource<kStrided>(probe, slot) & (slot < watermark)) ? 1 : 0;
        } else {
            ++n;
        }
    }
    return n;
}

template std::int32_t FilterChunk<true>(const Probe&, const std::uint32_t*, std::uint32_t,
                                        std::uint32_t, const Vector2*, std::uint32_t*, Vector2*);
template std::int32_t FilterChunk<false>(const Probe&, const std::uint32_t*, std::uint32_t,
                                         std::uint32_t, const Vector2*, std::uint32_t*, Vector2*);

std::int32_t FilterChunk(bool strided, const Probe& probe, const std::uint32_t* slots,
                         std::uint32_t m, std::uint32_t watermark, const Vector2* current,
                         std::uint32_t* out, Vector2* outPoints) {
    return strided ? FilterChunk<true>(probe, slots, m, watermark, current, out, outPoints)
                   : FilterChunk<false>(probe, slots, m, watermark, current, out, outPoints);
}

std::int32_t FilterKept(const Probe& probe, const std::uint32_t* slots, const Vector2* points,
                        std::uint32_t& next, std::uint32_t end, std::uint32_t* out,
                        Vector2* outPoints, std::int32_t room) {
    std::uint32_t at = next;
    std::int32_t n = 0;
    if (end - at < 8) {
        // Too few for a chunk to pay (sparse pools).
        for (; at < end; ++at) {
            out[n] = slots[at];
            outPoints[n] = points[at];
            n += Keep<true>(probe, slots[at], points[at].x, points[at].y) ? 1 : 0;
        }
        next = at;
        return n;
    }
    while (at < end && n + static_cast<std::int32_t>(kFilterChunk) <= room) {
        const std::uint32_t m = std::min(kFilterChunk, end - at);
        const Vector2* chunk = points + at;
        std::uint8_t keep[kFilterChunk] = {};
        for (std::uint32_t k = 0; k < m; ++k) {
            keep[k] = Near(probe, chunk[k].x, chunk[k].y);
        }
        for (std::uint64_t near = MaskOf(keep); near != 0; near &= near - 1) {
            const std::uint32_t k = at + static_cast<std::uint32_t>(std::countr_zero(near));
            out[n] = slots[k];
            outPoints[n] = points[k];
            n += IsSource<true>(probe, slots[k]) ? 1 : 0;
        }
        at += m;
    }
    next = at;
    return n;
}

}  // namespace nimbrel::detail
