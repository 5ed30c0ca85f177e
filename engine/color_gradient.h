#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

#include <nimbrel/engine/rgba_color.h>

namespace nimbrel {

// One stop of a colour gradient: at position (0 = emission, 1 = the end of the lifetime) the
// particle shows color.
struct ColorStop {
    float position = 0.0f;
    RgbaColor color;
};

// A particle's colour over its life, piecewise linear between 1 to 8 stops.
//
// The rule, for an age and a lifetime (FindLifeSegment in life_segment.h places the age):
// - before or at the first stop, and always for lifetime 0: the first stop's colour;
// - at or after the last stop: the last stop's colour;
// - between stops k and k + 1, each of red, green, blue and alpha from that component s of stop
//   k and e of stop k + 1: delta = e - s (an integer, -255 to 255);
//   offset = double(delta) * along / width, left to right in double precision (along and width
//   as FindLifeSegment gives them), truncated toward zero (a quotient without a 32-bit integer
//   gives 0, which cannot happen for |along| < width); component = s + offset.
// With two stops at 0 and 1 this is exactly the emitter's two-colour ramp for every age from 0
// to the lifetime (the ages a particle lives through): along is the age and width the lifetime,
// both as floats.
class ColorGradient {
  public:
    static constexpr std::int32_t kMaxStops = 8;

    // Throws std::invalid_argument for no stops, stops at a null pointer, more than 8, a position
    // outside [0, 1] (NaN included) or positions that go down. Equal positions are allowed: a step
    // in colour.
    ColorGradient(const ColorStop* stops, std::int32_t count);
    ColorGradient(std::initializer_list<ColorStop> stops);

    RgbaColor At(std::int32_t age, std::int32_t lifetime) const;

    std::int32_t StopCount() const { return count; }
    const ColorStop& Stop(std::int32_t index) const { return stops[index]; }

  private:
    std::array<ColorStop, kMaxStops> stops{};
    std::array<float, kMaxStops> positions{};
    std::int32_t count = 0;
};

}  // namespace nimbrel
