#pragma once

#include <cstdint>

#include <nimbrel/platform/surface.h>

namespace nimbrel {

// The window of the headless runner: a black back buffer that is all client area, 1024 by 768
// unless an effect's picture size says otherwise, offsets that the script sets, and a Present
// that shows nothing. It offers what the frame steps of demo/frame.h need from a window.
class HeadlessWindow {
  public:
    static constexpr std::int32_t kWidth = 1024;
    static constexpr std::int32_t kHeight = 768;

    HeadlessWindow() = default;
    HeadlessWindow(std::int32_t width, std::int32_t height) : backBuffer(width, height) {}

    std::int32_t OffsetX() const { return offsetX; }
    std::int32_t OffsetY() const { return offsetY; }
    void SetOffsets(std::int32_t x, std::int32_t y) {
        offsetX = x;
        offsetY = y;
    }

    // Fills the client area with black.
    void Clear() {
        backBuffer.FillRect(0, 0, backBuffer.Width(), backBuffer.Height(), PackColor(0, 0, 0));
    }
    Surface* BackBuffer() { return &backBuffer; }
    const Surface& Picture() const { return backBuffer; }
    void WriteText(const char* text, std::int32_t x, std::int32_t y) {
        backBuffer.DrawText(x, y, text);
    }
    void Present() {}

  private:
    Surface backBuffer{kWidth, kHeight};
    std::int32_t offsetX = 0;
    std::int32_t offsetY = 0;
};

}  // namespace nimbrel
