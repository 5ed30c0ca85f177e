#pragma once

#include <cstdint>
#include <memory>

#include <nimbrel/engine/detail/candidate_filter.h>
#include <nimbrel/engine/vector2.h>

namespace nimbrel::detail {

// The side list's part of one query of the neighbour index: the side particles near the point
// (at their current positions), merged in ascending slot order into the candidates the grid's
// list gives, each slot once. A slot on the side list may still have its old grid entry; the
// merge hands it over once.
class CandidateMerge {
  public:
    // Room for capacity side particles; nothing is allocated before.
    void Allocate(std::int32_t capacity) {
        found.reset(new std::uint32_t[capacity]);
        points.reset(new Vector2[capacity]);
    }

    // Filters the side list's slots side[0] to side[count - 1] for the query, as the grid's
    // entries are filtered, and starts the merge.
    void Collect(bool strided, const Probe& probe, const std::uint32_t* side, std::uint32_t count,
                 std::uint32_t watermark, const Vector2* current);

    // Appends kept (ascending, keptCount of them) to out from n, each after the side candidates
    // below it; returns the new number in out.
    std::int32_t MergeBelow(const std::uint32_t* kept, const Vector2* keptPoints,
                            std::int32_t keptCount, std::uint32_t* out, Vector2* outPoints,
                            std::int32_t n) {
        for (std::int32_t k = 0; k < keptCount; ++k) {
            const std::uint32_t slot = kept[k];
            while (next < end && found[next] < slot) {
                out[n] = found[next];
                outPoints[n++] = points[next++];
            }
            if (next < end && found[next] == slot) {
                ++next;
            }
            out[n] = slot;
            outPoints[n++] = keptPoints[k];
        }
        return n;
    }

    // Appends the side candidates still to hand over to out from n while fewer than limit are
    // there; returns the new number in out.
    std::int32_t Drain(std::uint32_t* out, Vector2* outPoints, std::int32_t n, std::int32_t limit) {
        while (next < end && n < limit) {
            out[n] = found[next];
            outPoints[n++] = points[next++];
        }
        return n;
    }

    // No side candidate left to hand over.
    bool Drained() const { return next == end; }

  private:
    std::unique_ptr<std::uint32_t[]> found;  // the query's candidates on the side list
    std::unique_ptr<Vector2[]> points;       // and their positions
    std::uint32_t next = 0;                  // still to hand over: next to end - 1
    std::uint32_t end = 0;
};

}  // namespace nimbrel::detail
