/*
 * Packs the side list's near sources into one run, which MergeBelow and Drain then consume from
 * next.
 */
#include <nimbrel/engine/detail/candidate_merge.h>

#include <algorithm>

namespace nimbrel::detail {

void CandidateMerge::Collect(bool strided, const Probe& probe, const std::uint32_t* side,
                             std::uint32_t count, std::uint32_t watermark, const Vector2* current) {
    std::int32_t n = 0;
    for (std::uint32_t begin = 0; begin < count; begin += kFilterChunk) {
        // 150 slots go through as 64, 64 and 22; the last chunk may read kFilterReadPast entries
        // past side's end.
        const std::uint32_t m = std::min(kFilterChunk, count - begin);
        n += FilterChunk(strided, probe, side + begin, m, watermark, current, found.get() + n,
                         points.get() + n);
    }
    next = 0;
    end = static_cast<std::uint32_t>(n);
}

}  // namespace nimbrel::detail
