#pragma once

#include <array>
#include <cstddef>
#include <mutex>

namespace nimbrel {

// The status line that the simulation tick writes and the drawing reads on another thread,
// passed whole: a reader always gets one complete line as it was stored, never a mix of two.
class SharedStatusLine {
  public:
    static constexpr std::size_t kCapacity = 128;  // bytes, NUL included
    using Text = std::array<char, kCapacity>;

    // Copies the NUL-terminated text, cut to kCapacity - 1 characters.
    void Store(const char* text);
    // A copy of the current line, NUL-terminated; empty (all zero) before the first Store.
    Text Load() const;

  private:
    mutable std::mutex mutex;
    Text text{};
};

}  // namespace nimbrel
