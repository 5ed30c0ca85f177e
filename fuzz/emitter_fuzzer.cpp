// A whole emitter driven by a stream of operations: emit, step, remove, register warps, change
// settings, attach a child (itself included), overwrite a particle. After every operation the
// pool is compared with a plain model of its ages and the warp list with a plain model of the
// registration rule, so any broken invariant (count outside 0 to capacity, a lost or duplicated
// particle, a particle retired at the wrong step, a warp in the wrong group) stops the run.
// The checks look at counts, ages, the warp list and emission points, none of which depends on
// the values the random source draws, so a finding replays although the source runs on from one
// input to the next. Small pools keep every input quick; neighbours_fuzzer.cpp plays larger ones.

#include <cstdint>

#include "fuzz/emitter_rig.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr nimbrel::fuzz::PlayLimits kLimits{0, 16, 128, false};
    nimbrel::fuzz::Play(data, size, nimbrel::NeighbourSearch::Indexed, kLimits);
    return 0;
}
