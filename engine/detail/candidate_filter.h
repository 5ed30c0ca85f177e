#pragma once

#include <cstdint>

#include <nimbrel/engine/particle.h>
#include <nimbrel/engine/vector2.h>

namespace nimbrel::detail {

// The neighbour index's one test of a candidate source: near enough to the query's point, at its
// position now, and a source of the query's walk. Grid entries are filtered in chunks, four at a
// time in SIMD registers where the machine has them.

// Grid entries filtered at a time: one bit each of a 64-bit mask.
constexpr std::uint32_t kFilterChunk = 64;
// Entries a chunk's SIMD loads may read past its last; the grid's entries leave that room.
constexpr std::uint32_t kFilterReadPast = 3;

// The squared distance under which a candidate is near for a query of reach pixels: enlarged
// so that every source the attractor acts on passes the filter's float arithmetic. Infinite past
// the float range: then only the walk's own test decides.
float ThresholdFor(double reach);

// What a query asks of every candidate, whichever list it comes from.
struct Probe {
    float x;
    float y;
    float threshold;  // squared distance
    std::uint32_t self;
    std::int64_t first;
    std::int64_t stride;
};

// Without branches on the data, so that a scattered pile costs no mispredictions.
inline bool Near(const Probe& probe, float sx, float sy) {
    // The attractor's differences; their squares and sum in float, four to a SIMD register,
    // within 2^-22 of the exact square, which the threshold leaves room for.
    const float dx = sx - probe.x;
    const float dy = sy - probe.y;
    const float squared = dx * dx + dy * dy;
    // NaN passes: the attractor acts on a source at a NaN distance.
    return !(squared > probe.threshold);
}

// Whether slot is a source of the walk.
template <bool kStrided>
inline bool IsSource(const Probe& probe, std::uint32_t slot) {
    bool source = slot != probe.self;
    if constexpr (kStrided) {
        const std::int64_t offset = static_cast<std::int64_t>(slot) - probe.first;
        source = source & (offset >= 0) & (offset % probe.stride == 0);
    }
    return source;
}

template <bool kStrided>
inline bool Keep(const Probe& probe, std::uint32_t slot, float sx, float sy) {
    // Both worked out: no branch between them.
    const bool near = Near(probe, sx, sy);
    const bool source = IsSource<kStrided>(probe, slot);
    return near & source;
}

// Filters the sources slots[0] to slots[m - 1] (m at most kFilterChunk), entries of the grid,
// into out with their current positions: first every entry's distance (and for an unstrided walk
// its slot), then the strided walk's near ones' slots tested (few are near) and the kept ones
// appended. Slots from the watermark on are not live or are on the side list. Reads up to
// kFilterReadPast entries past slots[m - 1].
template <bool kStrided>
std::int32_t FilterChunk(const Probe& probe, const std::uint32_t* slots, std::uint32_t m,
                         std::uint32_t watermark, const Vector2* current, std::uint32_t* out,
                         Vector2* outPoints);
std::int32_t FilterChunk(bool strided, const Probe& probe, const std::uint32_t* slots,
                         std::uint32_t m, std::uint32_t watermark, const Vector2* current,
                         std::uint32_t* out, Vector2* outPoints);

// Filters the previous query's candidates slots[next] to slots[end - 1], at points[next] to
// points[end - 1], into out, while a whole chunk has room below room: first every candidate's
// distance, in a loop the compiler turns into SIMD, then the near ones appended.
std::int32_t FilterKept(const Probe& probe, const std::uint32_t* slots, const Vector2* points,
                        std::uint32_t& next, std::uint32_t end, std::uint32_t* out,
                        Vector2* outPoints, std::int32_t room);

// Tests the slots next to end - 1 of particles, appending the kept ones to out while fewer
// than limit are there. Returns the new number in out.
template <bool kStrided>
inline std::int32_t TestInPool(const Probe& probe, const Particle* particles, std::uint32_t& next,
                               std::uint32_t end, std::uint32_t* out, Vector2* outPoints,
                               std::int32_t n, std::int32_t limit) {
    // A local cursor: through the reference every turn would wait for the last one's store.
    std::uint32_t at = next;
    for (; at < end && n < limit; ++at) {
        const Vector2 p = particles[at].position;
        out[n] = at;
        outPoints[n] = p;
        n += Keep<kStrided>(probe, at, p.x, p.y) ? 1 : 0;
    }
    next = at;
    return n;
}

}  // namespace nimbrel::detail
