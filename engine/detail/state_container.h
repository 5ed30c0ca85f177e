#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <nimbrel/engine/detail/state_writer.h>
#include <nimbrel/engine/state_format.h>
#include <nimbrel/engine/state_hash.h>

namespace nimbrel::detail {

// Framing a state as engine/state_format.h says.
using nimbrel::kStateChecksumSize;
using nimbrel::kStateFormatVersion;
using nimbrel::kStateHeaderSize;
using nimbrel::StateKind;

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
