#pragma once

#include <cstdint>

namespace nimbrel {

// Heap allocations through operator new so far in this program. Linking allocation_counter.cpp
// replaces the global operator new and delete to count them.
std::int64_t AllocationCount();

}  // namespace nimbrel
