#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <nimbrel/engine/detail/state_writer.h>
#include <nimbrel/engine/state_hash.h>

namespace nimbrel::detail {

// The frame around every saved state (docs/state-format.md):
//   0  8 bytes  "NIMBSTAT"
//   8  u32      format version, kStateFormatVersion
//  12  u32      kind (StateKind)
//  16  u64      fingerprint of what was saved: its capacities, or its effect's description
//  24  u64      payload size P
//  32  P bytes  payload, by kind
//  32 + P  u64  checksum: StateHash64 of the 32 + P bytes before it; also the state's hash
enum class StateKind : std::uint32_t {
    Emitter = 1,
    EffectScene = 2,
    WaterDemo = 3,
};

// Raised whenever a payload's fields change, so that an older build refuses a newer state.
inline constexpr std::uint32_t kStateFormatVersion = 1;
inline constexpr std::size_t kStateHeaderSize = 32;
inline constexpr std::size_t kStateChecksumSize = 8;

// What a kind's state is called in errors: "an emitter's", ...
const char* StateKindName(StateKind kind);

void WriteStateHeader(StateWriter& writer, StateKind kind, std::uint64_t fingerprint,
                      std::size_t payloadSize);

// The whole state into bytes (resized to it; a vector of the right size is reused as it is).
// writePayload(StateWriter&) writes the payload, the same way each time it is called.
template <class WritePayload>
void SaveFramedState(std::vector<std::uint8_t>& bytes, StateKind kind, std::uint64_t fingerprint,
                     WritePayload&& writePayload) {
    StateWriter counter = StateWriter::Counting();
    writePayload(counter);
    const std::size_t payloadSize = counter.Size();
    bytes.resize(kStateHeaderSize + payloadSize + kStateChecksumSize);
    StateWriter writer = StateWriter::Into(bytes.data());
    WriteStateHeader(writer, kind, fingerprint, payloadSize);
    writePayload(writer);
    const std::uint64_t checksum =
        StateHash64(std::span<const std::uint8_t>(bytes.data(), writer.Size()));
    writer.U64(checksum);
}

// The checksum SaveFramedState would write, without writing anything.
template <class WritePayload>
std::uint64_t HashFramedState(StateKind kind, std::uint64_t fingerprint,
                              WritePayload&& writePayload) {
    StateWriter counter = StateWriter::Counting();
    writePayload(counter);
    StateHasher hasher;
    StateWriter writer = StateWriter::Hashing(hasher);
    WriteStateHeader(writer, kind, fingerprint, counter.Size());
    writePayload(writer);
    return hasher.Value();
}

// The payload of bytes after checking its frame: size, mark, version, checksum, then kind and
// fingerprint. Throws StateError saying which is wrong.
std::span<const std::uint8_t> OpenFramedState(std::span<const std::uint8_t> bytes, StateKind kind,
                                              std::uint64_t fingerprint);

}  // namespace nimbrel::detail
