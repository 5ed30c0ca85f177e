// Saved states of an emitter: the hash as its rule says, the byte layout, restoring and stepping
// as if never saved, and every kind of bad state refused with nothing applied.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <nimbrel/engine/random_source.h>
#include <nimbrel/engine/spot_emitter.h>
#include <nimbrel/engine/state_error.h>
#include <nimbrel/engine/state_hash.h>
#include <nimbrel/engine/warps/sw_field.h>
#include "tests/engine/test_support.h"

namespace nimbrel {
namespace {

// The documented rule, a byte at a time.
std::uint64_t ReferenceHash(const std::vector<std::uint8_t>& bytes) {
    constexpr std::uint64_t basis = 0xcbf29ce484222325u;
    constexpr std::uint64_t prime = 0x100000001b3u;
    // The lanes start one apart, so the same word gives a different value in each. Word k goes to
    // lane k % 4: 35 bytes make five words, of which 0 and 4 share lane 0, and the last has three
    // bytes and five zeros.
    std::uint64_t lanes[4] = {basis, basis + 1, basis + 2, basis + 3};
    for (std::size_t k = 0; k * 8 < bytes.size(); ++k) {
        std::uint64_t w = 0;
        for (std::size_t b = 0; b < 8; ++b) {
            const std::size_t at = k * 8 + b;
            // The byte is widened before the shift, since shifting a promoted int by up to 56 bits
            // would be undefined.
            w |= std::uint64_t{at < bytes.size() ? bytes[at] : std::uint8_t{0}} << (8 * b);
        }
        // Multiplication carries changes only upwards, so the high half is folded into the low
        // half first; otherwise it could never reach the low bits. Products wrap modulo 2^64.
        lanes[k % 4] = (lanes[k % 4] ^ (w ^ (w >> 32))) * prime;
    }
    std::uint64_t h = basis;
    for (const std::uint64_t lane : lanes) {
        h = (h ^ lane) * prime;
        h ^= h >> 32;
    }
    // Padding makes one zero byte and two zero bytes the same word; only the length mixed in here
    // tells them apart.
    h = (h ^ bytes.size()) * prime;
    return h ^ (h >> 32);
}

TEST(StateTest, HashFollowsItsRuleHoweverTheBytesAreFed) {
    std::mt19937 generator(7);
    // Sizes up to 139 pass four full rounds of 32 bytes over the lanes and end on every possible
    // remainder of a round.
    for (std::size_t size = 0; size < 140; ++size) {
        std::vector<std::uint8_t> bytes(size);
        for (std::uint8_t& byte : bytes) {
            byte = static_cast<std::uint8_t>(generator());
        }
        const std::uint64_t expected = ReferenceHash(bytes);
        ASSERT_EQ(expected, StateHash64(bytes)) << size << " bytes in one piece";
        StateHasher pieces;
        for (std::size_t at = 0; at < size;) {
            // Pieces of 0 to 40 bytes include empty ones, parts of a word and more than a full
            // round, so the hasher has to carry unfinished words between calls. An empty piece
            // leaves the position alone and the loop draws again.
            const std::size_t piece = std::min<std::size_t>(size - at, generator() % 41);
            pieces.Add(bytes.data() + at, piece);
            at += piece;
        }
        ASSERT_EQ(expected, pieces.Value()) << size << " bytes in pieces";
    }
    // The hash of nothing, fixed for every platform.
    EXPECT_EQ(ReferenceHash({}), StateHash64({}));
}

// A spot emitter with every source of state: lifetime offsets, a schedule with a carry and a
// burst, random angles and speeds, a field, a blend flag.
struct Rig {
    SpotEmitter emitter{"rig", 200, 2};
    SW_Field gravity{"gravity", 0.0f, 0.25f};
    // Every Rig is configured alike. The restore test relies on that, because the saved payload
    // carries no speeds, lifetimes, rates or warps.
    Rig() {
        emitter.PositionX() = 40.0f;
        emitter.PositionY() = 20.0f;
        emitter.Speed() = 1.0f;
        emitter.SpeedSpread() = 0.5f;
        emitter.Lifetime() = 30;
        emitter.LifetimeSpread() = 9;
        emitter.Schedule().SetRate(2.375f);
        emitter.Schedule().AddBurst({5, 12, 17, -1});
        emitter.AddWarp(&gravity);
    }
};

// Reads four bytes, lowest first, whatever the byte order of the machine: 01 02 00 00 gives 513.
// The caller must make sure that at + 3 is inside the vector.
std::uint32_t Load32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
    }
    return value;
}

