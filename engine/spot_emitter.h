#pragma once

#include <cstdint>
#include <optional>

#include <nimbrel/engine/emitter.h>
#include <nimbrel/engine/placement.h>
#include <nimbrel/engine/vector2.h>

namespace nimbrel {

// An emitter whose particles all start at one point, its emission point, with a random angle
// drawn from an angle range and a random speed drawn from a band around a base speed.
// Angles are radians: 0 points right (+x), growing angles turn clockwise on the screen.
class SpotEmitter : public Emitter {
  public:
    // The name only labels the emitter for whoever builds the scene; it is not stored.
    // The lifetime starts at 0: set it before stepping, or every particle retires at once.
    SpotEmitter(const char* name, std::int32_t particleCapacity, std::int32_t warpCapacity);
    ~SpotEmitter() = default;

    // Emits emitCount particles at the emission point. Each takes one random draw for its angle
    // (made before the pool is tested), one for its speed unless the spread is 0, one for
    // its lifetime unless the lifetime spread is 0, then one for each band of the emitter's
    // variation (particle_variation.h). False when the pool ran full; the particles
    // that fitted stay.
    bool Emit() override;

    // The emission point, pixels.
    void SetPosition(Vector2 point) { position = point; }
    float& PositionX() { return position.x; }
    float PositionX() const { return position.x; }
    float& PositionY() { return position.y; }
    float PositionY() const { return position.y; }
    // Particles per Emit call; 0 or less emits nothing.
    std::int32_t& EmitCount() { return emitCount; }
    std::int32_t EmitCount() const { return emitCount; }
    // Base speed, pixels per step.
    float& Speed() { return speed; }
    float Speed() const { return speed; }
    // Half-width of the random band around the base speed: a particle's speed is
    // Random().Range(-spread, spread) + speed (random_source.h), so a negative spread gives each
    // draw the mirror image about the base speed (5.0636 becomes 4.9364), the same band.
    float& SpeedSpread() { return speedSpread; }
    float SpeedSpread() const { return speedSpread; }
    // The two ends need not be ordered; both are reachable.
    void SetAngleRange(float minimum, float maximum);

    Vector2 Position() const { return position; }

    // The turn and scale of a placed effect (its origin is not used): each new particle's
    // offset from the emission point becomes turn.TurnAbout(position, point) and its velocity
    // turn.Turn(velocity), after every draw. The identity (the default) changes nothing.
    void SetEmissionTurn(const Placement& turn) { emissionTurn = turn; }
    const Placement& EmissionTurn() const { return emissionTurn; }
    // Added to each new particle's velocity, after the turn, as float sums, while set (events
    // set it for the particles they set off).
    void SetInheritedVelocity(std::optional<Vector2> velocity) { inherited = velocity; }
    float AngleMin() const { return angleMin; }
    float AngleMax() const { return angleMax; }

  protected:
    // For the shaped emitters, which share the speed band, the angle range and the batch size.
    bool PoolFull() const { return ParticleCount() == ParticleCapacity(); }
    // The speed of a new particle: speed, or one draw from the band around it when the spread
    // is not 0, the sum rounded to a float.
    float DrawSpeed() const;
    // (cos(angle), sin(angle)), each computed in double precision and rounded to a float.
    static Vector2 AngleDirection(float angle);
    // Takes the next free record for a particle at point heading along direction: velocity
    // (direction.x * s, direction.y * s) with s from DrawSpeed, age 0, then its lifetime offset
    // and its traits.
    // False, with no draw, when the pool is full.
    bool AppendParticle(Vector2 point, Vector2 direction);

  private:
    Vector2 position;
    Placement emissionTurn;
    std::optional<Vector2> inherited;
    std::int32_t emitCount = 1;
    float speed = 0.0f;
    float speedSpread = 0.0f;
    float angleMin = 0.0f;
    // One unit in the last place above the float nearest 2 pi: the full circle, both ends.
    float angleMax = 6.283186f;
};

}  // namespace nimbrel
