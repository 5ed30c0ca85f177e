#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <nimbrel/engine/emitter.h>

namespace nimbrel::detail {

class NeighbourIndex;

// What an emitter's neighbour index has done since the emitter was built.
struct NeighbourIndexCounts {
    std::int64_t builds = 0;           // the index was built from the pool's positions
    std::int64_t answeredQueries = 0;  // a particle-to-particle warp got its sources from it
    std::size_t memoryBytes = 0;       // allocated now: 0 until the first build
};

// An emitter's internals that its warps and the tests need and its users do not.
class EmitterAccess {
  public:
    // The index of the emitter's particles by position, for particle-to-particle warps: null
    // unless the emitter is stepping with NeighbourSearch::Indexed.
    static NeighbourIndex* ActiveNeighbourIndex(Emitter& emitter);

    // While Step applies warps to a particle: its slot in the pool. -1 at any other time.
    static std::int32_t ProcessingSlot(const Emitter& emitter) { return emitter.processingSlot; }

    static NeighbourIndexCounts Counts(const Emitter& emitter);

    // What is wrong with the neighbour index's lists for the pool as it is now, or empty.
    // Meaningful between a step and the next change to the pool.
    static std::string ValidateNeighbourIndex(const Emitter& emitter);
};

}  // namespace nimbrel::detail
