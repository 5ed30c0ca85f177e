#pragma once

#include "demo/app_window.h"
#include "demo/water_scene.h"

namespace nimbrel {

// The demo program's objects, alive for the whole run: its one window, built first, and the
// "Water" scene with the state its two threads share. WndProc acts on these.
extern AppWindow MainWindow;
extern WaterDemo Demo;

}  // namespace nimbrel
