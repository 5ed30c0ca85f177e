#pragma once

namespace nimbrel {

// How particle-to-particle warps find the particles that can act on one another. Both give
// identical results, bit for bit; only the time differs.
enum class NeighbourSearch {
    Indexed,  // only the particles an index says can lie within range
    Plain,    // every live particle, as the plain algorithm walks them
};

}  // namespace nimbrel
