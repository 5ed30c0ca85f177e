/*
 * Builds each new particle from a point and a direction: Emit draws an angle for the emission
 * point, then AppendParticle adds the speed, turn, inherited velocity, lifetime offset and traits,
 * and a full pool ends the batch.
 */
#include <nimbrel/engine/spot_emitter.h>

#include <cmath>

#include <nimbrel/engine/detail/float_mode_guard.h>

namespace nimbrel {

SpotEmitter::SpotEmitter(const char* /*name*/, std::int32_t particleCapacity,
                         std::int32_t warpCapacity)
    : Emitter(particleCapacity, warpCapacity) {
    Lifetime() = 0;
}

bool SpotEmitter::Emit() {
    const detail::FloatModeGuard floatMode;
    for (std::int32_t n = 0; n < BatchSize(emitCount); ++n) {
        // Drawn before AppendParticle tests the pool, so the attempt that fails still uses up one
        // draw.
        const float angle = Random().Range(angleMin, angleMax);
        if (!AppendParticle(position, AngleDirection(angle))) {
            return false;
        }
    }
    return true;
}

float SpotEmitter::DrawSpeed() const {
    // A zero spread must skip the draw, or every later draw from the source would shift.
    if (speedSpread == 0.0f) {
        return speed;
    }
    return Random().Range(-speedSpread, speedSpread) + speed;
}

Vector2 SpotEmitter::AngleDirection(float angle) {
    return Vector2(static_cast<float>(std::cos(static_cast<double>(angle))),
                   static_cast<float>(std::sin(static_cast<double>(angle))));
}

bool SpotEmitter::AppendParticle(Vector2 point, Vector2 direction) {
    if (PoolFull()) {
        return false;
    }
    // The speed's draw comes before the lifetime's.
    const float s = DrawSpeed();
    Particle particle;
    particle.position = emissionTurn.TurnAbout(position, point);
    particle.velocity = emissionTurn.Turn(Vector2(direction.x * s, direction.y * s));
    // Added after the turn, so it is not turned itself: with the identity turn, (0, 3) and an
    // inherited (1, 0) give (1, 3).
    if (inherited) {
        particle.velocity =
            Vector2(particle.velocity.x + inherited->x, particle.velocity.y + inherited->y);
    }
    AppendRecord(particle, DrawLifetimeOffset());
    DrawTraitsOfLast();
    return true;
}

void SpotEmitter::SetAngleRange(float minimum, float maximum) {
    angleMin = minimum;
    angleMax = maximum;
}

}  // namespace nimbrel
