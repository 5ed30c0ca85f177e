#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cstdint>
#include <limits>

namespace nimbrel::fuzz {

// Floats that sit on the edges the engine must survive: signed zeros, NaN, infinities,
// denormals, the ends of the float range and of the 32-bit integer range, half pixels.
inline constexpr float kEdgeFloats[] = {
    0.0f,
    -0.0f,
    std::numeric_limits<float>::quiet_NaN(),
    -std::numeric_limits<float>::quiet_NaN(),
    std::numeric_limits<float>::infinity(),
    -std::numeric_limits<float>::infinity(),
    std::numeric_limits<float>::denorm_min(),
    -std::numeric_limits<float>::denorm_min(),
    std::numeric_limits<float>::min(),
    std::numeric_limits<float>::max(),
    -std::numeric_limits<float>::max(),
    2147483648.0f,   // 2^31: the first float past the int32 range
    -2147483648.0f,  // -2^31: still an int32
    2147483520.0f,   // the largest float below 2^31
    -2147483904.0f,  // the first float below -2^31
    0.5f,
    -0.5f,
    1.0f,
    -1.0f,
    0.999999940f,
    -0.999999940f,
};

// One float, drawn so that all kinds of values come up often: any bit pattern, an edge value,
// a pixel coordinate with a fraction of 1/16 in +-2048, or a small value with 1/256 steps.
inline float ConsumeFloat(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0:
            return std::bit_cast<float>(in.ConsumeIntegral<std::uint32_t>());
        case 1:
            return in.PickValueInArray(kEdgeFloats);
        case 2:
            return static_cast<float>(in.ConsumeIntegral<std::int16_t>()) / 16.0f;
        default:
            return static_cast<float>(in.ConsumeIntegral<std::int16_t>()) / 256.0f;
    }
}

// Any int32, with the extremes and small values much more likely than at random.
inline std::int32_t ConsumeInt(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 2)) {
        case 0:
            return in.ConsumeIntegral<std::int32_t>();
        case 1:
            return in.PickValueInArray({std::numeric_limits<std::int32_t>::min(),
                                        std::numeric_limits<std::int32_t>::min() + 1, -1, 0, 1,
                                        std::numeric_limits<std::int32_t>::max() - 1,
                                        std::numeric_limits<std::int32_t>::max()});
        default:
            return in.ConsumeIntegral<std::int8_t>();
    }
}

}  // namespace nimbrel::fuzz
