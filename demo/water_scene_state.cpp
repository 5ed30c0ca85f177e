/*
 * Writes the demo's state to bytes, hashes it, and reads it back. Saving and hashing share one
 * payload writer, and the restore reads the same fields in the same order, so a field added to one
 * side must be added to the other at the same place. A fingerprint made from the capacities and
 * the effect ties the bytes to what plays. The restore works in two phases: it reads and checks
 * everything into locals first, then stores it. The public entry points hold SceneLock throughout.
 */
#include <cstring>
#include <functional>
#include <string>

#include <nimbrel/engine/detail/state_container.h>
#include <nimbrel/engine/detail/state_reader.h>
#include <nimbrel/engine/detail/state_writer.h>
#include <nimbrel/engine/state_error.h>
#include "demo/water_scene.h"

namespace nimbrel {

namespace {

void WritePoint(detail::StateWriter& writer, float x, float y) {
    writer.F32(x);
    writer.F32(y);
}

// x is read in a statement of its own because C++ leaves the evaluation order of constructor
// arguments in parentheses open; two reads in one call could swap the coordinates.
Vector2 ReadPoint(detail::StateReader& reader, const char* what) {
    const float x = reader.F32(what);
    return Vector2(x, reader.F32(what));
}

}  // namespace

// Takes no lock, nor does WriteStatePayload: the callers already hold SceneLock, and locking a
// std::mutex twice on one thread is undefined.
std::uint64_t WaterDemo::StateFingerprint() const {
    StateHasher hasher;
    detail::StateWriter writer = detail::StateWriter::Hashing(hasher);
    writer.Bytes("Water", 5);
    writer.I32(kParticleCapacity);
    writer.I32(kWarpCapacity);
    // The mark keeps "no effect" distinct from an effect whose own fingerprint happens to be 0.
    writer.U8(effect ? 1 : 0);
    writer.U64(effect ? effect->StateFingerprint() : 0);
    return hasher.Value();
}

template <class Writer>
void WaterDemo::WriteStatePayload(Writer& writer) const {
    writer.I32(MouseX.load());
    writer.I32(MouseY.load());
    // One copy serves both the length and the bytes. SimulationTick stores the line after
    // releasing SceneLock, so it can change even while this lock is held, and a second Load might
    // not match the length.
    const SharedStatusLine::Text line = StatusLine.Load();
    const std::size_t length = std::strlen(line.data());
    writer.U32(static_cast<std::uint32_t>(length));
    writer.Bytes(line.data(), length);
    writer.U32(random.State());
    water.WriteStateSection(writer);
    WritePoint(writer, water.PositionX(), water.PositionY());
    WritePoint(writer, absorb1.PositionX(), absorb1.PositionY());
    WritePoint(writer, repelIP.PositionX(), repelIP.PositionY());
    WritePoint(writer, attrtIP.PositionX(), attrtIP.PositionY());
    writer.I32(pfr.Phase());
    writer.I32(pfa.Phase());
    writer.U8(Paused.load() ? 1 : 0);
    writer.U8(effect ? 1 : 0);
    if (effect) {
        effect->WriteStatePayload(writer);
    }
}

std::vector<std::uint8_t> WaterDemo::SaveState() {
    const std::lock_guard<std::mutex> lock(SceneLock);
    std::vector<std::uint8_t> bytes;
    detail::SaveFramedState(bytes, detail::StateKind::WaterDemo, StateFingerprint(),
                            [this](detail::StateWriter& writer) { WriteStatePayload(writer); });
    return bytes;
}

std::uint64_t WaterDemo::StateHash() {
    const std::lock_guard<std::mutex> lock(SceneLock);
    return detail::HashFramedState(
        detail::StateKind::WaterDemo, StateFingerprint(),
        [this](detail::StateWriter& writer) { WriteStatePayload(writer); });
}

void WaterDemo::RestoreState(std::span<const std::uint8_t> bytes) {
    // Held from the fingerprint to the last store, so neither a step nor PlayEffect can come
    // between checking the state and applying it.
    const std::lock_guard<std::mutex> lock(SceneLock);
    detail::StateReader reader(
        detail::OpenFramedState(bytes, detail::StateKind::WaterDemo, StateFingerprint()));
    const std::int32_t mouseX = reader.I32("the pointer");
    const std::int32_t mouseY = reader.I32("the pointer");
    const std::uint32_t length = reader.U32("the status line");
    // A length of 127 passes and 128 is refused, since Store keeps at most 127 characters and
    // would cut the rest.
    if (length >= SharedStatusLine::kCapacity) {
        throw StateError("the state's status line has " + std::to_string(length) +
                         " characters, more than " +
                         std::to_string(SharedStatusLine::kCapacity - 1));
    }
    const std::span<const std::uint8_t> text = reader.Bytes(length, "the status line");
    std::string line(text.begin(), text.end());
    // Store stops at the first NUL, so a line with one inside would come back shorter than its
    // saved length.
    if (line.find('\0') != std::string::npos) {
        throw StateError("the state's status line holds a NUL character");
    }
    const std::uint32_t randomState = reader.U32("the random source");
    const Emitter::StateSection section = water.ReadStateSection(reader);
    const Vector2 emissionPoint = ReadPoint(reader, "Water's emission point");
    const Vector2 absorbAt = ReadPoint(reader, "an attractor's position");
    const Vector2 repelAt = ReadPoint(reader, "an attractor's position");
    const Vector2 attractAt = ReadPoint(reader, "an attractor's position");
    const std::int32_t pfrPhase = reader.I32("a particle forces' phase");
    const std::int32_t pfaPhase = reader.I32("a particle forces' phase");
    if (!pfr.CanRestorePhase(pfrPhase) || !pfa.CanRestorePhase(pfaPhase)) {
        throw StateError("the state's particle forces have a phase outside 0 to their stride");
    }
    const bool paused = reader.Flag("the paused flag");
    // The fingerprint has said whether an effect plays.
    const bool hasEffect = reader.Flag("the effect mark");
    // Holds the effect's part of the restore until the remaining checks have passed; it stays
    // empty for the built-in scene.
    std::function<void()> commitEffect;
    if (hasEffect && effect) {
        commitEffect = effect->ReadStatePayload(reader);
    } else if (hasEffect || effect) {
        throw StateError("the state's effect mark does not match what plays");
    }
    // The last check before the first store: leftover bytes must be refused while the demo is
    // still unchanged.
    reader.ExpectEnd("the Water scene's state");

    Paused.store(paused);
    MouseX.store(mouseX);
    MouseY.store(mouseY);
    StatusLine.Store(line.c_str());
    water.CommitStateSection(section);
    water.PositionX() = emissionPoint.x;
    water.PositionY() = emissionPoint.y;
    absorb1.PositionX() = absorbAt.x;
    absorb1.PositionY() = absorbAt.y;
    repelIP.PositionX() = repelAt.x;
    repelIP.PositionY() = repelAt.y;
    attrtIP.PositionX() = attractAt.x;
    attrtIP.PositionY() = attractAt.y;
    pfr.RestorePhase(pfrPhase);
    pfa.RestorePhase(pfaPhase);
    this->random.SetState(randomState);
    if (commitEffect) {
        commitEffect();
    }
}

}  // namespace nimbrel
