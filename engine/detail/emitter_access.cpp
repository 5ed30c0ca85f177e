/*
 * Gives warps the emitter's neighbour index during an indexed step, and reports the index's counts
 * and consistency.
 */
#include <nimbrel/engine/detail/emitter_access.h>

#include <nimbrel/engine/detail/neighbour_index.h>

namespace nimbrel::detail {

NeighbourIndex* EmitterAccess::ActiveNeighbourIndex(Emitter& emitter) {
    // Stepping is asked only in Indexed mode.
    return emitter.neighbourSearch == NeighbourSearch::Indexed && emitter.neighbourIndex->Stepping()
               ? emitter.neighbourIndex.get()
               : nullptr;
}

NeighbourIndexCounts EmitterAccess::Counts(const Emitter& emitter) {
    // Dereferenced whatever the search mode, so the emitter must hold an index even when not
    // Indexed.
    const NeighbourIndex& index = *emitter.neighbourIndex;
    return {index.BuildCount(), index.AnsweredCount(), index.MemoryBytes()};
}

std::string EmitterAccess::ValidateNeighbourIndex(const Emitter& emitter) {
    return emitter.neighbourIndex->Validate(emitter.particles.get(), emitter.particleCount);
}

}  // namespace nimbrel::detail
