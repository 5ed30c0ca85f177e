#pragma once

#include <cstdint>

#include <nimbrel/platform/surface.h>
#include <nimbrel/platform/window_messages.h>

namespace nimbrel {

class PlatformWindow;
class WindowSystem;

enum class WindowStyle {
    Framed,  // title bar, close button, resizable frame
    Borderless,
};

// What every window of one kind shares: filled by its owner, read when a window is created.
struct WindowClass {
    // Not copied: must outlive every window of the class. On X11 it is the windows' WM_CLASS
    // (that of the first window made, for all of them).
    const char* className = nullptr;
    WindowProcedure procedure = nullptr;
    // The system the class belongs to (it also supplies the icon).
    WindowSystem* instance = nullptr;
    // Null for the system's default icon. Not copied.
    const Surface* icon = nullptr;
    // Shown in the client area until the first Present.
    PackedColor background = 0;
};

// The display connection: it creates windows, queues their messages and knows the cursor.
// Used from one thread only, the one that created the windows.
class WindowSystem {
  public:
    // Creates the window with its outer rectangle at (x, y), width by height pixels, frame
    // included, and shows it at once. Null on failure; LastError then says why.
    virtual PlatformWindow* CreateWindow(const WindowClass& windowClass, const char* title,
                                         WindowStyle style, std::int32_t x, std::int32_t y,
                                         std::int32_t width, std::int32_t height) = 0;
    // Why the last failed call failed; empty when nothing failed.
    virtual const char* LastError() const = 0;

    // Takes the next waiting message, if there is one, and answers true; answers false at once
    // when none waits. Never blocks.
    virtual bool PeekMessage(WindowMessage& message) = 0;
    // Queues WM_QUIT with exitCode as its word.
    virtual void PostQuitMessage(std::int32_t exitCode) = 0;

    // The pointer's position in screen coordinates.
    virtual Point CursorPosition() = 0;

    // The icon of that name that the program added, or null when it has none.
    virtual const Surface* LoadIcon(const char* name) const = 0;

  protected:
    ~WindowSystem() = default;
};

// Hands a message to its window's procedure and answers what it answers; 0 for a message
// without a window (WM_QUIT) or whose window has no procedure.
MessageResult DispatchWindowMessage(const WindowMessage& message);

// What a window does with a message its procedure does not handle: a close request destroys the
// window (which sends WM_DESTROY); everything else is ignored. Answers 0.
MessageResult DefaultWindowProcedure(PlatformWindow* window, MessageId message, MessageWord word,
                                     MessageLong longParam);

}  // namespace nimbrel
