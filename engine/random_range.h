#pragma once

#include <cstdint>

namespace nimbrel {

// The engine's only source of randomness: a linear congruential generator with 15-bit output
// and one 32-bit state per thread. Every thread's state starts at 1 and is never reseeded, so
// each run replays the same sequence; the first draws of a fresh thread are 41, 18467, 6334.
// Draws on different threads neither need a lock nor disturb each other.
std::int32_t NextRandomDraw();

// The calling thread's generator state, and its replacement: what a saved state holds of the
// random source, so that the draws after a restore are the draws after the save.
std::uint32_t RandomState();
void SetRandomState(std::uint32_t state);

// Largest value NextRandomDraw returns.
inline constexpr std::int32_t kRandomDrawMax = 32767;

// A float between low and high inclusive (either order) from exactly one draw.
float RandomRange(float low, float high);

}  // namespace nimbrel
