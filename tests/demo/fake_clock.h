#pragma once

#include <atomic>
#include <cstdint>

#include <nimbrel/platform/tick_count.h>

namespace nimbrel::testing {

// A tick count that tests set by hand: TickCount() answers `now` until it is changed.
inline std::atomic<std::uint32_t> fakeNow{0};
inline std::uint32_t FakeTicks() {
    return fakeNow.load();
}

// A tick count that moves one millisecond on at every reading, so a polling thread sees time
// pass deterministically however the machine schedules it. Callbacks may add more.
inline std::atomic<std::uint32_t> steppingNow{0};
inline std::uint32_t SteppingTicks() {
    return steppingNow.fetch_add(1);
}

// Installs a tick source for the life of the object.
class ScopedTickSource {
  public:
    explicit ScopedTickSource(TickSource source) { SetTickSource(source); }
    ~ScopedTickSource() { SetTickSource(nullptr); }
    ScopedTickSource(const ScopedTickSource&) = delete;
    ScopedTickSource& operator=(const ScopedTickSource&) = delete;
};

}  // namespace nimbrel::testing
