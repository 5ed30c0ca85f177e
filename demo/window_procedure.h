#pragma once

#include <nimbrel/platform/platform_window.h>
#include <nimbrel/platform/window_messages.h>
#include "demo/app_window.h"
#include "demo/water_scene.h"

namespace nimbrel {

// How the demo's window answers its messages, for one scene and the AppWindow that shows it.
// hwnd is the platform window the message is for. Answers 0 for every message handled here;
// everything else goes to DefaultWindowProcedure, whose answer is returned:
// - WM_DESTROY: posts the quit message (exit code 0);
// - WM_PAINT: redraws at once (clear, particles, status line, present) without moving the
//   repulsor or the emitter and without touching DrawStartTick or DrawDuration;
// - WM_WINDOWPOSCHANGED: window.OnPositionChanged();
// - WM_KEYDOWN: Space toggles blending, Return emits one batch, other keys do nothing; each
//   auto-repeat counts as a press;
// - WM_COMMAND: nothing;
// - WM_MOUSEMOVE: MouseX, MouseY = the cursor's screen position (not the message's client
//   coordinates). The repulsor and the emitter follow at the next frame.
MessageResult HandleDemoMessage(WaterDemo& demo, AppWindow& window, PlatformWindow* hwnd,
                                MessageId message, MessageWord word, MessageLong longParam);

// The procedure of the demo's window class: HandleDemoMessage on the program's Demo and
// MainWindow (demo/demo_globals.h).
MessageResult WndProc(PlatformWindow* hwnd, MessageId message, MessageWord word,
                      MessageLong longParam);

}  // namespace nimbrel
