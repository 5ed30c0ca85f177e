/*
 * Checks how TranslateEvent turns an SDL event into a WindowMessage for one window, given that
 * window's SDL ID and a PlatformWindow pointer. Small builders fill zeroed SDL_Event values, and
 * two table-driven tests pass them to the function. The first test expects true and compares all
 * four fields of the message; the second expects false and a message that keeps its ID. No SDL
 * window or event queue is involved, so each case rests on the fields its builder sets.
 */
#include <nimbrel/platform/sdl_event_translation.h>

#include <SDL.h>
#include <gtest/gtest.h>

namespace nimbrel {
namespace {

constexpr std::uint32_t kOurs = 7;
constexpr std::uint32_t kOther = 8;
// Just an address to compare: the tests check that the same pointer comes back in message.window.
// No object lives there, so it must not be dereferenced.
PlatformWindow* const kWindow = reinterpret_cast<PlatformWindow*>(0x1000);

SDL_Event WindowEvent(SDL_WindowEventID id, std::uint32_t windowId = kOurs) {
    // Zeroed first, so that fields the builder does not set read as 0.
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = windowId;
    event.window.event = static_cast<Uint8>(id);
    return event;
}

SDL_Event KeyDown(SDL_Keycode key, Uint16 mod = KMOD_NONE, Uint8 repeat = 0,
                  std::uint32_t windowId = kOurs) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.windowID = windowId;
    event.key.keysym.sym = key;
    event.key.keysym.mod = mod;
    event.key.repeat = repeat;
    return event;
}

SDL_Event Motion(Sint32 x, Sint32 y, std::uint32_t windowId = kOurs) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = windowId;
    event.motion.x = x;
    event.motion.y = y;
    return event;
}

TEST(SdlEventTranslationTest, EventsBecomeOurMessages) {
    // A quit event carries no window ID to match against kOurs, yet it must still close our
    // window.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    struct Case {
        const char* name;
        SDL_Event event;
        MessageId message;
        MessageWord word;
        MessageLong longParam;
    };
    const Case cases[] = {
        {"close button", WindowEvent(SDL_WINDOWEVENT_CLOSE), WM_CLOSE, 0, 0},
        {"quit (SIGINT, SIGTERM)", quit, WM_CLOSE, 0, 0},
        {"exposed", WindowEvent(SDL_WINDOWEVENT_EXPOSED), WM_PAINT, 0, 0},
        {"moved", WindowEvent(SDL_WINDOWEVENT_MOVED), WM_WINDOWPOSCHANGED, 0, 0},
        {"size changed", WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED), WM_WINDOWPOSCHANGED, 0, 0},
        {"Return", KeyDown(SDLK_RETURN), WM_KEYDOWN, VK_RETURN, 0},
        {"keypad Enter", KeyDown(SDLK_KP_ENTER), WM_KEYDOWN, VK_RETURN, 0},
        {"Return auto-repeat", KeyDown(SDLK_RETURN, KMOD_NONE, 1), WM_KEYDOWN, VK_RETURN, 1},
        {"Space", KeyDown(SDLK_SPACE), WM_KEYDOWN, VK_SPACE, 0},
        {"Space auto-repeat", KeyDown(SDLK_SPACE, KMOD_NONE, 1), WM_KEYDOWN, VK_SPACE, 1},
        {"Shift+Space", KeyDown(SDLK_SPACE, KMOD_LSHIFT), WM_KEYDOWN, VK_SPACE, 0},
        {"Alt+Return", KeyDown(SDLK_RETURN, KMOD_LALT), WM_SYSKEYDOWN, VK_RETURN, 0},
        {"AltGr+Space", KeyDown(SDLK_SPACE, KMOD_RALT), WM_SYSKEYDOWN, VK_SPACE, 0},
        {"R", KeyDown(SDLK_r), WM_KEYDOWN, VK_R, 0},
        {"Shift+P, held", KeyDown(SDLK_p, KMOD_LSHIFT, 1), WM_KEYDOWN, VK_P, 1},
        {"motion", Motion(-3, 700), WM_MOUSEMOVE, 0, PackPoint(-3, 700)},
    };
    for (const Case& c : cases) {
        // A fresh message for each case, so that no case passes on values left by the one before.
        WindowMessage message;
        ASSERT_TRUE(TranslateEvent(c.event, kOurs, kWindow, message)) << c.name;
        EXPECT_EQ(message.window, kWindow) << c.name;
        EXPECT_EQ(message.message, c.message) << c.name;
        EXPECT_EQ(message.word, c.word) << c.name;
        EXPECT_EQ(message.longParam, c.longParam) << c.name;
    }
    // The round trip must keep the sign: an x of -3 comes back as -3.
    const Point client = UnpackPoint(PackPoint(-3, 700));
    EXPECT_EQ(client.x, -3);
    EXPECT_EQ(client.y, 700);
}

TEST(SdlEventTranslationTest, OtherEventsAndOtherWindowsGiveNoMessage) {
    // Differs from the translated Return case in its type alone, so the release is the only reason
    // for giving no message.
    SDL_Event keyUp = KeyDown(SDLK_RETURN);
    keyUp.type = SDL_KEYUP;
    struct Case {
        const char* name;
        SDL_Event event;
    };
    const Case cases[] = {
        {"Return released", keyUp},
        {"another key", KeyDown(SDLK_a)},
        {"resized (its size change is reported too)", WindowEvent(SDL_WINDOWEVENT_RESIZED)},
        {"shown", WindowEvent(SDL_WINDOWEVENT_SHOWN)},
        {"another window's close", WindowEvent(SDL_WINDOWEVENT_CLOSE, kOther)},
        {"another window's key", KeyDown(SDLK_RETURN, KMOD_NONE, 0, kOther)},
        {"another window's motion", Motion(1, 2, kOther)},
    };
    for (const Case& c : cases) {
        // No row of the first test expects WM_COMMAND, so a translation that wrote its message ID
        // before returning false would show up here.
        WindowMessage message{nullptr, WM_COMMAND, 5, 6};
        EXPECT_FALSE(TranslateEvent(c.event, kOurs, kWindow, message)) << c.name;
        EXPECT_EQ(message.message, WM_COMMAND) << c.name << ": the message is left alone";
    }
}

}  // namespace
}  // namespace nimbrel
