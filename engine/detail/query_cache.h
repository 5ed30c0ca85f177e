#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

#include <nimbrel/engine/detail/pair_geometry.h>
#include <nimbrel/engine/vector2.h>

namespace nimbrel::detail {

// The neighbour index's candidates of its last query, with their positions and their geometry
// around the query's point, kept so that a query at the same point with the same or a shorter
// range (the other forces of the same particle) need not read the grid or measure again.
// Valid while the index's generation is the one it was kept at: every report and build bumps
// it. Holds at most kCapacity candidates; a query with more is not kept.
class QueryCache {
  public:
    static constexpr std::int32_t kCapacity = 512;

    // What a query's answer depends on besides the index's state.
    struct Key {
        std::uint64_t pointBits = 0;
        float maxRange = 0.0f;
        std::int32_t count = 0;  // live particles, clamped to the capacity
        std::uint32_t self = 0;
        std::int64_t first = 0;
        std::int64_t stride = 1;
    };

    static Key KeyOf(Vector2 point, float maxRange, std::int32_t count, std::uint32_t self,
                     std::int64_t first, std::int64_t stride) {
        return {std::bit_cast<std::uint64_t>(point), maxRange, count, self, first, stride};
    }

    // Whether the kept candidates hold every source of the query: the same state, point and
    // particle, no farther reach, and the same walk, or a kept walk over every particle.
    bool Holds(std::uint64_t generation, const Key& query) const {
        return complete && kept == generation && key.pointBits == query.pointBits &&
               key.count == query.count && key.self == query.self &&
               query.maxRange <= key.maxRange &&
               (SameWalk(query) || (key.first == 0 && key.stride == 1));
    }
    // Whether the kept candidates are of the query's own walk, to be handed over as they are.
    bool SameWalk(const Key& query) const {
        return key.first == query.first && key.stride == query.stride;
    }

    // Starts keeping the candidates of a new query, none yet.
    void Start(std::uint64_t generation, const Key& query) {
        kept = generation;
        key = query;
        size = 0;
        complete = false;
    }
    // Keeps nothing until the next Start: the query's candidates did not fit.
    void Forget() { kept = 0; }
    bool Keeping() const { return kept != 0; }
    // The query's candidates are all in: later queries may use them.
    void Complete() { complete = kept != 0; }

    std::uint32_t Size() const { return size; }
    // Room to write n more candidates in place, at Slots() + Size() and so on, then Grow(n).
    bool HasRoom(std::int32_t n) const {
        return kept != 0 && size + static_cast<std::uint32_t>(n) <= kCapacity;
    }
    void Grow(std::int32_t n) { size += static_cast<std::uint32_t>(n); }
    // Copies n candidates in while they fit; past that, keeps nothing.
    void Append(const std::uint32_t* slots, const Vector2* points, const PairGeometry& pairs,
                std::int32_t n) {
        if (static_cast<std::uint32_t>(n) > kCapacity - size) {
            Forget();
            return;
        }
        std::copy(slots, slots + n, this->slots + size);
        std::copy(points, points + n, this->points + size);
        std::copy(pairs.distance, pairs.distance + n, distance + size);
        std::copy(pairs.directionX, pairs.directionX + n, directionX + size);
        std::copy(pairs.directionY, pairs.directionY + n, directionY + size);
        Grow(n);
    }

    std::uint32_t* Slots() { return slots; }
    Vector2* Points() { return points; }
    PairGeometry Pairs() { return {distance, directionX, directionY}; }

  private:
    std::uint64_t kept = 0;  // the generation kept at; 0: nothing kept
    Key key;
    std::uint32_t size = 0;
    bool complete = false;  // every candidate fitted
    std::uint32_t slots[kCapacity];
    Vector2 points[kCapacity];
    float distance[kCapacity];
    float directionX[kCapacity];
    float directionY[kCapacity];
};

}  // namespace nimbrel::detail
