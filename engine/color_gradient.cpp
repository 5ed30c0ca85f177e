/*
 * Checks and stores the stops of a colour gradient, and blends between two neighbouring stops for
 * a given age. The positions are kept a second time in an array of their own, the form in which
 * both the check and the segment search take them.
 */
#include <nimbrel/engine/color_gradient.h>

#include <stdexcept>
#include <string>

#include <nimbrel/engine/detail/truncation.h>
#include <nimbrel/engine/life_segment.h>

namespace nimbrel {

namespace {

// From 200 to 100 at a third of the way, the offset is -33.3, truncated to -33, and the result
// 167. The sum is unsigned: a negative offset wraps, and the narrowing to 8 bits brings it back.
std::uint8_t Between(std::uint8_t start, std::uint8_t end, double along, double width) {
    const std::int32_t delta = static_cast<std::int32_t>(end) - static_cast<std::int32_t>(start);
    const std::int32_t offset =
        detail::TruncateToInt32(static_cast<double>(delta) * along / width).value_or(0);
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(start) +
                                     static_cast<std::uint32_t>(offset));
}

}  // namespace

ColorGradient::ColorGradient(const ColorStop* given, std::int32_t givenCount) {
    if (given == nullptr && givenCount > 0) {
        throw std::invalid_argument("nimbrel::ColorGradient: " + std::to_string(givenCount) +
                                    " stops at a null pointer");
    }
    std::array<float, kMaxStops> checked{};
    for (std::int32_t k = 0; k < givenCount && k < kMaxStops; ++k) {
        checked[k] = given[k].position;
    }
    // Counts above 8 are refused before any stop is read past the eighth.
    CheckStopPositions(checked.data(), givenCount, "nimbrel::ColorGradient");
    // The check has passed, so the count is from 1 to 8 and fits the array.
    for (std::int32_t k = 0; k < givenCount; ++k) {
        stops[k] = given[k];
    }
    positions = checked;
    count = givenCount;
}

// A list longer than 9 is passed on as 9, already one too many, so it is still refused and the
// narrowing cannot wrap to a valid count.
ColorGradient::ColorGradient(std::initializer_list<ColorStop> list)
    : ColorGradient(list.begin(), static_cast<std::int32_t>(list.size() > 9 ? 9 : list.size())) {}

RgbaColor ColorGradient::At(std::int32_t age, std::int32_t lifetime) const {
    const LifeSegment segment = FindLifeSegment(positions.data(), count, age, lifetime);
    // Outside a segment the stop's colour is returned unblended; only Inside has a following stop
    // to read.
    if (segment.place != LifeSegment::Place::Inside) {
        return stops[segment.index].color;
    }
    const RgbaColor& s = stops[segment.index].color;
    const RgbaColor& e = stops[segment.index + 1].color;
    return RgbaColor{Between(s.red, e.red, segment.along, segment.width),
                     Between(s.green, e.green, segment.along, segment.width),
                     Between(s.blue, e.blue, segment.along, segment.width),
                     Between(s.alpha, e.alpha, segment.along, segment.width)};
}

}  // namespace nimbrel
