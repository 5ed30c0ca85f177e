#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/sdl_window.h"
#include "platform/window_system.h"

union SDL_Event;

namespace nimbrel {

// The window system over SDL2's video subsystem, started by the first CreateWindow (so a
// program without a display fails there, with SDL's reason in LastError). One window at a time.
// Messages come from SDL's event queue, translated:
// - a close request (the window's close button, the window manager, or SDL's quit event on
//   SIGINT/SIGTERM) -> WM_CLOSE;
// - exposure -> WM_PAINT; moved or size changed -> WM_WINDOWPOSCHANGED;
// - Return, keypad Enter and Space pressed, auto-repeat included -> WM_KEYDOWN (WM_SYSKEYDOWN
//   with Alt held);
// - pointer motion over the client area -> WM_MOUSEMOVE.
// Every other event is consumed here and delivers nothing.
class SdlWindowSystem final : public WindowSystem {
  public:
    SdlWindowSystem();
    ~SdlWindowSystem();
    SdlWindowSystem(const SdlWindowSystem&) = delete;
    SdlWindowSystem& operator=(const SdlWindowSystem&) = delete;

    PlatformWindow* CreateWindow(const WindowClass& windowClass, const char* title,
                                 WindowStyle style, std::int32_t x, std::int32_t y,
                                 std::int32_t width, std::int32_t height) override;
    const char* LastError() const override { return lastError.c_str(); }

    bool PeekMessage(WindowMessage& message) override;
    void PostQuitMessage(std::int32_t exitCode) override;
    Point CursorPosition() override;

    const Surface* LoadIcon(const char* name) const override;
    // Makes an icon available to LoadIcon under name; the surface must outlive the system.
    void AddIcon(std::string name, const Surface& icon);

  private:
    bool StartVideo(const char* className);
    bool Translate(const SDL_Event& event, WindowMessage& message);

    std::string lastError;
    bool videoStarted = false;
    std::unique_ptr<SdlWindow> window;
    bool quitPosted = false;
    std::int32_t quitCode = 0;
    std::vector<std::pair<std::string, const Surface*>> icons;
};

}  // namespace nimbrel
