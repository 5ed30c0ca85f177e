#pragma once

#include <ostream>

#include <nimbrel/platform/window_system.h>
#include "demo/app_window.h"
#include "demo/water_scene.h"

namespace nimbrel {

// What the demo program returns when its window cannot be shown (no display, for example).
inline constexpr int kExitNoWindow = 2;

// The demo program: sets the scene up (its timer thread runs from then on), configures the
// window (class "Nimbrel_TestApp", title "Nimbrel", black, outer rectangle 0, 0, 1024 by 768,
// framed) with procedure as its window procedure, creates it, and runs the message loop until
// the window is closed: then kExitWindowClosed. When the window cannot be created it stops the
// timer thread, waits until it has ended, writes why on errors and returns kExitNoWindow.
// Call once per WaterDemo: its timer thread cannot be restarted.
int RunDemo(WindowSystem& system, WaterDemo& demo, AppWindow& window, WindowProcedure procedure,
            std::ostream& errors);

}  // namespace nimbrel
