#pragma once

#include <cstdint>

namespace nimbrel {

// A colour with its opacity: alpha 255 is opaque, 0 fully transparent.
struct RgbaColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;

    friend bool operator==(const RgbaColor&, const RgbaColor&) = default;
};

}  // namespace nimbrel
