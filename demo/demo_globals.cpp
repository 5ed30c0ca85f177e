#include "demo/demo_globals.h"

namespace nimbrel {

// One translation unit, so the window is constructed before the scene, and the scene (whose
// timer thread is stopped and waited for first) destroyed before the window.
AppWindow MainWindow;
WaterDemo Demo;

}  // namespace nimbrel
