#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace nimbrel {

// The 64-bit hash of saved states (docs/state-format.md): FNV-1a 64's constants over 64-bit
// words in four lanes, so that the multiplications of neighbouring words overlap and the hash
// keeps up with a copy of the same bytes. Integer arithmetic only: the same on every platform.
//
// For bytes b of length n:
// - word k is the little-endian 64-bit number of bytes 8k to 8k + 7, the last one padded with
//   zero bytes; there are ceil(n / 8) words;
// - lane j (0 to 3) starts at 0xcbf29ce484222325 + j; word k goes to lane k mod 4 as
//   lane = (lane ^ (w ^ (w >> 32))) * 0x100000001b3, modulo 2^64;
// - h starts at 0xcbf29ce484222325; for each lane in order, h = (h ^ lane) * 0x100000001b3 and
//   h ^= h >> 32; last the same with n in place of a lane.
class StateHasher {
  public:
    StateHasher();
    // Feeds the next size bytes.
    void Add(const void* bytes, std::size_t size);
    // The hash of every byte fed so far; feeding may go on.
    std::uint64_t Value() const;

  private:
    void AddWord(std::uint64_t word);

    std::uint64_t lanes[4];
    std::uint64_t length = 0;
    std::uint8_t pending[32] = {};  // bytes of the block not yet hashed
    std::size_t pendingSize = 0;
};

// The hash above of bytes, in one call.
std::uint64_t StateHash64(std::span<const std::uint8_t> bytes);

}  // namespace nimbrel
