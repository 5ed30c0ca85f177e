/*
 * Manages one window and the off-screen surface its frames are drawn into. Create makes the window
 * and the first buffer, and OnPositionChanged replaces that buffer at the new outer size. A frame
 * then runs from Clear through WriteText to Present or PresentWithLayers, and each of these
 * returns false while there is no buffer.
 */
#include "demo/app_window.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <string_view>

#include <nimbrel/platform/bitmap_font.h>

namespace nimbrel {
namespace {

// Rectangles come from the system (or a caller's placement) and are not trusted to keep their
// sums and differences inside 32 bits: those are taken in 64 bits and saturated.
std::int32_t Saturate(std::int64_t value) {
    // Sum(2147483647, 1) arrives here as 2147483648 and comes back as 2147483647 instead of
    // wrapping to a negative edge.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::int32_t Sum(std::int32_t a, std::int32_t b) {
    return Saturate(static_cast<std::int64_t>(a) + b);
}

std::int32_t Difference(std::int32_t a, std::int32_t b) {
    return Saturate(static_cast<std::int64_t>(a) - b);
}

WindowStyle StyleFor(std::int32_t styleSelector) {
    return styleSelector == 1 ? WindowStyle::Borderless : WindowStyle::Framed;
}

}  // namespace

void AppWindow::SetupClass(WindowSystem* instance, WindowProcedure procedure,
                           PackedColor backgroundColor, PackedColor secondColor, std::int32_t x,
                           std::int32_t y, std::int32_t width, std::int32_t height) {
    // Starting from an empty record also drops an icon loaded earlier, so LoadClassIcon has to
    // follow this call.
    windowClass = WindowClass{};
    windowClass.className = className;
    windowClass.procedure = procedure;
    windowClass.instance = instance;
    windowClass.background = backgroundColor;
    this->backgroundColor = backgroundColor;
    this->secondColor = secondColor;
    windowRect = Rect{x, y, Sum(x, width), Sum(y, height)};
    this->width = width;
    this->height = height;
}

void AppWindow::LoadClassIcon(const char* name) {
    const WindowSystem* module = windowClass.instance;
    windowClass.icon = module != nullptr ? module->LoadIcon(name) : nullptr;
}

std::int32_t AppWindow::Create(WindowSystem* instance, std::int32_t styleSelector) {
    this->instance = instance;
    if (instance == nullptr) {
        return 0;
    }
    PlatformWindow* window = instance->CreateWindow(windowClass, title, StyleFor(styleSelector),
                                                    windowRect.left, windowRect.top, width, height);
    if (window == nullptr) {
        return 0;
    }
    // Set only after CreateWindow returns, so a position change reported during that call finds
    // hwnd null and leaves the placement alone.
    hwnd = window;
    BuildBackBuffer();
    clientRect = hwnd->ClientRect();
    created = true;
    // Success means the window exists; the back buffer may still be missing if its allocation
    // failed.
    return 1;
}

void AppWindow::OnPositionChanged() {
    if (hwnd == nullptr) {
        return;  // still inside Create
    }
    windowRect = hwnd->WindowRect();
    width = Difference(windowRect.right, windowRect.left);
    height = Difference(windowRect.bottom, windowRect.top);
    clientRect = hwnd->ClientRect();
    if (!created) {
        return;  // Create builds the first back buffer
    }
    BuildBackBuffer();
}

// Leaves a buffer of exactly width by height, or none. Callers should ask BackBuffer again
// afterwards, as it may have become null.
void AppWindow::BuildBackBuffer() {
    backBuffer.reset();
    try {
        backBuffer.emplace(width, height);
    } catch (const std::exception&) {
        // A size the system reports but that cannot be allocated (or is negative): frames stay
        // undrawn until the next position change brings a size that fits.
        backBuffer.reset();
    }
}

bool AppWindow::Clear() {
    if (!backBuffer) {
        return false;
    }
    backBuffer->FillRect(clientRect.left, clientRect.top, clientRect.right, clientRect.bottom,
                         backgroundColor);
    // Frees the slots for the new frame's texts; without this, the boxes of earlier frames would
    // keep them occupied.
    textCount = 0;
    return true;
}

bool AppWindow::WriteText(const char* text, std::int32_t x, std::int32_t y) {
    if (!backBuffer || text == nullptr) {
        return false;
    }
    const std::string_view line(text);
    backBuffer->DrawText(x, y, line);
    if (textCount < textBoxes.size()) {
        // The box that DrawText filled: one cell a character, saturated like the rectangles.
        const std::int64_t width = static_cast<std::int64_t>(line.size()) * BitmapFont::kCellWidth;
        // A third text since Clear is still drawn into the buffer and still returns true, but gets
        // no box here, so PresentWithLayers does not pass it on.
        textBoxes[textCount++] = Rect{x, y, Saturate(x + width), Sum(y, BitmapFont::kCellHeight)};
    }
    return true;
}

bool AppWindow::Present() {
    if (!backBuffer || hwnd == nullptr) {
        return false;
    }
    return hwnd->Present(*backBuffer, width, height);
}

bool AppWindow::PresentWithLayers() {
    if (!backBuffer || hwnd == nullptr) {
        return false;
    }
    return hwnd->PresentLayers(*backBuffer, width, height, gpuLayers.Layers(),
                               gpuLayers.LayerCount(), textBoxes.data(),
                               static_cast<std::int32_t>(textCount));
}

// With the window spanning 100 to 916, a client width of 800 and 8-pixel side borders, this gives
// 116. The client's left edge, at screen x 108, then maps to -8.
std::int32_t AppWindow::OffsetX() const {
    return Difference(windowRect.right, clientRect.right);
}

std::int32_t AppWindow::OffsetY() const {
    return Difference(windowRect.bottom, clientRect.bottom);
}

}  // namespace nimbrel
