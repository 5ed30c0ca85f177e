#include <nimbrel/platform/sdl_window_system.h>

#include <SDL.h>

#include <nimbrel/platform/sdl_event_translation.h>
#include <nimbrel/platform/surface.h>

namespace nimbrel {
namespace {

// How long creation waits for a window manager to report the frame it put around the window.
constexpr Uint32 kFrameWaitMilliseconds = 300;

// SDL's drivers that need no display and show nothing.
bool IsOffScreen(const char* driver) {
    for (const char* name : {"offscreen", "dummy", "evdev"}) {
        if (SDL_strcasecmp(driver, name) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

SdlWindowSystem::SdlWindowSystem(bool gpu) : gpu(gpu) {}

SdlWindowSystem::~SdlWindowSystem() {
    windows.clear();
    if (videoStarted) {
        SDL_Quit();
    }
}

bool SdlWindowSystem::StartVideo(const char* className) {
    if (videoStarted) {
        return true;
    }
    // SDL reads the X11 window class from the environment when it opens the display.
    if (className != nullptr && SDL_getenv("SDL_VIDEO_X11_WMCLASS") == nullptr) {
        SDL_setenv("SDL_VIDEO_X11_WMCLASS", className, 0);
    }
    // Frames are drawn in software and copied whole, so a plain window surface is all we need;
    // the accelerated one would also recreate the window, which moves it under some window
    // managers.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");

    // A driver the user chose is used as it is.
    const char* chosen = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (chosen != nullptr && chosen[0] != '\0') {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            lastError = std::string("cannot open a display: ") + SDL_GetError();
            return false;
        }
        videoStarted = true;
        return true;
    }
    // Otherwise only drivers that show something on a screen: left to itself SDL would fall
    // back to a driver that draws nowhere, and the program would run with no window to see.
    std::string reasons;
    for (int index = 0; index < SDL_GetNumVideoDrivers(); ++index) {
        const char* driver = SDL_GetVideoDriver(index);
        if (IsOffScreen(driver)) {
            continue;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            videoStarted = true;
            return true;
        }
        reasons += (reasons.empty() ? "" : "; ") + std::string(driver) + ": " + SDL_GetError();
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, nullptr);
    lastError = "no display to open a window on (is DISPLAY or WAYLAND_DISPLAY set?): " +
                (reasons.empty() ? std::string("SDL has no video driver") : reasons);
    return false;
}

PlatformWindow* SdlWindowSystem::CreateWindow(const WindowClass& windowClass, const char* title,
                                              WindowStyle style, std::int32_t x, std::int32_t y,
                                              std::int32_t width, std::int32_t height) {
    lastError.clear();
    if (window != nullptr && !window->IsDestroyed()) {
        lastError = "this window system shows one window at a time";
        return nullptr;
    }
    if (width <= 0 || height <= 0) {
        lastError = "a window needs a positive width and height";
        return nullptr;
    }
    if (!StartVideo(windowClass.className)) {
        return nullptr;
    }
    const Uint32 flags = SDL_WINDOW_SHOWN | (style == WindowStyle::Framed ? SDL_WINDOW_RESIZABLE
                                                                          : SDL_WINDOW_BORDERLESS);
    SDL_Window* sdlWindow =
        SDL_CreateWindow(title == nullptr ? "" : title, x, y, width, height, flags);
    if (sdlWindow == nullptr) {
        lastError = std::string("cannot create the window: ") + SDL_GetError();
        return nullptr;
    }
    if (windowClass.icon != nullptr) {
        if (SDL_Surface* view = ViewOf(*windowClass.icon)) {
            SDL_SetWindowIcon(sdlWindow, view);
            SDL_FreeSurface(view);
        }
    }
    windows.push_back(std::make_unique<SdlWindow>(sdlWindow, windowClass, *this, gpu));
    window = windows.back().get();

    // SDL sizes the client area; a window manager adds its frame around it once it has taken the
    // window. Wait a little for that frame so that the outer size is the one asked for.
    if (style == WindowStyle::Framed) {
        const Uint32 start = SDL_GetTicks();
        while (!window->HasFrame() && SDL_GetTicks() - start < kFrameWaitMilliseconds) {
            SDL_PumpEvents();
            SDL_Delay(5);
        }
        // Window managers put the frame where a program asks for the window, so only the size
        // needs mending.
        if (window->HasFrame()) {
            window->SizeOuter(width, height);
        }
    }
    window->FillBackground();
    return window;
}

bool SdlWindowSystem::PeekMessage(WindowMessage& message) {
    if (quitPosted) {
        quitPosted = false;
        message = WindowMessage{nullptr, WM_QUIT, static_cast<MessageWord>(quitCode), 0};
        return true;
    }
    if (!videoStarted) {
        return false;
    }
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        if (window != nullptr && !window->IsDestroyed() &&
            TranslateEvent(event, window->Id(), window, message)) {
            return true;
        }
    }
    return false;
}

void SdlWindowSystem::PostQuitMessage(std::int32_t exitCode) {
    quitPosted = true;
    quitCode = exitCode;
}

Point SdlWindowSystem::CursorPosition() {
    int x = 0;
    int y = 0;
    // Over our window SDL knows the pointer from the events it has read, which are as fresh as
    // anything the queue has handed out. Its global query may answer a cached position that
    // never changes where the server sends no raw input events (virtual servers, for one).
    if (window != nullptr && window->HasMouseFocus()) {
        SDL_GetMouseState(&x, &y);
        return window->ClientToScreen(x, y);
    }
    SDL_GetGlobalMouseState(&x, &y);
    return Point{x, y};
}

const Surface* SdlWindowSystem::LoadIcon(const char* name) const {
    if (name == nullptr) {
        return nullptr;
    }
    for (const auto& [iconName, icon] : icons) {
        if (iconName == name) {
            return icon;
        }
    }
    return nullptr;
}

void SdlWindowSystem::AddIcon(std::string name, const Surface& icon) {
    icons.emplace_back(std::move(name), &icon);
}

}  // namespace nimbrel
