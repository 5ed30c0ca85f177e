/*
 * Builds and checks the frame around a saved state: a fixed header, the payload, then a 64-bit
 * checksum. WriteStateHeader puts the header through a StateWriter, so the same code serves
 * writing and hashing. OpenFramedState goes the other way: it rejects a bad frame with StateError
 * before any payload byte is interpreted, and hands back the payload's place for a StateReader to
 * decode.
 */
#include <nimbrel/engine/detail/state_container.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <nimbrel/engine/detail/state_reader.h>
#include <nimbrel/engine/state_error.h>

namespace nimbrel::detail {

namespace {

constexpr char kMark[8] = {'N', 'I', 'M', 'B', 'S', 'T', 'A', 'T'};

// 16 zero-padded digits and the terminator fill the 17 characters, so 255 gives 00000000000000ff.
std::string Hex(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace

const char* StateKindName(StateKind kind) {
    switch (kind) {
        case StateKind::Emitter:
            return "an emitter's";
        case StateKind::EffectScene:
            return "an effect scene's";
        case StateKind::WaterDemo:
            return "the Water scene's";
    }
    // Reached when a stored number matches no enumerator: OpenFramedState casts the number it read
    // before naming it in its message.
    return "an unknown kind's";
}

// The fields take 8 + 4 + 4 + 8 + 8 = 32 bytes. Their order and widths must match the reads in
// OpenFramedState, and their sum kStateHeaderSize, where the payload is cut off.
void WriteStateHeader(StateWriter& writer, StateKind kind, std::uint64_t fingerprint,
                      std::size_t payloadSize) {
    writer.Bytes(kMark, sizeof kMark);
    writer.U32(kStateFormatVersion);
    writer.U32(static_cast<std::uint32_t>(kind));
    writer.U64(fingerprint);
    writer.U64(payloadSize);
}

std::span<const std::uint8_t> OpenFramedState(std::span<const std::uint8_t> bytes, StateKind kind,
                                              std::uint64_t fingerprint) {
    // Tested before the length, so a short file of another type is called foreign rather than
    // truncated. Input shorter than the mark falls through to the length check.
    if (bytes.size() >= sizeof kMark && std::memcmp(bytes.data(), kMark, sizeof kMark) != 0) {
        throw StateError("not a Nimbrel state: it does not begin with \"NIMBSTAT\"");
    }
    if (bytes.size() < kStateHeaderSize + kStateChecksumSize) {
        throw StateError(
            "the state is truncated: " + std::to_string(bytes.size()) + " bytes, fewer than the " +
            std::to_string(kStateHeaderSize + kStateChecksumSize) + " of its frame alone");
    }
    StateReader header(bytes.first(kStateHeaderSize));
    header.Bytes(sizeof kMark, "the mark");
    const std::uint32_t version = header.U32("the version");
    const std::uint32_t storedKind = header.U32("the kind");
    const std::uint64_t storedFingerprint = header.U64("the fingerprint");
    const std::uint64_t payloadSize = header.U64("the payload size");
    if (version != kStateFormatVersion) {
        throw StateError("the state has format version " + std::to_string(version) +
                         "; this build reads version " + std::to_string(kStateFormatVersion));
    }
    // Cannot wrap below zero, because the length check above has already passed.
    const std::size_t available = bytes.size() - kStateHeaderSize - kStateChecksumSize;
    if (payloadSize != available) {
        throw StateError(
            payloadSize > available
                ? "the state is truncated: " + std::to_string(bytes.size()) + " bytes of the " +
                      std::to_string(payloadSize + kStateHeaderSize + kStateChecksumSize) +
                      " its header promises"
                : "the state has " + std::to_string(available - payloadSize) +
                      " bytes after its end");
    }
    StateReader trailer(bytes.last(kStateChecksumSize));
    const std::uint64_t checksum = trailer.U64("the checksum");
    // The sum covers header and payload, everything but itself. Kind and fingerprint are compared
    // only afterwards, so a damaged byte in either is reported as corruption, not as a state of
    // something else.
    if (checksum != StateHash64(bytes.first(bytes.size() - kStateChecksumSize))) {
        throw StateError("the state is corrupt: its checksum does not match its bytes");
    }
    if (storedKind != static_cast<std::uint32_t>(kind)) {
        throw StateError(std::string("the state is ") +
                         StateKindName(static_cast<StateKind>(storedKind)) + ", not " +
                         StateKindName(kind));
    }
    if (storedFingerprint != fingerprint) {
        const char* other = kind == StateKind::EffectScene ? "effect"
                            : kind == StateKind::Emitter   ? "emitter (other capacities or warps)"
                                                           : "scene (another effect or none)";
        throw StateError(std::string("the state is of another ") + other + ": fingerprint " +
                         Hex(storedFingerprint) + ", this one's is " + Hex(fingerprint));
    }
    // A view into the caller's bytes, not a copy: it is valid only as long as they are.
    return bytes.subspan(kStateHeaderSize, available);
}

}  // namespace nimbrel::detail
