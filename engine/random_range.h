#pragma once

#include <cstdint>

#include <nimbrel/engine/random_source.h>

namespace nimbrel {

// Draws from the calling thread's source (ThreadRandomSource, random_source.h): one state per
// thread, starting at 1 and never reseeded, so that the first draws of a thread are 41, 18467,
// 6334. Draws on different threads neither need a lock nor disturb each other. A scene's
// emitters draw from the scene's own source instead.
std::int32_t NextRandomDraw();

// Largest value NextRandomDraw returns.
inline constexpr std::int32_t kRandomDrawMax = RandomSource::kDrawMax;

// A float between low and high inclusive (either order) from exactly one draw of the thread's
// source (RandomSource::Range).
float RandomRange(float low, float high);

}  // namespace nimbrel
