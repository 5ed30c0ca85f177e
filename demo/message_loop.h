#pragma once

#include <cstdint>

#include <nimbrel/platform/window_system.h>
#include "demo/app_window.h"
#include "demo/effect_reloader.h"
#include "demo/water_scene.h"

namespace nimbrel {

// What the demo program returns after its window was closed.
inline constexpr int kExitWindowClosed = 1;

// The demo's main-thread loop; never blocks. Each pass takes at most one waiting message and
// dispatches it, then draws a frame (DrawFrame) when demo.FrameGate allows, so the first pass
// draws at once and later frames start at least 60 ms apart. At WM_QUIT it stops the timer
// thread, waits until the thread has ended and returns kExitWindowClosed, whatever exit code
// the quit message carries.
// With a reloader, each frame first reloads its effect file if it changed.
int RunMessageLoop(WindowSystem& system, WaterDemo& demo, AppWindow& window,
                   EffectReloader* reloader = nullptr);

}  // namespace nimbrel
