#pragma once

#include <algorithm>
#include <cstdint>

namespace nimbrel {

// A half-open range [begin, end) of offsets along one side of a block transfer.
struct ClipSpan {
    std::int64_t begin;
    std::int64_t end;
};

// The offsets i in [0, length) for which both start + i lies in [0, limit) and otherStart + i
// lies in [0, otherLimit): what a block transfer between two pixel stores touches. 64-bit, so
// no sum can overflow.
inline ClipSpan ClipBlock(std::int64_t length, std::int64_t start, std::int64_t limit,
                          std::int64_t otherStart, std::int64_t otherLimit) {
    const std::int64_t begin = std::max<std::int64_t>({0, -start, -otherStart});
    const std::int64_t end =
        std::min<std::int64_t>({length, limit - start, otherLimit - otherStart});
    return {begin, std::max(begin, end)};
}

}  // namespace nimbrel
