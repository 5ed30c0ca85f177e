#pragma once

#include <cstdint>

namespace nimbrel {

// Where TickCount reads its milliseconds from.
using TickSource = std::uint32_t (*)();

// Milliseconds of a steady clock as an unsigned 32-bit value. It wraps after about 49.7 days:
// always take differences of two readings in unsigned 32-bit arithmetic, never compare them.
std::uint32_t TickCount();

// The steady clock that TickCount reads unless another source has been set.
std::uint32_t SteadyClockTicks();

// Makes TickCount read source instead, from every thread; null restores the steady clock.
// For tests and for runs on a clock of their own (the headless runner). Safe to call while other
// threads read ticks, but the source itself must then be safe to call from any thread.
void SetTickSource(TickSource source);

}  // namespace nimbrel
