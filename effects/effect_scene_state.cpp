/*
 * Turns an effect scene's changing state into bytes and back. WriteStatePayload is the one place
 * that sets the layout: SaveState frames it with the scene's fingerprint, and StateHash runs the
 * same writer for a checksum alone. Restoring has two phases: ReadStatePayload reads and checks
 * everything into a pending copy, and the function it returns applies that copy. RestoreState
 * calls that function only once the reader has reached the end of the bytes, so a refused state
 * leaves the scene as it was.
 */
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <nimbrel/effects/effect_scene.h>
#include <nimbrel/engine/detail/state_container.h>
#include <nimbrel/engine/detail/state_reader.h>
#include <nimbrel/engine/detail/state_writer.h>
#include <nimbrel/engine/spot_emitter.h>
#include <nimbrel/engine/state_error.h>
#include <nimbrel/engine/warps/sw_particle_forces.h>
#include <nimbrel/engine/warps/sw_point_attractor.h>

namespace nimbrel {

namespace {

// What a warp's record holds: the warps that move while the scene plays.
enum class MovingWarp : std::uint8_t {
    // These numbers are written into the state as a byte before each warp's data, so renumbering
    // them would make states saved earlier read as other kinds of warp.
    None = 0,
    Attractor = 1,       // its position: followers and particle forces move it
    ParticleForces = 2,  // its phase
};

// Writing, reading and committing all choose a warp's record by this one answer, and their
// static_casts rely on it. A warp type that gains changing state needs a kind here and a branch in
// all three.
MovingWarp KindOf(SpaceWarp& warp) {
    if (dynamic_cast<SW_PointAttractor*>(&warp) != nullptr) {
        return MovingWarp::Attractor;
    }
    if (dynamic_cast<SW_ParticleForces*>(&warp) != nullptr) {
        return MovingWarp::ParticleForces;
    }
    return MovingWarp::None;
}

// Text for a count that differs, such as "the state has 3 emitters, the scene 2" for
// Counted("emitters", 3, 2).
std::string Counted(const char* what, std::uint32_t saved, std::size_t own) {
    return std::string("the state has ") + std::to_string(saved) + " " + what + ", the scene " +
           std::to_string(own);
}

}  // namespace

// The fields carry no names or lengths here, so ReadStatePayload has to take the same types in the
// same order. Any change to this sequence changes both the saved bytes and StateHash.
void EffectScene::WriteStatePayload(detail::StateWriter& writer) const {
    writer.U32(random.State());
    writer.U8(playing ? 1 : 0);
    writer.F32(placement.X());
    writer.F32(placement.Y());
    writer.F32(placement.Angle());
    writer.F32(placement.Scale());
    writer.U32(static_cast<std::uint32_t>(emitters.size()));
    for (const OwnedEmitter& owned : emitters) {
        owned.emitter->WriteStateSection(writer);
        const RandomSource* source = owned.emitter->GetRandomSource();
        // An emitter that draws from the scene's source gets only a 0 mark, since that source's
        // state already stands at the head of the payload. Only a source of its own adds its state
        // after the mark.
        const bool ownSource = source != nullptr && source != &random;
        writer.U8(ownSource ? 1 : 0);
        if (ownSource) {
            writer.U32(source->State());
        }
        // The mark tells the reader whether two floats follow, and lets it refuse a state whose
        // emitter at this place is of the other sort.
        writer.U8(owned.spot != nullptr ? 1 : 0);
        if (owned.spot != nullptr) {
            writer.F32(owned.spot->PositionX());
            writer.F32(owned.spot->PositionY());
        }
    }
    writer.U32(static_cast<std::uint32_t>(warps.size()));
    for (const std::unique_ptr<SpaceWarp>& owned : warps) {
        const MovingWarp kind = KindOf(*owned);
        // The kind is written for every warp, also for None, where it is the whole record. The
        // reader can then compare the warps one by one with the scene's.
        writer.U8(static_cast<std::uint8_t>(kind));
        if (kind == MovingWarp::Attractor) {
            const auto& attractor = static_cast<const SW_PointAttractor&>(*owned);
            writer.F32(attractor.PositionX());
            writer.F32(attractor.PositionY());
        } else if (kind == MovingWarp::ParticleForces) {
            writer.I32(static_cast<const SW_ParticleForces&>(*owned).Phase());
        }
    }
    writer.U32(static_cast<std::uint32_t>(followers.size()));
    for (const Follower& follower : followers) {
        const Vector2 place = follower.place();
        writer.F32(place.x);
        writer.F32(place.y);
    }
}

// Reads in the order WriteStatePayload writes and throws StateError at the first mismatch, before
// anything in the scene has changed. The returned function holds a plain pointer to this scene, so
// the scene must outlive it and keep the same emitters, warps and followers until it runs.
std::function<void()> EffectScene::ReadStatePayload(detail::StateReader& reader) {
    struct Pending {
        std::uint32_t random = 0;
        bool playing = true;
        Placement placement;
        std::vector<Emitter::StateSection> sections;
        // This list, the emission points, the attractor positions and the phases have entries only
        // for the objects that need one. With three emitters of which the second and third own a
        // source, it holds two states, and the commit gives them out by a running counter.
        std::vector<std::uint32_t> ownSources;  // of the emitters with a source of their own
        std::vector<Vector2> emissionPoints;
        std::vector<Vector2> attractorPositions;
        std::vector<std::int32_t> phases;
        std::vector<Vector2> followerPlaces;
    };
    // A std::function must be copyable, so the pending data is shared: copies of the returned
    // function refer to one Pending.
    auto pending = std::make_shared<Pending>();
    pending->random = reader.U32("the random source");
    pending->playing = reader.Flag("the playing flag");
    const float x = reader.F32("the placement");
    const float y = reader.F32("the placement");
    const float angle = reader.F32("the placement");
    const float scale = reader.F32("the placement");
    // The finite test also turns away NaN, and the last condition refuses a scale of 0 as well as
    // a negative one.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(angle) || !std::isfinite(scale) ||
        !(scale > 0.0f)) {
        throw StateError("the state's placement is not finite or has a scale of 0 or less");
    }
    pending->placement = Placement(x, y, angle, scale);
    const std::uint32_t emitterCount = reader.U32("the emitter count");
    // The loop below runs over the scene's own emitters, so with another count it would take the
    // bytes of one record for those of the next. The warp and follower counts are checked for the
    // same reason.
    if (emitterCount != emitters.size()) {
        throw StateError(Counted("emitters", emitterCount, emitters.size()));
    }
    for (const OwnedEmitter& owned : emitters) {
        pending->sections.push_back(owned.emitter->ReadStateSection(reader));
        const RandomSource* source = owned.emitter->GetRandomSource();
        const bool ownSource = source != nullptr && source != &random;
        if (reader.Flag("an emitter's random source mark") != ownSource) {
            throw StateError(
                "the state's emitters draw from other random sources than the scene's");
        }
        if (ownSource) {
            pending->ownSources.push_back(reader.U32("an emitter's random source"));
        }
        const bool hasPoint = reader.Flag("an emitter's emission point mark");
        if (hasPoint != (owned.spot != nullptr)) {
            throw StateError("the state's emitters are of other types than the scene's");
        }
        if (hasPoint) {
            // The first coordinate is read in a statement of its own because C++ leaves the order
            // of function arguments open: two reads inside one call could swap x and y. The
            // attractors and followers below are read the same way.
            const float x = reader.F32("an emission point");
            pending->emissionPoints.emplace_back(x, reader.F32("an emission point"));
        }
    }
    const std::uint32_t warpCount = reader.U32("the warp count");
    if (warpCount != warps.size()) {
        throw StateError(Counted("warps", warpCount, warps.size()));
    }
    for (const std::unique_ptr<SpaceWarp>& owned : warps) {
        const std::uint8_t kind = reader.U8("a warp's record");
        if (kind != static_cast<std::uint8_t>(KindOf(*owned))) {
            throw StateError("the state's warps are of other types than the scene's");
        }
        if (kind == static_cast<std::uint8_t>(MovingWarp::Attractor)) {
            const float x = reader.F32("an attractor's position");
            pending->attractorPositions.emplace_back(x, reader.F32("an attractor's position"));
        } else if (kind == static_cast<std::uint8_t>(MovingWarp::ParticleForces)) {
            const std::int32_t phase = reader.I32("a particle forces' phase");
            // Checked while reading, so that a phase out of range is refused before the commit has
            // begun to change the scene.
            if (!static_cast<const SW_ParticleForces&>(*owned).CanRestorePhase(phase)) {
                throw StateError("the state's particle forces have phase " + std::to_string(phase) +
                                 ", outside 0 to their stride");
            }
            pending->phases.push_back(phase);
        }
    }
    const std::uint32_t followerCount = reader.U32("the follower count");
    if (followerCount != followers.size()) {
        throw StateError(Counted("followers of the pointer", followerCount, followers.size()));
    }
    for (std::size_t i = 0; i < followers.size(); ++i) {
        const float x = reader.F32("a follower's place");
        pending->followerPlaces.emplace_back(x, reader.F32("a follower's place"));
    }
    return [this, pending] {
        // Placing first moves what the placement moves; what the state holds then overrides.
        if (!placement.SameAs(pending->placement)) {
            Place(pending->placement);
        }
        playing = pending->playing;
        std::size_t point = 0;
        std::size_t ownSource = 0;
        for (std::size_t i = 0; i < emitters.size(); ++i) {
            emitters[i].emitter->CommitStateSection(pending->sections[i]);
            RandomSource* source = emitters[i].emitter->GetRandomSource();
            // The same test as in the reading loop, so the counter moves on exactly for the
            // emitters that put an entry in the list.
            if (source != nullptr && source != &random) {
                source->SetState(pending->ownSources[ownSource++]);
            }
            if (emitters[i].spot != nullptr) {
                emitters[i].spot->SetPosition(pending->emissionPoints[point++]);
            }
        }
        std::size_t attractor = 0;
        std::size_t phase = 0;
        for (std::unique_ptr<SpaceWarp>& owned : warps) {
            const MovingWarp kind = KindOf(*owned);
            if (kind == MovingWarp::Attractor) {
                static_cast<SW_PointAttractor&>(*owned).SetPosition(
                    pending->attractorPositions[attractor++]);
            } else if (kind == MovingWarp::ParticleForces) {
                static_cast<SW_ParticleForces&>(*owned).RestorePhase(pending->phases[phase++]);
            }
        }
        // Followers come after the emission points and attractor positions, so where a follower
        // moves one of those, its own saved place is the one that stays.
        for (std::size_t i = 0; i < followers.size(); ++i) {
            followers[i].moveTo(pending->followerPlaces[i]);
        }
        // Set last, so whatever the steps above may do to the scene's source, it ends at the saved
        // state.
        random.SetState(pending->random);
    };
}

void EffectScene::SaveState(std::vector<std::uint8_t>& bytes) const {
    // StateHash passes the same kind, fingerprint and payload writer; the two calls must stay
    // alike for the checksum to match the one SaveState's bytes end with.
    detail::SaveFramedState(bytes, detail::StateKind::EffectScene, fingerprint,
                            [this](detail::StateWriter& writer) { WriteStatePayload(writer); });
}

std::vector<std::uint8_t> EffectScene::SaveState() const {
    std::vector<std::uint8_t> bytes;
    SaveState(bytes);
    return bytes;
}

void EffectScene::RestoreState(std::span<const std::uint8_t> bytes) {
    detail::StateReader reader(
        detail::OpenFramedState(bytes, detail::StateKind::EffectScene, fingerprint));
    const std::function<void()> commit = ReadStatePayload(reader);
    // Bytes left over after the payload are refused here, while the scene is still untouched;
    // after commit it would be too late.
    reader.ExpectEnd("the effect scene's state");
    commit();
}

std::uint64_t EffectScene::StateHash() const {
    return detail::HashFramedState(
        detail::StateKind::EffectScene, fingerprint,
        [this](detail::StateWriter& writer) { WriteStatePayload(writer); });
}

}  // namespace nimbrel
