// The neighbour index against the plain walk over every particle: every input is played twice
// on the emitter rig (see emitter_rig.h), once with each, on pools large enough for the index to
// answer (more than 16 sources). The two runs must agree bit for bit after every operation: every
// particle, the particle forces' phase and where they left their attractor. Emission is kept
// independent of the random source, which the second run finds further on; positions and
// velocities still vary through the emission point, the speed and the operations that overwrite
// particles.

#include <cstdint>
#include <vector>

#include "fuzz/emitter_rig.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using nimbrel::NeighbourSearch;
    using nimbrel::fuzz::Play;
    using nimbrel::fuzz::Snapshot;
    // Just past the 16 sources below which the index is not asked, since the plain walk makes
    // every step quadratic in the count.
    constexpr nimbrel::fuzz::PlayLimits kLimits{17, 24, 64, true};
    const std::vector<Snapshot> indexed = Play(data, size, NeighbourSearch::Indexed, kLimits);
    const std::vector<Snapshot> plain = Play(data, size, NeighbourSearch::Plain, kLimits);
    NIMBREL_FUZZ_CHECK(indexed.size() == plain.size(), "%zu operations against %zu", indexed.size(),
                       plain.size());
    for (std::size_t i = 0; i < indexed.size(); ++i) {
        NIMBREL_FUZZ_CHECK(indexed[i] == plain[i],
                           "after operation %zu the indexed and the plain walk differ", i);
    }
    return 0;
}
