#pragma once

#include <cstdint>

#include <nimbrel/engine/shape_emitter.h>
#include <nimbrel/engine/vector2.h>

namespace nimbrel {

// Emits along the segment from the emission point p to p + span (pixels).
//
// Placement, one draw: t = Range(0, 1); the particle starts at
// x = float(double(p.x) + double(t) * double(span.x)), y likewise, each rounded once.
// Outward is span turned a quarter clockwise on the screen, (-span.y, span.x), normalised:
// for a span to the right, down the screen. A span of (0, 0) emits at p, and outward is (0, 0).
class LineEmitter : public ShapeEmitter {
  public:
    LineEmitter(const char* name, std::int32_t particleCapacity, std::int32_t warpCapacity)
        : ShapeEmitter(name, particleCapacity, warpCapacity) {}
    ~LineEmitter() = default;

    bool Emit() override;

    float& SpanX() { return span.x; }
    float SpanX() const { return span.x; }
    float& SpanY() { return span.y; }
    float SpanY() const { return span.y; }
    Vector2 Span() const { return span; }

  private:
    Vector2 span;
};

}  // namespace nimbrel