TEST(StateTest, TheBytesAreTheDocumentedLayout) {
    Rig rig;
    // The rig has no random source of its own and draws from its thread's, so stepping, saving and
    // the comparison with ThreadRandomSource() must happen on one thread.
    test::OnFreshThread([&] {
        for (int i = 0; i < 7; ++i) {
            rig.emitter.Step();
        }
        rig.emitter.Blend() = true;
        const std::vector<std::uint8_t> bytes = rig.emitter.SaveState();
        const std::int32_t count = rig.emitter.ParticleCount();
        ASSERT_GT(count, 0);
        EXPECT_EQ(0, std::memcmp(bytes.data(), "NIMBSTAT", 8));
        EXPECT_EQ(1u, Load32(bytes, 8));   // version
        EXPECT_EQ(1u, Load32(bytes, 12));  // an emitter's
        // The fixed fields take 30 bytes, and a particle takes 24: a record of 20 plus a lifetime
        // offset of 4. With 20 particles the payload is 510 bytes and the whole state 32 + 510 + 8
        // = 550.
        const std::size_t payload =
            4 + 4 + 4 + 1 + 1 + 8 + 8 + 24 * static_cast<std::size_t>(count);
        EXPECT_EQ(payload, Load32(bytes, 24));
        EXPECT_EQ(0u, Load32(bytes, 28));
        // Asserted before the reads further in, as Load32 would run past the end of a shorter
        // state.
        ASSERT_EQ(32 + payload + 8, bytes.size());
        EXPECT_EQ(ThreadRandomSource().State(), Load32(bytes, 32));
        EXPECT_EQ(200u, Load32(bytes, 36));
        EXPECT_EQ(static_cast<std::uint32_t>(count), Load32(bytes, 40));
        EXPECT_EQ(1, bytes[44]);           // blending
        EXPECT_EQ(1, bytes[45]);           // emitting
        EXPECT_EQ(7u, Load32(bytes, 46));  // steps done, low half
        EXPECT_EQ(rig.emitter.Schedule().Carry(), Load32(bytes, 54));
        const Particle& last = rig.emitter.Particles()[count - 1];
        // Records start at 32 + 30 = 62. Checking the last one also proves the spacing of those
        // before it: with 20 particles it starts at 442.
        const std::size_t record = 62 + 20 * static_cast<std::size_t>(count - 1);
        EXPECT_EQ(test::Bits(last.position.x), Load32(bytes, record));
        EXPECT_EQ(test::Bits(last.velocity.y), Load32(bytes, record + 12));
        EXPECT_EQ(static_cast<std::uint32_t>(last.age), Load32(bytes, record + 16));
        // The lifetime offsets follow as a block after all the records, not beside each one. They
        // are relative to the base lifetime of 30 and can be negative: a lifetime of 27 is stored
        // as -3, compared here in its unsigned form.
        const std::size_t offsets = 62 + 20 * static_cast<std::size_t>(count);
        EXPECT_EQ(static_cast<std::uint32_t>(rig.emitter.ParticleLifetime(count - 1) - 30),
                  Load32(bytes, offsets + 4 * static_cast<std::size_t>(count - 1)));
        std::uint64_t checksum = 0;
        for (int i = 7; i >= 0; --i) {
            checksum = (checksum << 8) | bytes[32 + payload + static_cast<std::size_t>(i)];
        }
        // The checksum covers header and payload, everything but its own eight bytes, and
        // StateHash() must return the same value without a saved state at hand.
        EXPECT_EQ(StateHash64(std::span(bytes).first(32 + payload)), checksum);
        EXPECT_EQ(checksum, rig.emitter.StateHash());
    });
}

