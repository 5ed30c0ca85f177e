/*
 * Hashes a byte stream so that the result does not depend on how the bytes are split between Add
 * calls. Add mixes whole words into the four lanes, in 32-byte blocks where it can, and holds the
 * bytes of an unfinished block in pending. Value folds copies of the lanes, so the hasher stays
 * unchanged.
 */
#include <nimbrel/engine/state_hash.h>

#include <cstring>

namespace nimbrel {

namespace {

constexpr std::uint64_t kBasis = 0xcbf29ce484222325u;
constexpr std::uint64_t kPrime = 0x100000001b3u;

// Reads from the highest byte down, so bytes[0] ends lowest on any host: 01 02 and six zeros give
// 0x0201.
std::uint64_t LoadLittleEndian(const std::uint8_t* bytes) {
    std::uint64_t word = 0;
    for (int i = 7; i >= 0; --i) {
        word = (word << 8) | bytes[i];
    }
    return word;
}

std::uint64_t Mixed(std::uint64_t word) {
    // The high half also reaches the low bits, which the products carry upward.
    return word ^ (word >> 32);
}

std::uint64_t Folded(std::uint64_t h, std::uint64_t value) {
    h = (h ^ value) * kPrime;
    return h ^ (h >> 32);
}

}  // namespace

StateHasher::StateHasher() : lanes{kBasis, kBasis + 1, kBasis + 2, kBasis + 3} {}

// The lane comes from length, so callers add 8 only after this call: at length 40 the word goes to
// lane 1.
void StateHasher::AddWord(std::uint64_t word) {
    const std::size_t lane = (length / 8) % 4;
    lanes[lane] = (lanes[lane] ^ Mixed(word)) * kPrime;
}

void StateHasher::Add(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // Bytes first complete the pending block.
    while (size > 0 && pendingSize > 0) {
        pending[pendingSize++] = *bytes++;
        --size;
        if (pendingSize % 8 == 0) {
            AddWord(LoadLittleEndian(pending + pendingSize - 8));
            length += 8;
        }
        if (pendingSize == sizeof pending) {
            pendingSize = 0;
        }
    }
    // Here either pending is empty or size is 0. Whole blocks must start at lane 0, hence the
    // 32-byte boundary.
    if (pendingSize == 0 && length % 32 == 0) {
        std::uint64_t l0 = lanes[0], l1 = lanes[1], l2 = lanes[2], l3 = lanes[3];
        while (size >= 32) {
            l0 = (l0 ^ Mixed(LoadLittleEndian(bytes))) * kPrime;
            l1 = (l1 ^ Mixed(LoadLittleEndian(bytes + 8))) * kPrime;
            l2 = (l2 ^ Mixed(LoadLittleEndian(bytes + 16))) * kPrime;
            l3 = (l3 ^ Mixed(LoadLittleEndian(bytes + 24))) * kPrime;
            bytes += 32;
            size -= 32;
            length += 32;
        }
        lanes[0] = l0;
        lanes[1] = l1;
        lanes[2] = l2;
        lanes[3] = l3;
    }
    while (size > 0) {
        pending[pendingSize++] = *bytes++;
        --size;
        if (pendingSize % 8 == 0) {
            AddWord(LoadLittleEndian(pending + pendingSize - 8));
            length += 8;
        }
        if (pendingSize == sizeof pending) {
            pendingSize = 0;
        }
    }
}

std::uint64_t StateHasher::Value() const {
    std::uint64_t tail[4] = {lanes[0], lanes[1], lanes[2], lanes[3]};
    // Whole words in pending are already in the lanes. After 13 bytes, length and whole are both
    // 8, the other 5 go zero-padded into lane 1, and total is 13.
    const std::size_t whole = pendingSize - pendingSize % 8;
    std::uint64_t total = length;
    if (pendingSize > whole) {
        std::uint8_t last[8] = {};
        std::memcpy(last, pending + whole, pendingSize - whole);
        const std::size_t lane = (length / 8) % 4;
        tail[lane] = (tail[lane] ^ Mixed(LoadLittleEndian(last))) * kPrime;
        total += pendingSize - whole;
    }
    std::uint64_t h = kBasis;
    for (const std::uint64_t lane : tail) {
        h = Folded(h, lane);
    }
    // The byte count tells padding from real zeros: 5 bytes, and the same 5 followed by a zero
    // byte, leave equal lanes.
    return Folded(h, total);
}

std::uint64_t StateHash64(std::span<const std::uint8_t> bytes) {
    StateHasher hasher;
    hasher.Add(bytes.data(), bytes.size());
    return hasher.Value();
}

}  // namespace nimbrel
