#include <limits>

#include <nimbrel/engine/detail/float_mode_guard.h>
#include <nimbrel/engine/detail/neighbour_index.h>
#include <nimbrel/engine/emitter.h>
#include <nimbrel/engine/spot_emitter.h>

namespace nimbrel {

void Emitter::Step() {
    // The schedule's particles come first, so that a step always emits what its number says.
    const std::int32_t scheduled = schedule.Advance();
    if (scheduled > 0) {
        scheduledBatch = scheduled;
        Emit();
        scheduledBatch = -1;
    }
    if (particleCount <= 0) {
        return;
    }
    const detail::FloatModeGuard floatMode;
    // The index answers, and the processing slot is known, only within this step, whichever
    // way it ends.
    struct StepScope {
        detail::NeighbourIndex* index;
        std::int32_t& processingSlot;
        ~StepScope() {
            processingSlot = -1;
            if (index != nullptr) {
                index->EndStep();
            }
        }
    } scope{neighbourSearch == NeighbourSearch::Indexed ? neighbourIndex.get() : nullptr,
            processingSlot};
    if (scope.index != nullptr) {
        scope.index->BeginStep();
    }
    // particleCount is read afresh: retiring lowers it, and a child emitting into this very
    // emitter raises it.
    for (std::int32_t i = 0; i < particleCount; ++i) {
        Particle& particle = particles[i];
        // An age that cannot grow any further has outlived every lifetime.
        const std::int32_t ownLifetime = lifetimeOffsets[i] == 0 ? lifetime : ParticleLifetime(i);
        if (particle.age == std::numeric_limits<std::int32_t>::max() ||
            ++particle.age > ownLifetime) {
            // The last live particle moves into slot i and is not visited in this step.
            RemoveParticle(i);
            continue;
        }
        processingSlot = i;
        bool retired = false;
        for (std::int32_t k = 0; k < firstCollisionWarp; ++k) {
            if (warps[k]->Apply(particle) == WarpResult::Retire) {
                retired = true;
                break;
            }
        }
        if (retired) {
            RemoveParticle(i);
            continue;
        }
        std::int32_t passes = 0;
        while (passes < kMaxCollisionPasses) {
            ++passes;
            if (firstCollisionWarp >= warpCount) {
                break;
            }
            bool contact = false;
            for (std::int32_t k = firstCollisionWarp; k < warpCount; ++k) {
                // A warp that the path misses would change nothing: most are not called.
                const Vector2 next(particle.position.x + particle.velocity.x,
                                   particle.position.y + particle.velocity.y);
                if (!warps[k]->PathMisses(particle.position, next) &&
                    warps[k]->Apply(particle) == WarpResult::Contact) {
                    contact = true;
                }
            }
            if (!contact) {
                break;
            }
        }
        // A particle whose collisions needed the last pass stays put for this step.
        if (passes < kMaxCollisionPasses) {
            particle.position.x = particle.position.x + particle.velocity.x;
            particle.position.y = particle.position.y + particle.velocity.y;
        }
        processingSlot = -1;
        // Also when it stayed: see the contract in space_warp.h.
        neighbourIndex->NoteMoved(i, particle.position);
        if (child != nullptr) {
            child->PositionX() = particle.position.x;
            child->PositionY() = particle.position.y;
            child->Emit();
        }
    }
}

}  // namespace nimbrel
