#pragma once

#include <cstdint>

#include <nimbrel/engine/shape_emitter.h>

namespace nimbrel {

// Emits over a ring (or a disc, inner radius 0, or a circle, both radii equal) around the
// emission point p, within an arc of angles (radians, 0 pointing right, growing clockwise on
// the screen; the full circle by default).
//
// Placement: a = Range(arcMin, arcMax), one draw; the radius r is innerRadius when both
// radii are equal (no draw), otherwise with u = Range(0, 1), one draw,
// r = float(sqrt(ri * ri + u * (ro * ro - ri * ri))) in double precision from the floats, which
// spreads the particles evenly over the ring's area. With (c, s) the angle's direction, each of
// cos and sin computed in double precision and rounded to a float, the particle starts at
// (p.x + r * c, p.y + r * s), the product rounded to a float before the float addition.
// Outward is (c, s). An inner radius above the outer one gives the same band between them, the
// draw u reaching the inner radius at 0 and the outer at 1.
class RingEmitter : public ShapeEmitter {
  public:
    RingEmitter(const char* name, std::int32_t particleCapacity, std::int32_t warpCapacity)
        : ShapeEmitter(name, particleCapacity, warpCapacity) {}
    ~RingEmitter() = default;

    bool Emit() override;

    // Pixels.
    float& InnerRadius() { return innerRadius; }
    float& OuterRadius() { return outerRadius; }
    // The two ends need not be ordered; both are reachable.
    void SetArc(float minimum, float maximum) {
        arcMin = minimum;
        arcMax = maximum;
    }
    float InnerRadius() const { return innerRadius; }
    float OuterRadius() const { return outerRadius; }
    float ArcMin() const { return arcMin; }
    float ArcMax() const { return arcMax; }

  private:
    float innerRadius = 0.0f;
    float outerRadius = 0.0f;
    float arcMin = 0.0f;
    float arcMax = 6.283186f;
};

}  // namespace nimbrel
