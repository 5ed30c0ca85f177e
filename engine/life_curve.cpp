/*
 * Builds a checked piecewise linear curve and evaluates it at an age. The constructor validates
 * the stops and keeps their positions in a separate array as well, which At hands to
 * FindLifeSegment.
 */
#include <nimbrel/engine/life_curve.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include <nimbrel/engine/life_segment.h>

namespace nimbrel {

LifeCurve::LifeCurve(const CurveStop* given, std::int32_t givenCount) {
    if (given == nullptr && givenCount > 0) {
        throw std::invalid_argument("nimbrel::LifeCurve: " + std::to_string(givenCount) +
                                    " stops at a null pointer");
    }
    std::array<float, kMaxStops> checked{};
    // Copies at most kMaxStops positions so that checked cannot overflow; CheckStopPositions still
    // gets the full count and throws when it is too large.
    for (std::int32_t k = 0; k < givenCount && k < kMaxStops; ++k) {
        checked[k] = given[k].position;
    }
    CheckStopPositions(checked.data(), givenCount, "nimbrel::LifeCurve");
    for (std::int32_t k = 0; k < givenCount; ++k) {
        if (!std::isfinite(given[k].value)) {
            throw std::invalid_argument("nimbrel::LifeCurve: the value of stop " +
                                        std::to_string(k) + " is not finite");
        }
        stops[k] = given[k];
    }
    positions = checked;
    count = givenCount;
}

// Any longer list counts as 9, which is still refused.
LifeCurve::LifeCurve(std::initializer_list<CurveStop> list)
    : LifeCurve(list.begin(), static_cast<std::int32_t>(list.size() > 9 ? 9 : list.size())) {}

float LifeCurve::At(std::int32_t age, std::int32_t lifetime) const {
    const LifeSegment segment = FindLifeSegment(positions.data(), count, age, lifetime);
    if (segment.place != LifeSegment::Place::Inside) {
        return stops[segment.index].value;
    }
    const double v0 = static_cast<double>(stops[segment.index].value);
    const double v1 = static_cast<double>(stops[segment.index + 1].value);
    // From value 2 to 6, with along 5 and width 10: 2 + 4 * 5 / 10 = 4.
    return static_cast<float>(v0 + (v1 - v0) * segment.along / segment.width);
}

}  // namespace nimbrel
