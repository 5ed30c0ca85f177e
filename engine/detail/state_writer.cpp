/*
 * Turns fields into the bytes of a saved state. The fields all end in Raw, which alone knows
 * whether the writer is storing, hashing or just counting, so the three modes cannot disagree
 * about size or order.
 */
#include <nimbrel/engine/detail/state_writer.h>

#include <bit>
#include <cstring>
#include <type_traits>

namespace nimbrel::detail {

namespace {

// On little-endian machines (all the supported ones) the pool's records are the format's.
constexpr bool kRecordsAsStored = std::endian::native == std::endian::little &&
                                  sizeof(Particle) == 20 && std::is_standard_layout_v<Particle> &&
                                  offsetof(Particle, velocity) == 8 &&
                                  offsetof(Particle, age) == 16;

}  // namespace

// There is no bounds check: with Into, the memory must already hold everything that will be
// written, which SaveFramedState ensures by counting first.
void StateWriter::Raw(const void* data, std::size_t length) {
    if (bytes != nullptr) {
        std::memcpy(bytes + size, data, length);
    } else if (hasher != nullptr) {
        hasher->Add(data, length);
    }
    // Advances in every mode, and is also the offset of the next write.
    size += length;
}

void StateWriter::U32(std::uint32_t value) {
    // Lowest byte first by shifting, whatever the machine's order: 513 becomes 01 02 00 00.
    const std::uint8_t le[4] = {
        static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    Raw(le, 4);
}

void StateWriter::U64(std::uint64_t value) {
    U32(static_cast<std::uint32_t>(value));
    U32(static_cast<std::uint32_t>(value >> 32));
}

void StateWriter::F32(float value) {
    U32(std::bit_cast<std::uint32_t>(value));
}

void StateWriter::Bytes(const void* data, std::size_t length) {
    Raw(data, length);
}

void StateWriter::Particles(const Particle* particles, std::int32_t count) {
    if constexpr (kRecordsAsStored) {
        // A negative count would turn into an enormous size_t, so it writes nothing, as in the
        // loop below.
        if (count > 0) {
            Raw(particles, static_cast<std::size_t>(count) * sizeof(Particle));
        }
    } else {
        for (std::int32_t i = 0; i < count; ++i) {
            F32(particles[i].position.x);
            F32(particles[i].position.y);
            F32(particles[i].velocity.x);
            F32(particles[i].velocity.y);
            I32(particles[i].age);
        }
    }
}

void StateWriter::I32s(const std::int32_t* values, std::int32_t count) {
    // As with Particles, the block and the loop must produce identical bytes, or states would
    // differ between machines.
    if constexpr (std::endian::native == std::endian::little) {
        if (count > 0) {
            Raw(values, static_cast<std::size_t>(count) * 4);
        }
    } else {
        for (std::int32_t i = 0; i < count; ++i) {
            I32(values[i]);
        }
    }
}

}  // namespace nimbrel::detail
