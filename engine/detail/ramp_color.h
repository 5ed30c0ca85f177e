#pragma once

#include <cstdint>

#include <nimbrel/engine/detail/truncation.h>
#include <nimbrel/engine/rgb_color.h>

namespace nimbrel::detail {
namespace {  // internal linkage, as truncation.h says why

// The rule of RampColor (particle_look.h), inline for the engine's and the drawing library's own
// files, which are built with the engine's floating-point flags: the drawing loop of the
// classic look is several times quicker with its three divisions in the loop than behind a call.
inline std::uint8_t RampComponent(std::uint8_t start, std::uint8_t end, std::int32_t age,
                                  std::int32_t lifetime) {
    const std::int32_t delta = static_cast<std::int32_t>(end) - static_cast<std::int32_t>(start);
    const double quotient = static_cast<double>(delta) *
                            static_cast<double>(static_cast<float>(age)) /
                            static_cast<double>(static_cast<float>(lifetime));
    const std::int32_t offset = TruncateToInt32(quotient).value_or(0);
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(start) +
                                     static_cast<std::uint32_t>(offset));
}

inline RgbColor InlineRampColor(RgbColor start, RgbColor end, std::int32_t age,
                                std::int32_t lifetime) {
    return RgbColor{RampComponent(start.red, end.red, age, lifetime),
                    RampComponent(start.green, end.green, age, lifetime),
                    RampComponent(start.blue, end.blue, age, lifetime)};
}

}  // namespace
}  // namespace nimbrel::detail
