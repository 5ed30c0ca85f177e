#include "demo/message_loop.h"

#include "demo/frame.h"

namespace nimbrel {

int RunMessageLoop(WindowSystem& system, WaterDemo& demo, AppWindow& window) {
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
            DrawFrame(demo, window);
        }
    }
}

}  // namespace nimbrel
