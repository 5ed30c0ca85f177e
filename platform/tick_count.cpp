#include <nimbrel/platform/tick_count.h>

#include <atomic>
#include <chrono>

namespace nimbrel {

namespace {
std::atomic<TickSource> tickSource{nullptr};
}

std::uint32_t SteadyClockTicks() {
    const auto sinceEpoch = std::chrono::steady_clock::now().time_since_epoch();
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch);
    // Keeping the low 32 bits is the wrap of the tick count (unsigned conversion is modular).
    return static_cast<std::uint32_t>(milliseconds.count());
}

std::uint32_t TickCount() {
    const TickSource source = tickSource.load(std::memory_order_acquire);
    return source != nullptr ? source() : SteadyClockTicks();
}

void SetTickSource(TickSource source) {
    tickSource.store(source, std::memory_order_release);
}

}  // namespace nimbrel
