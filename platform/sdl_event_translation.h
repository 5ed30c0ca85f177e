#pragma once

#include <cstdint>

#include <nimbrel/platform/window_messages.h>

union SDL_Event;

namespace nimbrel {

// Turns one SDL event for the window with SDL id windowId into our message for window:
// - a close request (the close button, the window manager, or SDL's quit event, which SIGINT
//   and SIGTERM raise) -> WM_CLOSE;
// - exposure -> WM_PAINT; moved or size changed -> WM_WINDOWPOSCHANGED (once per change:
//   a resize by the user reports its size change too);
// - Return, keypad Enter, Space, R and P pressed, auto-repeat included -> WM_KEYDOWN with
//   VK_RETURN, VK_SPACE, VK_R or VK_P and 1 in the long parameter for a repeat; WM_SYSKEYDOWN
//   while Alt is held;
// - pointer motion over the client area -> WM_MOUSEMOVE with the client position packed.
// False, leaving message alone, for every other event and for events of other windows.
bool TranslateEvent(const SDL_Event& event, std::uint32_t windowId, PlatformWindow* window,
                    WindowMessage& message);

}  // namespace nimbrel
