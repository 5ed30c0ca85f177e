/*
 * Turns window messages into changes of the demo: painting, key presses and the pointer's
 * position. The handler gets its scene and window as parameters, and WndProc binds it to the
 * program's global ones. A null hwnd is accepted for the messages handled here.
 */
#include "demo/window_procedure.h"

#include <nimbrel/platform/window_system.h>
#include "demo/demo_globals.h"
#include "demo/effect_keys.h"
#include "demo/frame.h"

namespace nimbrel {

MessageResult HandleDemoMessage(WaterDemo& demo, AppWindow& window, PlatformWindow* hwnd,
                                MessageId message, MessageWord word, MessageLong longParam) {
    switch (message) {
        case WM_DESTROY:
            // Without a platform window there is no system to post to, so the message still
            // answers 0 but no quit is posted.
            if (hwnd != nullptr) {
                hwnd->System().PostQuitMessage(0);
            }
            return 0;
        case WM_PAINT:
            PaintFrame(demo, window);
            return 0;
        case WM_WINDOWPOSCHANGED:
            window.OnPositionChanged();
            return 0;
        case WM_KEYDOWN:
            if (word == VK_SPACE) {
                PressSpace(demo);
            } else if (word == VK_RETURN) {
                PressReturn(demo);
            } else if (word == VK_R) {
                PressRestart(demo);
            } else if (word == VK_P) {
                PressPause(demo);
            }
            return 0;
        case WM_COMMAND:
            return 0;
        case WM_MOUSEMOVE:
            if (hwnd != nullptr) {
                const Point cursor = hwnd->System().CursorPosition();
                // Two separate atomic stores: the timer thread may briefly pair the new X with the
                // old Y in its status line.
                demo.MouseX.store(cursor.x);
                demo.MouseY.store(cursor.y);
            }
            return 0;
        default:
            return DefaultWindowProcedure(hwnd, message, word, longParam);
    }
}

MessageResult WndProc(PlatformWindow* hwnd, MessageId message, MessageWord word,
                      MessageLong longParam) {
    return HandleDemoMessage(Demo, MainWindow, hwnd, message, word, longParam);
}

}  // namespace nimbrel
