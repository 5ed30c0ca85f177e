#pragma once

#include <cstdint>

#include <nimbrel/engine/spot_emitter.h>
#include <nimbrel/engine/vector2.h>

namespace nimbrel {

// Where a shaped emitter's particles head.
enum class EmissionDirection : std::uint8_t {
    AngleRange,  // a random angle from the angle range, as the spot emitter draws it
    Outward,     // away from the shape, as each shape defines it; no draw
};

// The base of the emitters that place new particles over a shape around the emission point
// instead of on it: everything else (speed band, angle range, emit count, lifetime spread,
// following a parent as its child) is the spot emitter's.
//
// Every draw is from the emitter's source (Emitter::SetRandomSource); Range(low, high) in the
// shapes' rules is that source's RandomSource::Range, one draw. The draws of one particle, in
// order: none when the pool is full (Emit then returns false at once); the shape's placement
// draws; the angle's draw with EmissionDirection::AngleRange; the speed's unless the speed
// spread is 0; the lifetime's unless the lifetime spread is 0. The velocity is
// (direction.x * s, direction.y * s), each product rounded to a float.
class ShapeEmitter : public SpotEmitter {
  public:
    void SetDirection(EmissionDirection direction) { this->direction = direction; }
    EmissionDirection Direction() const { return direction; }
    // The same as Direction(), under its first name.
    EmissionDirection GetDirection() const { return direction; }

  protected:
    ShapeEmitter(const char* name, std::int32_t particleCapacity, std::int32_t warpCapacity)
        : SpotEmitter(name, particleCapacity, warpCapacity) {}
    ~ShapeEmitter() = default;

    // Appends a particle at point, heading outward or along a drawn angle.
    bool EmitAt(Vector2 point, Vector2 outward);

  private:
    EmissionDirection direction = EmissionDirection::AngleRange;
};

}  // namespace nimbrel
