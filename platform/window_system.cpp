/*
 * Routes a message to the procedure of the window it names, and supplies the fallback that closes
 * a window on request.
 */
#include <nimbrel/platform/window_system.h>

#include <nimbrel/platform/platform_window.h>

namespace nimbrel {

MessageResult DispatchWindowMessage(const WindowMessage& message) {
    // WM_QUIT ends here with 0, so a message loop has to look for it itself.
    if (message.window == nullptr) {
        return 0;
    }
    const WindowProcedure procedure = message.window->Procedure();
    if (procedure == nullptr) {
        return 0;
    }
    return procedure(message.window, message.message, message.word, message.longParam);
}

MessageResult DefaultWindowProcedure(PlatformWindow* window, MessageId message, MessageWord,
                                     MessageLong) {
    if (message == WM_CLOSE && window != nullptr) {
        window->Destroy();
    }
    return 0;
}

}  // namespace nimbrel
