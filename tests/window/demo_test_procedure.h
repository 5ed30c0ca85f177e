#pragma once

#include <nimbrel/platform/window_messages.h>
#include "demo/app_window.h"
#include "demo/water_scene.h"
#include "demo/window_procedure.h"

namespace nimbrel::testing {

// The window procedure of the window tests: the demo's own handling, on the demo and window
// that the running fixture points these at (and clears again when it ends).
inline WaterDemo* procedureDemo = nullptr;
inline AppWindow* procedureWindow = nullptr;

inline MessageResult TestProcedure(PlatformWindow* hwnd, MessageId message, MessageWord word,
                                   MessageLong longParam) {
    return HandleDemoMessage(*procedureDemo, *procedureWindow, hwnd, message, word, longParam);
}

}  // namespace nimbrel::testing
