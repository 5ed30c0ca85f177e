#pragma once

#include <cstdint>

namespace nimbrel {

// The engine's generator of random numbers: a linear congruential generator on one 32-bit
// state with 15-bit draws. Each draw first advances the state,
//   state = state * 214013 + 2531011 (mod 2^32),
// then answers bits 16 to 30 of it, (state >> 16) & 0x7fff, from 0 to kDrawMax. From the
// default state 1 the first draws are 41, 18467, 6334.
//
// A source belongs to whoever plays a scene (EffectScene, the Water scene): its emitters draw
// from it in the order they emit, so the same inputs give the same particles on any thread.
// An emitter given no source draws from its thread's (ThreadRandomSource, random_range.h).
// Not synchronised: draws from one source must not overlap.
class RandomSource {
  public:
    // Largest value NextDraw returns.
    static constexpr std::int32_t kDrawMax = 32767;
    // The state of a source made without a seed, and of every scene without one.
    static constexpr std::uint32_t kDefaultState = 1;

    // A source at the default state, 1.
    RandomSource() = default;

    // The state a seed starts a source at. A 64-bit seed is first folded to 32 bits,
    // s = low 32 bits XOR high 32 bits (so a seed below 2^32 is itself), then mixed, with
    // unsigned 32-bit arithmetic modulo 2^32:
    //   s ^= s >> 16; s *= 0x7FEB352D; s ^= s >> 15; s *= 0x846CA68B; s ^= s >> 16;
    // and the state is s. The mix is one-to-one on 32 bits, so every seed from 0 to 2^32 - 1
    // starts its own sequence, and neighbouring seeds start unrelated ones. The seed
    // 3333435854 gives the default state 1; seed 0 gives state 0.
    static std::uint32_t StateOfSeed(std::uint64_t seed);
    // A source at StateOfSeed(seed).
    static RandomSource FromSeed(std::uint64_t seed) {
        RandomSource source;
        source.state = StateOfSeed(seed);
        return source;
    }

    // Advances the state and answers the next draw, 0 to kDrawMax.
    std::int32_t NextDraw() {
        state = state * 214013u + 2531011u;
        return static_cast<std::int32_t>((state >> 16) & 0x7fffu);
    }
    // A float between low and high inclusive (either order) from exactly one draw d:
    // t = float(double(d) / 32767), then float(double(low) + (double(high) - double(low)) *
    // double(t)).
    float Range(float low, float high);

    // The raw state, which decides every later draw: State() after n draws, given to SetState,
    // repeats the draws from n on.
    std::uint32_t State() const { return state; }
    void SetState(std::uint32_t value) { state = value; }
    // Starts over at StateOfSeed(seed).
    void Reseed(std::uint64_t seed) { state = StateOfSeed(seed); }

  private:
    std::uint32_t state = kDefaultState;
};

// The source of the calling thread, for the emitters that are given none and for the free
// functions of random_range.h: one per thread, at the default state when the thread first uses
// it, and never reset by the engine.
RandomSource& ThreadRandomSource();

}  // namespace nimbrel
