#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace nimbrel::detail {

// The rule shared by the warps that push particles from or around a point (the point
// attractor, alone and batched, and the vortex): where the force acts (the distance band) and
// how it falls off with distance. One copy, so that all keep the same bits.

// The distance band's top: maxRange, or infinity for a negative maxRange (no limit).
inline float BandTop(float maxRange) {
    return maxRange >= 0.0f ? maxRange : std::numeric_limits<float>::infinity();
}

// Whether the force acts at distance, within [minRange, top] (a negative minRange, no lower
// limit; each limit inclusive). A NaN distance acts, being neither beyond nor short of a limit.
// Without branches, so that loops over lanes turn into SIMD.
inline bool ActsAt(float distance, float top, float minRange) {
    const bool beyond = distance > top;
    const bool short_ = (minRange >= 0.0f) & (distance < minRange);
    return !(beyond | short_);
}

// 1 multiplied by r (above 1) times times, each product rounded to float, as the falloff is;
// once infinite it stays so. Costs at most a few million multiplications, whatever times is.
float RepeatedProduct(float r, std::int32_t times);

// Exponents up to which the falloff is multiplied out as it stands (the demo's are 1, 2 and 4);
// longer products take RepeatedProduct's shortcut.
constexpr std::int32_t kShortExponent = 64;

// How the force falls off at distance: (distance / 10) to the exponent past 10 pixels, as a
// repeated product rounded at every step (once infinite it stays infinite); 1 within 10 pixels,
// at a NaN distance and for an exponent of 0 or less.
inline float FalloffAt(float distance, std::int32_t exponent) {
    float falloff = 1.0f;
    if (exponent != 0) {
        const float r = static_cast<float>(static_cast<double>(distance) / 10.0);
        if (r > 1.0f) {
            if (exponent > kShortExponent) {
                return RepeatedProduct(r, exponent);
            }
            for (std::int32_t k = 0; k < exponent && !std::isinf(falloff); ++k) {
                falloff = falloff * r;
            }
        }
    }
    return falloff;
}

}  // namespace nimbrel::detail
