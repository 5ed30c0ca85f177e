#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nimbrel/platform/sdl_window.h>
#include <nimbrel/platform/window_system.h>

namespace nimbrel {

// The window system over SDL2's video subsystem, started by the first CreateWindow (so a
// program without a display fails there, with SDL's reason in LastError). One window at a time.
// Messages come from SDL's event queue as TranslateEvent turns them into ours; events it has
// no message for are consumed and deliver nothing.
class SdlWindowSystem final : public WindowSystem {
  public:
    // With gpu, its windows show their frames through an SDL_Renderer and can draw geometry
    // layers (PresentLayers).
    explicit SdlWindowSystem(bool gpu = false);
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

    std::string lastError;
    bool videoStarted = false;
    bool gpu = false;
    // Every window made, kept until the system goes so that no handle to one dangles; the last
    // is the one shown.
    std::vector<std::unique_ptr<SdlWindow>> windows;
    SdlWindow* window = nullptr;
    bool quitPosted = false;
    std::int32_t quitCode = 0;
    std::vector<std::pair<std::string, const Surface*>> icons;
};

}  // namespace nimbrel
