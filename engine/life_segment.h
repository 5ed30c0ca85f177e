#pragma once

#include <cstdint>

namespace nimbrel {

// Where an age falls among the stops of a curve over life. Stop k sits at the age
// a(k) = double(position k) * double(float(lifetime)); the age itself is A = double(float(age)).
struct LifeSegment {
    enum class Place { First, Inside, Last };
    Place place = Place::First;
    // Inside: the segment from stop index to stop index + 1, with A - a(index) and
    // a(index + 1) - a(index) (> 0), each one double operation.
    std::int32_t index = 0;
    double along = 0.0;
    double width = 0.0;
};

// The rule shared by ColorGradient and LifeCurve, for count (1 to 8) sorted positions:
// - A <= a(0) (lifetime 0 included, whatever the age), or a single stop: First, the first stop;
// - A >= a(count - 1): Last, the last stop;
// - otherwise the segment of the last stop k with a(k) <= A. Stops at the same position make a
//   step: the later one holds from that age on.
// NaN ages cannot occur: A comes from an integer.
LifeSegment FindLifeSegment(const float* positions, std::int32_t count, std::int32_t age,
                            std::int32_t lifetime);

// Throws std::invalid_argument unless 1 <= count <= 8 and the positions are finite, within
// [0, 1] and non-decreasing. what names the caller in the message.
void CheckStopPositions(const float* positions, std::int32_t count, const char* what);

}  // namespace nimbrel
