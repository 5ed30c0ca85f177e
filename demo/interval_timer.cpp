#include "demo/interval_timer.h"

#include <nimbrel/platform/tick_count.h>

namespace nimbrel {

float TimeScale = 1.0f;

bool IntervalTimer::HasElapsed() {
    const std::uint32_t now = TickCount();
    const std::uint32_t elapsed = now - lastTick;
    // Not rounded back to float: 100 ms at a scale of 0.1f must wait past 10 ms.
    const double threshold = static_cast<double>(interval) * static_cast<double>(TimeScale);
    if (static_cast<double>(elapsed) >= threshold) {
        lastTick = now;
        return true;
    }
    return false;
}

}  // namespace nimbrel
