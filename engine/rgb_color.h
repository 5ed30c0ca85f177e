/*
 * A plain opaque colour of three bytes, black by default, compared component by component.
 */
#pragma once

#include <cstdint>

namespace nimbrel {

struct RgbColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    friend bool operator==(const RgbColor&, const RgbColor&) = default;
};

}  // namespace nimbrel
