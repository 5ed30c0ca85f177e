// nimbrel-demo: the "Water" scene in a window. Move the mouse over the window to move the
// spout, press Return to pour, Space to blend with the background; close the window to quit.
#include <iostream>

#include <nimbrel/platform/sdl_window_system.h>
#include "demo/demo_globals.h"
#include "demo/demo_main.h"
#include "demo/window_procedure.h"

int main() {
    nimbrel::SdlWindowSystem system;
    return nimbrel::RunDemo(system, nimbrel::Demo, nimbrel::MainWindow, nimbrel::WndProc,
                            std::cerr);
}
