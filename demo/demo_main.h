#pragma once

#include <nimbrel/effects/effect_reader.h>

#include <ostream>
#include <string>

#include <nimbrel/platform/window_system.h>
#include "demo/app_window.h"
#include "demo/water_scene.h"

namespace nimbrel {

// What the demo program returns when its window cannot be shown (no display, for example).
inline constexpr int kExitNoWindow = 2;
// What it returns when the effect file it was given does not load at start-up.
inline constexpr int kExitBadEffect = 2;

// The demo program: sets the scene up (its timer thread runs from then on), configures the
// window (class "Nimbrel_TestApp", title "Nimbrel", black, outer rectangle 0, 0, 1024 by 768,
// framed) with procedure as its window procedure, creates it, and runs the message loop until
// the window is closed: then kExitWindowClosed. When the window cannot be created it stops the
// timer thread, waits until it has ended, writes why on errors and returns kExitNoWindow.
// Call once per WaterDemo: its timer thread cannot be restarted.
//
// A window set to draw on the GPU (AppWindow::SetDrawsOnGpu) says on errors which renderer it
// draws with, or that it has none and draws in software after all.
//
// With an effect file, the demo plays its scene instead of "Water" and reloads it whenever it
// changes (EffectReloader). A file that does not load at start-up is reported on errors as
// "nimbrel-demo: FILE:LINE:COLUMN: MESSAGE" and returns kExitBadEffect before anything starts.
// limits bound what the file may ask for (EffectLimits, effect_reader.h).
int RunDemo(WindowSystem& system, WaterDemo& demo, AppWindow& window, WindowProcedure procedure,
            std::ostream& errors, const std::string& effectPath = {},
            const EffectLimits& limits = {});

}  // namespace nimbrel
