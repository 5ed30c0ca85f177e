#pragma once

#include <cstdint>

#include <nimbrel/platform/platform_window.h>
#include <nimbrel/platform/window_system.h>

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Window;

namespace nimbrel {

// An SDL surface over source's pixels, not copying them; null for an empty surface. The caller
// frees it (SDL_FreeSurface) before source goes.
SDL_Surface* ViewOf(const Surface& source);

// A top-level SDL2 window. SDL places and sizes the client area; this class keeps the outer
// rectangle that the rest of the program sees by adding the frame borders the window manager
// reports (none without a window manager).
class SdlWindow final : public PlatformWindow {
  public:
    // Takes ownership of window. The class and the title must outlive this object. With gpu,
    // the window shows everything through an SDL_Renderer: an accelerated one where the machine
    // has one, SDL's software renderer otherwise (and plain surface copies if neither can be
    // made).
    SdlWindow(SDL_Window* window, const WindowClass& windowClass, WindowSystem& system,
              bool gpu = false);
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    Rect WindowRect() const override;
    Rect ClientRect() const override;
    bool Present(const Surface& source, std::int32_t width, std::int32_t height) override;
    bool PresentLayers(const Surface& source, std::int32_t width, std::int32_t height,
                       const GeometryLayer* layers, std::int32_t layerCount, const Rect* onTop,
                       std::int32_t onTopCount) override;
    // The SDL_Renderer's name ("opengl", "software"...), or null without one.
    const char* GpuRendererName() const override;
    WindowProcedure Procedure() const override { return windowClass.procedure; }
    WindowSystem& System() override { return system; }
    void Destroy() override;
    bool IsDestroyed() const override { return window == nullptr; }

    // SDL's id of the window; 0 after Destroy.
    std::uint32_t Id() const;
    // Sizes the client area so that the outer size becomes width by height with the frame known
    // now. The position stays where the window manager put the frame.
    void SizeOuter(std::int32_t width, std::int32_t height);
    // Whether the pointer is over the window's client area.
    bool HasMouseFocus() const;
    // A client position as a screen position (saturated to 32 bits).
    Point ClientToScreen(int x, int y) const;
    // Whether a window manager has reported a frame around the window yet.
    bool HasFrame() const;
    // Shows the class background until the first Present.
    void FillBackground();

  private:
    struct Borders {
        int top = 0;
        int left = 0;
        int bottom = 0;
        int right = 0;
    };
    Borders FrameBorders() const;
    // An SDL view of source's pixels, remade only when the pixels move or change size.
    SDL_Surface* View(const Surface& source);

    // Copies source into the renderer's texture and draws it; false when that fails.
    bool RenderSurface(const Surface& source, std::int32_t width, std::int32_t height);
    // The disc texture of round layers; null when it cannot be made.
    SDL_Texture* Disc();
    void ReleaseRenderer();

    SDL_Window* window;
    WindowClass windowClass;
    WindowSystem& system;
    SDL_Surface* view = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;  // the presented surface, remade when its size changes
    SDL_Texture* disc = nullptr;     // for round layers, made at the first
    std::int32_t textureWidth = 0;
    std::int32_t textureHeight = 0;
};

}  // namespace nimbrel
