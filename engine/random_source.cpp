/*
 * Mixes seeds into starting states, scales draws to float ranges and keeps one source per thread.
 */
#include <nimbrel/engine/random_source.h>

namespace nimbrel {

std::uint32_t RandomSource::StateOfSeed(std::uint64_t seed) {
    std::uint32_t s = static_cast<std::uint32_t>(seed) ^ static_cast<std::uint32_t>(seed >> 32);
    s ^= s >> 16;
    s *= 0x7FEB352Du;
    s ^= s >> 15;
    s *= 0x846CA68Bu;
    s ^= s >> 16;
    return s;
}

float RandomSource::Range(float low, float high) {
    // Drawn whatever low and high are, so a band with equal ends still uses up one draw.
    const std::int32_t draw = NextDraw();
    // The divisor is the largest draw, so both ends of the range are reachable.
    const float t = static_cast<float>(static_cast<double>(draw) / static_cast<double>(kDrawMax));
    return static_cast<float>(static_cast<double>(low) +
                              (static_cast<double>(high) - static_cast<double>(low)) *
                                  static_cast<double>(t));
}

RandomSource& ThreadRandomSource() {
    // Built at a thread's first call and destroyed with it.
    thread_local RandomSource source;
    return source;
}

}  // namespace nimbrel
