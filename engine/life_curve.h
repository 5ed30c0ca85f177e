#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

namespace nimbrel {

// One stop of a curve over life: at position (0 = emission, 1 = the end of the lifetime) the
// curve has value.
struct CurveStop {
    float position = 0.0f;
    float value = 0.0f;
};

// A value over a particle's life (its size in pixels, its opacity), piecewise linear between 1
// to 8 stops.
//
// The rule, for an age and a lifetime (FindLifeSegment in life_segment.h places the age):
// - before or at the first stop, and always for lifetime 0: the first stop's value;
// - at or after the last stop: the last stop's value;
// - between stops k and k + 1 with values v0 and v1: v0 + (v1 - v0) * along / width, evaluated
//   left to right in double precision from the floats and rounded to a float once.
class LifeCurve {
  public:
    static constexpr std::int32_t kMaxStops = 8;

    // Throws std::invalid_argument for no stops, stops at a null pointer, more than 8, a position
    // outside [0, 1] (NaN included), positions that go down, or a value that is not finite.
    LifeCurve(const CurveStop* stops, std::int32_t count);
    LifeCurve(std::initializer_list<CurveStop> stops);

    float At(std::int32_t age, std::int32_t lifetime) const;

    std::int32_t StopCount() const { return count; }
    const CurveStop& Stop(std::int32_t index) const { return stops[index]; }

  private:
    std::array<CurveStop, kMaxStops> stops{};
    std::array<float, kMaxStops> positions{};
    std::int32_t count = 0;
};

}  // namespace nimbrel
