// The slower mode of the neighbours fuzzer: the same comparison of the neighbour index with the
// plain walk (see neighbours_fuzzer.cpp), on pools of 513 to 640 particles, filled in large
// batches, so that a query's candidates overflow the 512 the index keeps for reuse and the
// particles taken off its grid overflow its side list of 256. Each step of the plain walk is
// quadratic in the count: a few tens of inputs a second.

#include <cstdint>
#include <vector>

#include "fuzz/emitter_rig.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using nimbrel::NeighbourSearch;
    using nimbrel::fuzz::Play;
    using nimbrel::fuzz::Snapshot;
    // Up to ten particle-force warps a step over up to 640 particles each way: a second or two
    // an input at worst under AddressSanitizer.
    constexpr nimbrel::fuzz::PlayLimits kLimits{513, 640, 40, true, true};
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
