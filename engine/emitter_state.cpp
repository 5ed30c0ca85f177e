/*
 * Saves, restores and hashes an emitter's running state as one fixed sequence of fields. Saving
 * and hashing both send the random state and then WriteStateSection through a writer, so they
 * cover the same data. Restoring has two phases: ReadStateSection checks the bytes into a
 * StateSection without changing the emitter, then CommitStateSection copies that section into the
 * pool. The writing and reading sides have to list the same fields in the same order.
 */
#include <bit>
#include <limits>
#include <string>
#include <vector>

#include <nimbrel/engine/detail/neighbour_index.h>
#include <nimbrel/engine/detail/state_container.h>
#include <nimbrel/engine/detail/state_reader.h>
#include <nimbrel/engine/detail/state_writer.h>
#include <nimbrel/engine/emitter.h>
#include <nimbrel/engine/random_source.h>
#include <nimbrel/engine/state_error.h>

namespace nimbrel {

void Emitter::WriteStateSection(detail::StateWriter& writer) const {
    writer.I32(particleCapacity);
    writer.I32(particleCount);
    writer.U8(blend ? 1 : 0);
    writer.U8(emitting ? 1 : 0);
    writer.I64(schedule.StepsDone());
    writer.U64(schedule.Carry());
    // Just the live slots, 0 to particleCount - 1, are written, so the section's length varies.
    // The count has to come earlier for the reader to size these arrays.
    writer.Particles(particles.get(), particleCount);
    writer.I32s(lifetimeOffsets.get(), particleCount);
    // Only an emitter with variation has traits; without, its state is as it always was.
    if (traits) {
        for (std::int32_t i = 0; i < particleCount; ++i) {
            const ParticleTraits& own = traits[i];
            // This order is part of the layout: CommitStateSection puts the six floats back by
            // position.
            for (const float value :
                 {own.size, own.alpha, own.rotation, own.spin, own.colorMix, own.startFrame}) {
                writer.F32(value);
            }
        }
    }
}

// The section keeps pointers obtained from the reader, not copies of the arrays, so it has to be
// committed while the bytes being read still exist.
Emitter::StateSection Emitter::ReadStateSection(detail::StateReader& reader) const {
    StateSection section;
    const std::int32_t capacity = reader.I32("an emitter's capacity");
    if (capacity != particleCapacity) {
        throw StateError("the state's emitter holds " + std::to_string(capacity) +
                         " particles, this one " + std::to_string(particleCapacity));
    }
    section.count = reader.I32("an emitter's particle count");
    // Checked before the count sizes any read or copy: a negative one would turn into a huge
    // std::size_t below, and one above the capacity would overrun the pool.
    if (section.count < 0 || section.count > particleCapacity) {
        throw StateError("the state's emitter has " + std::to_string(section.count) +
                         " live particles, outside 0 to its capacity " +
                         std::to_string(particleCapacity));
    }
    section.blend = reader.Flag("an emitter's blend flag");
    section.emitting = reader.Flag("an emitter's emitting flag");
    section.scheduleSteps = reader.I64("an emitter's schedule");
    section.scheduleCarry = reader.U64("an emitter's schedule");
    // The carry has to fit in 32 bits: 4294967295 passes, 4294967296 throws.
    if (section.scheduleSteps < 0 ||
        section.scheduleCarry > std::numeric_limits<std::uint32_t>::max()) {
        throw StateError(
            "the state's emission schedule has a negative step or a carry of a "
            "whole particle");
    }
    const auto count = static_cast<std::size_t>(section.count);
    // With 3 live particles this takes 60 bytes of particles, then 12 of lifetime offsets.
    section.particles = reader.Bytes(count * 20, "an emitter's particles").data();
    section.lifetimeOffsets = reader.Bytes(count * 4, "an emitter's lifetime offsets").data();
    if (traits) {
        section.traits = reader.Bytes(count * kTraitBytes, "an emitter's particle traits").data();
    }
    return section;
}

// Checks nothing itself: it relies on ReadStateSection having held the count within the capacity.
void Emitter::CommitStateSection(const StateSection& section) {
    detail::CopyParticles(section.particles, section.count, particles.get());
    detail::CopyI32s(section.lifetimeOffsets, section.count, lifetimeOffsets.get());
    if (traits && section.traits != nullptr) {
        // Particle by particle: nothing to allocate, so nothing can fail half way.
        for (std::int32_t i = 0; i < section.count; ++i) {
            std::int32_t words[6];
            detail::CopyI32s(section.traits + static_cast<std::size_t>(i) * kTraitBytes, 6, words);
            // Reinterprets the stored bits instead of converting the number, so each float returns
            // exactly as it was.
            const auto f = [&](int k) { return std::bit_cast<float>(words[k]); };
            traits[i] = ParticleTraits{f(0), f(1), f(2), f(3), f(4), f(5)};
        }
    }
    particleCount = section.count;
    blend = section.blend;
    emitting = section.emitting;
    schedule.RestoreProgress(section.scheduleSteps, section.scheduleCarry);
    // The index is rebuilt from the pool at the first query of the next step.
    neighbourIndex->NotePoolReplaced();
}

// Hashes the emitter's shape (capacities, warp count, whether it has traits), not its particles,
// so it stays the same while the emitter runs.
std::uint64_t Emitter::StateFingerprint() const {
    StateHasher hasher;
    detail::StateWriter writer = detail::StateWriter::Hashing(hasher);
    writer.I32(particleCapacity);
    writer.I32(warpCapacity);
    writer.I32(warpCount);
    // An emitter with variation saves its particles' traits too: another layout.
    if (traits) {
        writer.U8(1);
    }
    return hasher.Value();
}

void Emitter::SaveState(std::vector<std::uint8_t>& bytes) const {
    detail::SaveFramedState(bytes, detail::StateKind::Emitter, StateFingerprint(),
                            [this](detail::StateWriter& writer) {
                                writer.U32(Random().State());
                                WriteStateSection(writer);
                            });
}

std::vector<std::uint8_t> Emitter::SaveState() const {
    std::vector<std::uint8_t> bytes;
    SaveState(bytes);
    return bytes;
}

// Everything is read and checked, the end of the data included, before the first change, so a
// state refused on the way leaves the emitter as it was.
void Emitter::RestoreState(std::span<const std::uint8_t> bytes) {
    detail::StateReader reader(
        detail::OpenFramedState(bytes, detail::StateKind::Emitter, StateFingerprint()));
    const std::uint32_t random = reader.U32("the random source");
    const StateSection section = ReadStateSection(reader);
    reader.ExpectEnd("the emitter's state");
    CommitStateSection(section);
    Random().SetState(random);
}

std::uint64_t Emitter::StateHash() const {
    return detail::HashFramedState(detail::StateKind::Emitter, StateFingerprint(),
                                   [this](detail::StateWriter& writer) {
                                       // Has to write the same fields in the same order as
                                       // SaveState, or the hash would no longer stand for the
                                       // saved state.
                                       writer.U32(Random().State());
                                       WriteStateSection(writer);
                                   });
}

}  // namespace nimbrel
