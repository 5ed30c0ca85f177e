/*
 * Shares the main thread between input and drawing: a pass takes one message at most before it
 * tests the frame gate, so a burst of messages cannot hold frames back.
 */
#include "demo/message_loop.h"

#include "demo/frame.h"

namespace nimbrel {

int RunMessageLoop(WindowSystem& system, WaterDemo& demo, AppWindow& window,
                   EffectReloader* reloader) {
    WindowMessage message;
    for (;;) {
        if (system.PeekMessage(message)) {
            if (message.message == WM_QUIT) {
                demo.SimTimer.Stop();
                demo.SimTimer.Join();
                return kExitWindowClosed;
            }
            DispatchWindowMessage(message);
        }
        if (demo.FrameGate.HasElapsed()) {
            if (reloader != nullptr) {
                // Polled before drawing, so this very frame shows the new scene or its error.
                reloader->Poll(demo);
            }
            DrawFrame(demo, window);
        }
    }
}

}  // namespace nimbrel
