#include <nimbrel/engine/random_range.h>

namespace nimbrel {

namespace {
thread_local std::uint32_t randomState = 1;
}

std::int32_t NextRandomDraw() {
    randomState = randomState * 214013u + 2531011u;
    return static_cast<std::int32_t>((randomState >> 16) & 0x7fffu);
}

std::uint32_t RandomState() {
    return randomState;
}

void SetRandomState(std::uint32_t state) {
    randomState = state;
}

float RandomRange(float low, float high) {
    const std::int32_t draw = NextRandomDraw();
    // The divisor is the largest draw, so both ends of the range are reachable.
    const float t =
        static_cast<float>(static_cast<double>(draw) / static_cast<double>(kRandomDrawMax));
    return static_cast<float>(static_cast<double>(low) +
                              (static_cast<double>(high) - static_cast<double>(low)) *
                                  static_cast<double>(t));
}

}  // namespace nimbrel
