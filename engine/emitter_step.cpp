#include <limits>

#include <nimbrel/engine/detail/checks.h>
#include <nimbrel/engine/detail/compiler_support.h>
#include <nimbrel/engine/detail/float_mode_guard.h>
#include <nimbrel/engine/detail/neighbour_index.h>
#include <nimbrel/engine/detail/vector2_arithmetic.h>
#include <nimbrel/engine/emitter.h>
#include <nimbrel/engine/spot_emitter.h>

namespace nimbrel {

namespace {

constexpr float kOpen = std::numeric_limits<float>::quiet_NaN();

// The wider of two bounds of one side of a box (the larger for the right and the bottom), open
// when either is.
float Widened(float a, float b, bool larger) {
    if (a != a || b != b) {
        return kOpen;
    }
    return larger ? (a > b ? a : b) : (a < b ? a : b);
}

Vector2 MovedBy(Vector2 position, Vector2 velocity) {
    return vector_arithmetic::Add(position, velocity);
}

}  // namespace

// Force warps of reach OwnParticle change nothing but their particle's velocity, from its own
// state: applied to every particle before the rest of the step, they give each what it would
// get in its turn, as long as nothing else in the step reads another particle's velocity or
// age, retires a particle, or changes their settings. Every warp has to say so (its reach),
// and none may drive one of them. A child emitter's Emit might do anything: none then.
// Zones of reach PositionRetires may lead too: the pass asks them first and stops short of a
// particle they retire, as of one that dies of age, so what they retire is what they would in
// its turn (a velocity changed ahead moves no particle). Later in the list, a retirement would
// pull the last particle, already passed, into a slot left unvisited: no pass then.
std::int32_t Emitter::ForcePassWarps() const {
    if (child != nullptr) {
        return 0;
    }
    std::int32_t leading = 0;
    while (leading < firstCollisionWarp &&
           (warps[leading]->GetReach() == SpaceWarp::Reach::OwnParticle ||
            warps[leading]->GetReach() == SpaceWarp::Reach::PositionRetires)) {
        ++leading;
    }
    for (std::int32_t k = leading; k < warpCount && leading > 0; ++k) {
        if (warps[k]->GetReach() == SpaceWarp::Reach::Anything ||
            warps[k]->GetReach() == SpaceWarp::Reach::PositionRetires) {
            return 0;
        }
        for (std::int32_t j = 0; j < leading; ++j) {
            if (warps[k]->DrivenWarp() == warps[j]) {
                return 0;
            }
        }
    }
    return leading;
}

// The index answers, and the processing slot is known, only within this step, whichever way
// it ends.
class Emitter::StepScope {
  public:
    explicit StepScope(Emitter& emitter);
    ~StepScope();
    StepScope(const StepScope&) = delete;
    StepScope& operator=(const StepScope&) = delete;

