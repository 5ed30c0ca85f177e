#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <nimbrel/engine/particle.h>
#include <nimbrel/engine/state_hash.h>

namespace nimbrel::detail {

// Writes the fields of a saved state in their byte format (docs/state-format.md): integers
// little-endian, floats as the little-endian bits of their IEEE single. A writer first counts
// (Counting), then writes into memory sized by the count (Into), or feeds the hash without
// writing anything (Hashing): the same calls give the same bytes in all three.
class StateWriter {
  public:
    static StateWriter Counting() { return StateWriter(nullptr, nullptr); }
    static StateWriter Into(std::uint8_t* bytes) { return StateWriter(bytes, nullptr); }
    static StateWriter Hashing(StateHasher& hasher) { return StateWriter(nullptr, &hasher); }

    void U8(std::uint8_t value) { Raw(&value, 1); }
    void U32(std::uint32_t value);
    void I32(std::int32_t value) { U32(static_cast<std::uint32_t>(value)); }
    void U64(std::uint64_t value);
    void I64(std::int64_t value) { U64(static_cast<std::uint64_t>(value)); }
    void F32(float value);
    void Bytes(const void* bytes, std::size_t size);
    // count records of 20 bytes: position x, y, velocity x, y, age.
    void Particles(const Particle* particles, std::int32_t count);
    void I32s(const std::int32_t* values, std::int32_t count);

    // Bytes written (or counted) so far.
    std::size_t Size() const { return size; }

  private:
    StateWriter(std::uint8_t* bytes, StateHasher* hasher) : bytes(bytes), hasher(hasher) {}
    void Raw(const void* data, std::size_t length);

    std::uint8_t* bytes;
    StateHasher* hasher;
    std::size_t size = 0;
};

}  // namespace nimbrel::detail
