/*
 * Decodes little-endian fields from a byte span, moving a position forward past each one. The
 * reads go through Need, which throws before the position moves, so a failed read consumes
 * nothing. The two free functions at the end copy whole arrays out of places that Bytes handed
 * over, and do no checking of their own.
 */
#include <nimbrel/engine/detail/state_reader.h>

#include <bit>
#include <cstring>
#include <type_traits>

#include <nimbrel/engine/state_error.h>

namespace nimbrel::detail {

namespace {

// Holds when a Particle in memory has exactly the stored layout: position at 0, velocity at 8, age
// at 16, no padding, little-endian. Only then may CopyParticles copy the block whole.
constexpr bool kRecordsAsStored = std::endian::native == std::endian::little &&
                                  sizeof(Particle) == 20 && std::is_standard_layout_v<Particle> &&
                                  offsetof(Particle, velocity) == 8 &&
                                  offsetof(Particle, age) == 16;

// Assembling byte by byte works at any alignment and on any byte order: 01 02 00 00 gives 513.
// Each byte is widened to unsigned first, so the shift by 24 cannot reach a sign bit.
std::uint32_t LoadU32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

}  // namespace

void StateReader::Need(std::size_t size, const char* what) const {
    // Compared with what remains, since position + size could wrap for a huge size read from the
    // data. position never passes the end, so the subtraction is sound.
    if (size > bytes.size() - position) {
        throw StateError(std::string("the state ends inside ") + what);
    }
}

std::uint8_t StateReader::U8(const char* what) {
    Need(1, what);
    return bytes[position++];
}

std::uint32_t StateReader::U32(const char* what) {
    Need(4, what);
    const std::uint32_t value = LoadU32(bytes.data() + position);
    position += 4;
    return value;
}

std::uint64_t StateReader::U64(const char* what) {
    Need(8, what);
    const std::uint64_t low = LoadU32(bytes.data() + position);
    const std::uint64_t high = LoadU32(bytes.data() + position + 4);
    position += 8;
    return low | high << 32;
}

float StateReader::F32(const char* what) {
    // Copies the bits, so negative zero and infinities come back as they were stored.
    return std::bit_cast<float>(U32(what));
}

bool StateReader::Flag(const char* what) {
    const std::uint8_t value = U8(what);
    if (value > 1) {
        throw StateError(std::string(what) + " is " + std::to_string(value) + ", not 0 or 1");
    }
    return value == 1;
}

std::span<const std::uint8_t> StateReader::Bytes(std::size_t size, const char* what) {
    Need(size, what);
    const std::span<const std::uint8_t> part = bytes.subspan(position, size);
    position += size;
    return part;
}

void StateReader::ExpectEnd(const char* what) const {
    if (position != bytes.size()) {
        throw StateError(std::string(what) + " has " + std::to_string(bytes.size() - position) +
                         " bytes too many");
    }
}

// The caller must have checked that records holds count * 20 bytes and that particles has room for
// count.
void CopyParticles(const std::uint8_t* records, std::int32_t count, Particle* particles) {
    if (count <= 0) {
        return;
    }
    if constexpr (kRecordsAsStored) {
        // The count is widened before multiplying, so a large one does not overflow 32 bits.
        std::memcpy(static_cast<void*>(particles), records, static_cast<std::size_t>(count) * 20);
    } else {
        for (std::int32_t i = 0; i < count; ++i) {
            const std::uint8_t* r = records + static_cast<std::size_t>(i) * 20;
            particles[i].position.x = std::bit_cast<float>(LoadU32(r));
            particles[i].position.y = std::bit_cast<float>(LoadU32(r + 4));
            particles[i].velocity.x = std::bit_cast<float>(LoadU32(r + 8));
            particles[i].velocity.y = std::bit_cast<float>(LoadU32(r + 12));
            particles[i].age = static_cast<std::int32_t>(LoadU32(r + 16));
        }
    }
}

void CopyI32s(const std::uint8_t* stored, std::int32_t count, std::int32_t* values) {
    if (count <= 0) {
        return;
    }
    // Both branches give the same values; the loop swaps the order where the machine is not
    // little-endian.
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(values, stored, static_cast<std::size_t>(count) * 4);
    } else {
        for (std::int32_t i = 0; i < count; ++i) {
            values[i] =
                static_cast<std::int32_t>(LoadU32(stored + static_cast<std::size_t>(i) * 4));
        }
    }
}

}  // namespace nimbrel::detail
