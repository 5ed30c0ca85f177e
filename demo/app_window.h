#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include <nimbrel/platform/platform_window.h>
#include <nimbrel/platform/surface.h>
#include <nimbrel/platform/window_system.h>
#include "demo/particle_layers.h"

namespace nimbrel {

// The demo's one top-level window with its back buffer: an off-screen Surface of the window's
// outer size into which every frame is drawn whole and then copied to the window in one
// transfer. Only the client-sized top-left part of the buffer is cleared and shown.
//
// Use, in this order: SetClassName, SetTitle, SetupClass, LoadClassIcon, Create. After that the
// window procedure calls OnPositionChanged on every move or resize, which rebuilds the back
// buffer. Before Create has built the first back buffer, Clear, WriteText, Present and
// BackBuffer do nothing (BackBuffer answers null).
//
// Main thread only; takes no locks.
class AppWindow {
  public:
    AppWindow() = default;
    AppWindow(const AppWindow&) = delete;
    AppWindow& operator=(const AppWindow&) = delete;

    // Not copied: the texts must outlive the window. The class name comes before SetupClass,
    // which puts it in the class record; the title before Create.
    void SetClassName(const char* name) { className = name; }
    void SetTitle(const char* text) { title = text; }

    // Fills the class record (no icon yet) and the placement: the outer rectangle at (x, y),
    // width by height pixels, frame included. Colours are packed red + 256 green + 65536 blue;
    // the background is what Clear fills with. secondColor is kept and not used.
    void SetupClass(WindowSystem* instance, WindowProcedure procedure, PackedColor backgroundColor,
                    PackedColor secondColor, std::int32_t x, std::int32_t y, std::int32_t width,
                    std::int32_t height);
    // The class's icon: the one of that name that the instance given to SetupClass has, or none
    // (the system's default icon). Between SetupClass and Create.
    void LoadClassIcon(const char* name);

    // Creates and shows the window at the placement and builds the first back buffer.
    // styleSelector 1 makes a borderless window; 0, and anything else, a framed one.
    // Returns 1, or 0 when the window could not be made (instance->LastError() says why; no back
    // buffer is made then).
    std::int32_t Create(WindowSystem* instance, std::int32_t styleSelector);

    // Reads the window's rectangles again and, once created, rebuilds the back buffer at the
    // new outer size; the old contents are lost. Does nothing before the window exists.
    void OnPositionChanged();

    // Fills the client-sized part of the back buffer with the background colour.
    bool Clear();
    // Draws text (NUL-terminated) into the back buffer with its top-left corner at (x, y), in the
    // built-in font: black on an opaque white background. On the GPU the text's box is shown
    // over the particle layers too (up to kTextsOnTop texts a frame, counted from Clear).
    bool WriteText(const char* text, std::int32_t x, std::int32_t y);
    // Copies the whole back buffer to the window, which clips it to the client area.
    bool Present();
    // Draw the particles of pixel-mode emitters on the GPU (GpuLayers), over the back buffer.
    // Off by default; the window system must make windows with a GPU renderer.
    void SetDrawsOnGpu(bool onGpu) { drawsOnGpu = onGpu; }
    bool DrawsOnGpu() const { return drawsOnGpu; }
    // The GPU's share of the frame being drawn.
    ParticleLayers& GpuLayers() { return gpuLayers; }
    // As Present, then draws GpuLayers over the back buffer on the GPU and the texts written
    // since Clear over them.
    bool PresentWithLayers();
    // The status line, the error line of an effect file and the line of an effect's keys.
    static constexpr std::size_t kTextsOnTop = 3;
    // Null until the first back buffer exists (or when it could not be allocated).
    Surface* BackBuffer() { return backBuffer ? &*backBuffer : nullptr; }

    // Right edge of the window in screen coordinates minus the client width: the cursor's screen
    // x minus this is its client x shifted left by the width of the right frame border.
    std::int32_t OffsetX() const;
    // Bottom edge minus the client height, the same way.
    std::int32_t OffsetY() const;

    // The platform window; null before Create.
    PlatformWindow* Handle() const { return hwnd; }
    const WindowClass& Class() const { return windowClass; }
    // The whole window in screen coordinates: the placement until the first OnPositionChanged.
    const Rect& WindowRectangle() const { return windowRect; }
    // The client area in client coordinates (left and top 0).
    const Rect& ClientRectangle() const { return clientRect; }
    // The outer size: that of the back buffer and of every transfer to the window.
    std::int32_t Width() const { return width; }
    std::int32_t Height() const { return height; }
    PackedColor BackgroundColor() const { return backgroundColor; }
    PackedColor SecondColor() const { return secondColor; }
    bool Created() const { return created; }

  private:
    void BuildBackBuffer();

    PlatformWindow* hwnd = nullptr;
    WindowSystem* instance = nullptr;
    Rect clientRect;
    const char* title = nullptr;
    const char* className = nullptr;
    WindowClass windowClass;
    std::optional<Surface> backBuffer;
    PackedColor backgroundColor = 0;
    PackedColor secondColor = 0xFFFFFFu;
    Rect windowRect{0, 0, 200, 200};
    std::int32_t width = 200;
    std::int32_t height = 200;
    bool created = false;
    bool drawsOnGpu = false;
    ParticleLayers gpuLayers;
    std::array<Rect, kTextsOnTop> textBoxes;
    std::size_t textCount = 0;
};

}  // namespace nimbrel
