#pragma once

#include <cstddef>
#include <cstdint>

namespace nimbrel {

// The byte format of saved states (SaveState and RestoreState of Emitter, EffectScene and the
// Water scene; docs/state-format.md has every payload). Integers are little-endian, floats the
// little-endian bits of their IEEE single, so a state is the same bytes on every platform.
//
// Every state has the same frame:
//   0       8 bytes  "NIMBSTAT"
//   8       u32      format version, kStateFormatVersion
//   12      u32      kind (StateKind)
//   16      u64      fingerprint: a hash of what the state belongs to (an emitter's capacities,
//                    an effect's description), so that it is refused by anything else
//   24      u64      payload size P
//   32      P bytes  payload, by kind
//   32 + P  u64      checksum: StateHash64 (state_hash.h) of the 32 + P bytes before it, which
//                    is also what StateHash() answers
//
// An emitter's part of every payload ("section"): i32 particle capacity, i32 live count N, u8
// blend flag, u8 emitting flag, i64 schedule steps done, u64 schedule carry, then N particle
// records of 20 bytes (position x, y, velocity x, y as f32, age as i32), N lifetime offsets
// (i32) and, only for an emitter with variation (which its fingerprint says), N trait records
// of 24 bytes (size and alpha factors, rotation, spin, colour mix, start frame as f32).
//
// The version is raised whenever any payload's fields change; a build refuses every other
// version.
enum class StateKind : std::uint32_t {
    Emitter = 1,
    EffectScene = 2,
    WaterDemo = 3,
};

inline constexpr std::uint32_t kStateFormatVersion = 1;
inline constexpr std::size_t kStateHeaderSize = 32;
inline constexpr std::size_t kStateChecksumSize = 8;

}  // namespace nimbrel
