/*
 * Maps one SDL event to at most one window message. TranslateEvent fills a local result that
 * starts as kNoMessage, with helpers choosing the key or the window message, and copies it to the
 * caller once a message has been set. An event that no case accepts thus falls through to the
 * single false return with the caller's message untouched.
 */
#include <nimbrel/platform/sdl_event_translation.h>

#include <SDL.h>

namespace nimbrel {
namespace {

// No message of ours is numbered 0.
constexpr MessageId kNoMessage = 0;

bool IsReturn(SDL_Keycode key) {
    return key == SDLK_RETURN || key == SDLK_KP_ENTER;
}

// Our key for an SDL key, or 0 for a key we do not report.
VirtualKey KeyOf(SDL_Keycode key) {
    if (IsReturn(key)) {
        return VK_RETURN;
    }
    switch (key) {
        case SDLK_SPACE:
            return VK_SPACE;
        case SDLK_r:
            return VK_R;
        case SDLK_p:
            return VK_P;
        default:
            // 0 makes TranslateEvent drop the key press altogether.
            return 0;
    }
}

MessageId WindowEventMessage(const SDL_WindowEvent& event) {
    switch (event.event) {
        case SDL_WINDOWEVENT_CLOSE:
            return WM_CLOSE;
        case SDL_WINDOWEVENT_EXPOSED:
            return WM_PAINT;
        // A resize by the user also reports SIZE_CHANGED, so RESIZED would repeat it.
        case SDL_WINDOWEVENT_MOVED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            return WM_WINDOWPOSCHANGED;
        default:
            return kNoMessage;
    }
}

}  // namespace

bool TranslateEvent(const SDL_Event& event, std::uint32_t windowId, PlatformWindow* window,
                    WindowMessage& message) {
    WindowMessage result{window, kNoMessage, 0, 0};
    switch (event.type) {
        // The quit event carries no window id, so it is accepted without the comparison the other
        // cases make.
        case SDL_QUIT:
            result.message = WM_CLOSE;
            break;
        case SDL_WINDOWEVENT:
            if (event.window.windowID == windowId) {
                result.message = WindowEventMessage(event.window);
            }
            break;
        case SDL_KEYDOWN: {
            const VirtualKey key = KeyOf(event.key.keysym.sym);
            // Holding Alt and keypad Enter gives WM_SYSKEYDOWN with VK_RETURN, first with 0 in
            // longParam and then with 1 for each repeat.
            if (event.key.windowID == windowId && key != 0) {
                result.message =
                    (event.key.keysym.mod & KMOD_ALT) != 0 ? WM_SYSKEYDOWN : WM_KEYDOWN;
                result.word = key;
                result.longParam = event.key.repeat != 0 ? 1 : 0;
            }
            break;
        }
        case SDL_MOUSEMOTION:
            if (event.motion.windowID == windowId) {
                result.message = WM_MOUSEMOVE;
                result.longParam = PackPoint(event.motion.x, event.motion.y);
            }
            break;
        default:
            break;
    }
    if (result.message == kNoMessage) {
        return false;
    }
    message = result;
    return true;
}

}  // namespace nimbrel
