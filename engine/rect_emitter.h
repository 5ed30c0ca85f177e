#pragma once

#include <cstdint>

#include <nimbrel/engine/shape_emitter.h>

namespace nimbrel {

// Emits over the width by height rectangle (pixels) centred on the emission point p.
//
// Placement, two draws: ox = Range(-0.5f * width, 0.5f * width), then
// oy = Range(-0.5f * height, 0.5f * height); the particle starts at (p.x + ox, p.y + oy),
// each one float addition, edges included. Outward is (ox, oy) normalised: away from the centre,
// (0, 0) at the centre itself. A rectangle of size 0 emits at p.
class RectEmitter : public ShapeEmitter {
  public:
    RectEmitter(const char* name, std::int32_t particleCapacity, std::int32_t warpCapacity)
        : ShapeEmitter(name, particleCapacity, warpCapacity) {}
    ~RectEmitter() = default;

    bool Emit() override;

    float& Width() { return width; }
    float& Height() { return height; }
    float Width() const { return width; }
    float Height() const { return height; }

  private:
    float width = 0.0f;
    float height = 0.0f;
};

}  // namespace nimbrel