TEST(StateTest, RestoringAndSteppingGivesWhatNeverSavingWould) {
    std::vector<std::uint8_t> saved;
    std::vector<std::uint8_t> played;
    test::OnFreshThread([&] {
        Rig rig;
        for (int i = 0; i < 25; ++i) {
            rig.emitter.Step();
        }
        saved = rig.emitter.SaveState();
        for (int i = 0; i < 40; ++i) {
            rig.emitter.Step();
            // An extra Emit outside the schedule takes further draws, so a random state restored
            // wrongly would soon show in the particles.
            rig.emitter.Emit();
        }
        played = rig.emitter.SaveState();
    });
    // A fresh emitter on a fresh thread: nothing but the state carries over.
    test::OnFreshThread([&] {
        Rig rig;
        rig.emitter.RestoreState(saved);
        // Saving right after restoring must reproduce the bytes, including the random state, which
        // has to be put into this thread's source.
        EXPECT_EQ(saved, rig.emitter.SaveState());
        for (int i = 0; i < 40; ++i) {
            rig.emitter.Step();
            rig.emitter.Emit();
        }
        EXPECT_EQ(played, rig.emitter.SaveState());
    });
}

// A state that a refusal must leave untouched, with its bytes.
void ExpectRefused(Rig& rig, const std::vector<std::uint8_t>& bytes, const std::string& words) {
    // The saved bytes include the thread's random state, so a refusal that had already replaced
    // the source would be noticed as well as one that touched particles.
    const std::vector<std::uint8_t> before = rig.emitter.SaveState();
    try {
        rig.emitter.RestoreState(bytes);
        ADD_FAILURE() << "accepted; expected a refusal saying \"" << words << "\"";
    } catch (const StateError& error) {
        EXPECT_NE(std::string(error.what()).find(words), std::string::npos)
            << "expected \"" << words << "\" in \"" << error.what() << "\"";
    }
    EXPECT_EQ(before, rig.emitter.SaveState()) << "a refused state changed the emitter";
}

// The checksum made right again after a change, as a hostile file would be.
void Reseal(std::vector<std::uint8_t>& bytes) {
    // Needs at least eight bytes, or the subtraction wraps. Without resealing, an altered field
    // would be refused for its checksum and the check meant for it would never be reached.
    const std::uint64_t checksum = StateHash64(std::span(bytes).first(bytes.size() - 8));
    for (std::size_t i = 0; i < 8; ++i) {
        bytes[bytes.size() - 8 + i] = static_cast<std::uint8_t>(checksum >> (8 * i));
    }
}

TEST(StateTest, BadStatesAreRefusedWithNothingApplied) {
    test::OnFreshThread([] {
        Rig source;
        for (int i = 0; i < 6; ++i) {
            source.emitter.Step();
        }
        const std::vector<std::uint8_t> good = source.emitter.SaveState();
        Rig rig;
        // One step against the source's six: the two states differ, so a state applied in part
        // could not pass for an untouched one.
        rig.emitter.Step();
        for (std::size_t size = 0; size < good.size(); size += 7) {
            ExpectRefused(rig, std::vector(good.begin(), good.begin() + size),
                          size < 8 ? "truncated" : "");
        }
        // Every single changed byte: its checksum, or the mark, says so.
        for (std::size_t at = 0; at < good.size(); ++at) {
            std::vector<std::uint8_t> corrupt = good;
            corrupt[at] ^= 0x10;
            ExpectRefused(rig, corrupt, at < 8 ? "not a Nimbrel state" : "");
        }
        std::vector<std::uint8_t> changed = good;
        // Left unsealed on purpose, so that the refusal is the one for corruption.
        changed[20] ^= 1;
        ExpectRefused(rig, changed, "corrupt");
        changed = good;
        changed[8] = 2;
        Reseal(changed);
        ExpectRefused(rig, changed, "format version 2; this build reads version 1");
        changed = good;
        changed[12] = 2;
        Reseal(changed);
        ExpectRefused(rig, changed, "an effect scene's, not an emitter's");
        changed = good;
        changed.push_back(0);
        ExpectRefused(rig, changed, "bytes after its end");
        // Checksum and frame right, contents not: more live particles than the capacity.
        changed = good;
        // Byte 40 is the low byte of the live count, and 201 is one above the capacity of 200. The
        // payload length still fits the old count, so the expected words require the count itself
        // to be named.
        changed[40] = 201;
        Reseal(changed);
        ExpectRefused(rig, changed, "201 live particles");
        changed = good;
        changed[44] = 2;
        Reseal(changed);
        ExpectRefused(rig, changed, "blend flag is 2");
        // Another emitter's state.
        SpotEmitter other("other", 100, 2);
        // This state is intact and correctly sealed; it is refused only for belonging to an
        // emitter set up differently, here with a capacity of 100 instead of 200.
        ExpectRefused(rig, other.SaveState(), "another emitter");
    });
}

}  // namespace
}  // namespace nimbrel
