#pragma once

#include <cstdint>

namespace nimbrel {

class PlatformWindow;

// The messages our window layer hands to a window procedure. The numbers are this layer's own.
using MessageId = std::uint32_t;
// First parameter of a message: a key code or an exit code.
using MessageWord = std::uintptr_t;
// Second parameter of a message: packed coordinates or flags.
using MessageLong = std::intptr_t;
// What a window procedure answers; 0 for "handled".
using MessageResult = std::intptr_t;

// The window is going away: its surface is gone and no further message names it.
inline constexpr MessageId WM_DESTROY = 1;
// The user (or the window manager) asks to close the window. The default handling destroys it.
inline constexpr MessageId WM_CLOSE = 2;
// The client area was exposed and must be drawn again.
inline constexpr MessageId WM_PAINT = 3;
// The window was moved or resized; read its rectangles again.
inline constexpr MessageId WM_WINDOWPOSCHANGED = 4;
// A key was pressed, auto-repeat included. Word: the virtual key. Long: 1 for an auto-repeat,
// 0 for the first press.
inline constexpr MessageId WM_KEYDOWN = 5;
// A key was pressed while Alt was held; parameters as WM_KEYDOWN. Meant for the default handling.
inline constexpr MessageId WM_SYSKEYDOWN = 6;
// A menu or accelerator command. Our layer never sends one; a procedure may still be given one.
inline constexpr MessageId WM_COMMAND = 7;
// The pointer moved over the client area. Long: PackPoint of the client coordinates.
inline constexpr MessageId WM_MOUSEMOVE = 8;
// Posted by PostQuitMessage; word: the exit code. Never dispatched to a window.
inline constexpr MessageId WM_QUIT = 9;

// Virtual keys: the keys our layer reports. Other keys are not reported.
using VirtualKey = std::uint32_t;
inline constexpr VirtualKey VK_RETURN = 1;  // Return and the keypad's Enter
inline constexpr VirtualKey VK_SPACE = 2;
inline constexpr VirtualKey VK_R = 3;  // the letter R
inline constexpr VirtualKey VK_P = 4;  // the letter P

// A window procedure: answers one message for one window.
using WindowProcedure = MessageResult (*)(PlatformWindow* window, MessageId message,
                                          MessageWord word, MessageLong longParam);

// One message as a message queue hands it out.
struct WindowMessage {
    PlatformWindow* window = nullptr;  // null for WM_QUIT
    MessageId message = 0;
    MessageWord word = 0;
    MessageLong longParam = 0;
};

// Pixels; left and top inside, right and bottom just outside.
struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

// Pixels.
struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// x in the low 16 bits, y in the next 16, each as a two's complement 16-bit value.
constexpr MessageLong PackPoint(std::int32_t x, std::int32_t y) {
    const auto low = static_cast<std::uint32_t>(x) & 0xFFFFu;
    const auto high = static_cast<std::uint32_t>(y) & 0xFFFFu;
    return static_cast<MessageLong>(low | (high << 16));
}

constexpr Point UnpackPoint(MessageLong packed) {
    const auto bits = static_cast<std::uint32_t>(packed);
    return Point{static_cast<std::int16_t>(bits & 0xFFFFu),
                 static_cast<std::int16_t>((bits >> 16) & 0xFFFFu)};
}

}  // namespace nimbrel
