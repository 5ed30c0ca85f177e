#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include <nimbrel/engine/particle.h>

namespace nimbrel::detail {

// Reads the fields that StateWriter writes, from bytes that stay in place while it is used.
// Every read checks that the bytes hold it, and throws StateError ("ends inside ...") when
// they do not. Arrays are not copied: their place is handed over, to be copied at the commit.
class StateReader {
  public:
    explicit StateReader(std::span<const std::uint8_t> bytes) : bytes(bytes) {}

    std::uint8_t U8(const char* what);
    std::uint32_t U32(const char* what);
    std::int32_t I32(const char* what) { return static_cast<std::int32_t>(U32(what)); }
    std::uint64_t U64(const char* what);
    std::int64_t I64(const char* what) { return static_cast<std::int64_t>(U64(what)); }
    float F32(const char* what);
    // A 0 or 1 byte; any other value throws StateError.
    bool Flag(const char* what);
    // The next size bytes.
    std::span<const std::uint8_t> Bytes(std::size_t size, const char* what);

    std::size_t Remaining() const { return bytes.size() - position; }
    // Throws StateError unless every byte has been read.
    void ExpectEnd(const char* what) const;

  private:
    void Need(std::size_t size, const char* what) const;

    std::span<const std::uint8_t> bytes;
    std::size_t position = 0;
};

// count records in the byte format of StateWriter::Particles (20 bytes each) into particles.
void CopyParticles(const std::uint8_t* records, std::int32_t count, Particle* particles);
// count little-endian 32-bit integers into values.
void CopyI32s(const std::uint8_t* stored, std::int32_t count, std::int32_t* values);

}  // namespace nimbrel::detail