  private:
    detail::NeighbourIndex* index;
    std::int32_t& processingSlot;
};

Emitter::StepScope::StepScope(Emitter& emitter)
    : index(emitter.neighbourSearch == NeighbourSearch::Indexed ? emitter.neighbourIndex.get()
                                                                : nullptr),
      processingSlot(emitter.processingSlot) {
    if (index != nullptr) {
        index->BeginStep();
    }
}

Emitter::StepScope::~StepScope() {
    processingSlot = -1;
    if (index != nullptr) {
        index->EndStep();
    }
}

void Emitter::Step() {
    if (emitting) {
        EmitScheduled();
    }
    if (particleCount > 0) {
        const detail::FloatModeGuard floatMode;
        const StepScope scope(*this);
        const ForcePass pass = RunForcePass();
        const SpaceWarp::MissBox around = CollisionMissBox();
        // particleCount is read afresh: retiring lowers it, and a child emitting into this very
        // emitter raises it.
        for (std::int32_t i = 0; i < particleCount; ++i) {
            StepParticle(i, pass, around);
        }
    }
    // After the step's scope: a target may be this emitter.
    SetOffEvents();
    CheckInvariants();
}

bool Emitter::EmitBatch(std::int32_t count) {
    const std::int32_t before = scheduledBatch;
    scheduledBatch = count < 0 ? 0 : count;
    const bool fitted = Emit();
    scheduledBatch = before;
    return fitted;
}

// Kept out of the particle loop: most emitters have no events.
NIMBREL_ONE_COPY void Emitter::RecordEvent(const EventEmission& emission, std::int32_t index) {
    if (emission.Active() && pendingCount < pendingCapacity) {
        pendingEvents[pendingCount++] = {particles[index], &emission};
    }
}

void Emitter::SetOffEvents() {
    // Taken first: a target may be this emitter, whose next step records anew.
    const std::int64_t count = pendingCount;
    pendingCount = 0;
    for (std::int64_t k = 0; k < count; ++k) {
        const PendingEvent& event = pendingEvents[k];
        const double share = static_cast<double>(event.emission->velocityShare);
        SpotEmitter& target = *event.emission->target;
        target.PositionX() = event.particle.position.x;
        target.PositionY() = event.particle.position.y;
        target.SetInheritedVelocity(
            Vector2(static_cast<float>(share * static_cast<double>(event.particle.velocity.x)),
                    static_cast<float>(share * static_cast<double>(event.particle.velocity.y))));
        target.EmitBatch(event.emission->count);
        target.SetInheritedVelocity(std::nullopt);
    }
}

// The schedule's particles come first, so that a step always emits what its number says.
void Emitter::EmitScheduled() {
    const std::int32_t scheduled = schedule.Advance();
    if (scheduled > 0) {
        scheduledBatch = scheduled;
        Emit();
        scheduledBatch = -1;
    }
}

// An age that cannot grow any further has outlived every lifetime.
NIMBREL_INLINE bool Emitter::Lives(std::int32_t i) const {
    const std::int32_t ownLifetime = lifetimeOffsets[i] == 0 ? lifetime : ParticleLifetime(i);
    return particles[i].age != std::numeric_limits<std::int32_t>::max() &&
           particles[i].age + 1 <= ownLifetime;
}

// Slots 0 to passed - 1 are aged and have had the first warps warps. The pass stops short of
// the first particle to retire, whose slot the last particle takes unvisited.
Emitter::ForcePass Emitter::RunForcePass() {
    ForcePass pass{ForcePassWarps(), 0};
    if (pass.warps == 0) {
        return pass;
    }
    bool zones = false;
    for (std::int32_t k = 0; k < pass.warps; ++k) {
        zones = zones || warps[k]->GetReach() == SpaceWarp::Reach::PositionRetires;
    }
    const auto zoneRetires = [&](std::int32_t i) {
        for (std::int32_t k = 0; k < pass.warps; ++k) {
            if (warps[k]->GetReach() == SpaceWarp::Reach::PositionRetires &&
                warps[k]->Apply(particles[i]) == WarpResult::Retire) {
                return true;
            }
        }
        return false;
    };
    while (pass.passed < particleCount && Lives(pass.passed) &&
           !(zones && zoneRetires(pass.passed))) {
        ++particles[pass.passed].age;
        ++pass.passed;
    }
    for (std::int32_t k = 0; k < pass.warps; ++k) {
        if (warps[k]->GetReach() == SpaceWarp::Reach::OwnParticle) {
            warps[k]->ApplyToEach(particles.get(), pass.passed);
        }
    }
    return pass;
}

// A path that misses the box around every collision warp's miss box misses each of them: no
// pass can find a contact. A side that one of them leaves open (NaN) is open.
SpaceWarp::MissBox Emitter::CollisionMissBox() const {
    SpaceWarp::MissBox around = {kOpen, kOpen, kOpen, kOpen};
    if (firstCollisionWarp < warpCount) {
        around = warps[firstCollisionWarp]->PromisedMissBox();
    }
    for (std::int32_t k = firstCollisionWarp + 1; k < warpCount; ++k) {
        const SpaceWarp::MissBox& box = warps[k]->PromisedMissBox();
        around = {Widened(around.left, box.left, false), Widened(around.top, box.top, false),
                  Widened(around.right, box.right, true), Widened(around.bottom, box.bottom, true)};
    }
    return around;
}

NIMBREL_INLINE void Emitter::StepParticle(std::int32_t i, ForcePass pass,
                                          SpaceWarp::MissBox around) {
    Particle& particle = particles[i];
    std::int32_t firstWarp = 0;
    if (i < pass.passed) {
        firstWarp = pass.warps;
    } else if (!Lives(i)) {
        RecordEvent(onDeath, i);
        // The last live particle moves into slot i and is not visited in this step.
        RemoveParticle(i);
        return;
    } else {
        ++particle.age;
    }
    processingSlot = i;
    if (ApplyForceWarps(particle, firstWarp) == WarpResult::Retire) {
        RecordEvent(onDeath, i);
        RemoveParticle(i);
        return;
    }
    // Without collision warps the first pass finds no contact.
    const std::int32_t passes =
        firstCollisionWarp < warpCount ? ResolveCollisions(particle, around) : 1;
    // A particle whose collisions needed the last pass stays put for this step. The new
    // position is handed on as it is, not read back: a read of both halves just stored one by
    // one waits for the stores.
    Vector2 position = particle.position;
    if (passes < kMaxCollisionPasses) {
        position = MovedBy(position, particle.velocity);
        particle.position = position;
    }
    processingSlot = -1;
    // Also when it stayed: see the contract in space_warp.h.
    neighbourIndex->NoteMoved(i, position);
    // A second pass runs only after a contact in the first.
    if (passes > 1 && onHit.Active()) [[unlikely]] {
        RecordEvent(onHit, i);
        if (onHit.retire) {
            RemoveParticle(i);
            return;
        }
    }
    FireChild(position);
}

// Retire when a warp answers it, the remaining warps unapplied; Applied otherwise.
NIMBREL_INLINE WarpResult Emitter::ApplyForceWarps(Particle& particle, std::int32_t firstWarp) {
    for (std::int32_t k = firstWarp; k < firstCollisionWarp; ++k) {
        if (warps[k]->Apply(particle) == WarpResult::Retire) {
            return WarpResult::Retire;
        }
    }
    return WarpResult::Applied;
}

// The passes over the collision warps (at least one) until one finds no contact, at most
// kMaxCollisionPasses; returns how many ran.
NIMBREL_INLINE std::int32_t Emitter::ResolveCollisions(Particle& particle,
                                                       SpaceWarp::MissBox around) {
    // Missing them all, the first pass would find no contact.
    if (around.Misses(particle.position, MovedBy(particle.position, particle.velocity))) {
        return 1;
    }
    std::int32_t passes = 0;
    while (passes < kMaxCollisionPasses) {
        ++passes;
        bool contact = false;
        // A warp that the path misses would change nothing: most are not called. The path is
        // worked out again after every call.
        Vector2 from = particle.position;
        Vector2 to = MovedBy(from, particle.velocity);
        for (std::int32_t k = firstCollisionWarp; k < warpCount; ++k) {
            if (warps[k]->PathMisses(from, to)) {
                continue;
            }
            if (warps[k]->Apply(particle) == WarpResult::Contact) {
                contact = true;
            }
            from = particle.position;
            to = MovedBy(from, particle.velocity);
        }
        if (!contact) {
            break;
        }
    }
    return passes;
}

NIMBREL_INLINE void Emitter::FireChild(Vector2 position) {
    if (child != nullptr) {
        child->PositionX() = position.x;
        child->PositionY() = position.y;
        child->Emit();
    }
}

}  // namespace nimbrel
