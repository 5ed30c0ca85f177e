#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nimbrel/platform/platform_window.h>
#include <nimbrel/platform/window_system.h>

namespace nimbrel::testing {

class FakeWindowSystem;

// A window that exists only in memory: its rectangles are whatever the test sets, and it
// records what it is asked to show.
class FakeWindow final : public PlatformWindow {
  public:
    FakeWindow(const WindowClass& windowClass, FakeWindowSystem& system)
        : windowClass(windowClass), system(system) {}

    Rect WindowRect() const override { return outer; }
    Rect ClientRect() const override { return Rect{0, 0, clientWidth, clientHeight}; }
    bool Present(const Surface& source, std::int32_t width, std::int32_t height) override {
        if (destroyed) {
            return false;
        }
        ++presentCount;
        lastSource = &source;
        lastWidth = width;
        lastHeight = height;
        return true;
    }
    const char* GpuRendererName() const override { return gpuRenderer; }
    // Records the layers' vertex counts and blends as a GPU renderer would draw them.
    bool PresentLayers(const Surface& source, std::int32_t width, std::int32_t height,
                       const GeometryLayer* layers, std::int32_t layerCount, const Rect* onTop,
                       std::int32_t onTopCount) override {
        if (!Present(source, width, height)) {
            return false;
        }
        lastLayers.assign(layers, layers + layerCount);
        lastOnTop.assign(onTop, onTop + onTopCount);
        return true;
    }
    WindowProcedure Procedure() const override { return windowClass.procedure; }
    WindowSystem& System() override;
    void Destroy() override {
        if (destroyed) {
            return;
        }
        destroyed = true;
        windowClass.procedure(this, WM_DESTROY, 0, 0);
    }
    bool IsDestroyed() const override { return destroyed; }

    // Places the window: its outer rectangle on the screen and its client size.
    void Place(Rect outerRect, std::int32_t width, std::int32_t height) {
        outer = outerRect;
        clientWidth = width;
        clientHeight = height;
    }

    WindowClass windowClass;
    FakeWindowSystem& system;
    Rect outer;
    std::int32_t clientWidth = 0;
    std::int32_t clientHeight = 0;
    bool destroyed = false;
    std::vector<GeometryLayer> lastLayers;
    std::vector<Rect> lastOnTop;
    const char* gpuRenderer = nullptr;  // what GpuRendererName answers
    int presentCount = 0;
    const Surface* lastSource = nullptr;
    std::int32_t lastWidth = 0;
    std::int32_t lastHeight = 0;
};

// A window system driven by the test: it creates FakeWindows (or fails), hands out the messages
// the test queues, and reports the cursor the test sets.
class FakeWindowSystem final : public WindowSystem {
  public:
    PlatformWindow* CreateWindow(const WindowClass& windowClass, const char* title,
                                 WindowStyle style, std::int32_t x, std::int32_t y,
                                 std::int32_t width, std::int32_t height) override {
        created = Creation{windowClass.className ? windowClass.className : "", title ? title : "",
                           style, Rect{x, y, x + width, y + height}, windowClass.background};
        ++createCount;
        if (!failure.empty()) {
            error = failure;
            return nullptr;
        }
        window = std::make_unique<FakeWindow>(windowClass, *this);
        // No frame unless the test sets one: the client area is the whole window.
        window->Place(Rect{x, y, x + width, y + height}, width, height);
        if (onCreate) {
            onCreate(*window);
        }
        if (sendWhileCreating) {
            // As a system that shows the window before creation returns.
            windowClass.procedure(window.get(), WM_WINDOWPOSCHANGED, 0, 0);
            windowClass.procedure(window.get(), WM_PAINT, 0, 0);
        }
        return window.get();
    }
    const char* LastError() const override { return error.c_str(); }

    bool PeekMessage(WindowMessage& message) override {
        if (onPeek) {
            onPeek(peekCount);
        }
        ++peekCount;
        if (queue.empty()) {
            return false;
        }
        message = queue.front();
        queue.pop_front();
        return true;
    }
    void PostQuitMessage(std::int32_t exitCode) override {
        quitCodes.push_back(exitCode);
        queue.push_back(WindowMessage{nullptr, WM_QUIT, static_cast<MessageWord>(exitCode), 0});
    }
    Point CursorPosition() override { return cursor; }

    const Surface* LoadIcon(const char* name) const override {
        iconRequests.push_back(name ? name : "");
        const auto found = icons.find(name ? name : "");
        return found == icons.end() ? nullptr : found->second;
    }

    // Queues a message for the window.
    void Queue(MessageId message, MessageWord word = 0, MessageLong longParam = 0) {
        queue.push_back(WindowMessage{window.get(), message, word, longParam});
    }

    struct Creation {
        std::string className;
        std::string title;
        WindowStyle style = WindowStyle::Framed;
        Rect outer;
        PackedColor background = 0;
    };

    // Set by the test.
    std::string failure;  // non-empty: CreateWindow fails with this reason
    bool sendWhileCreating = false;
    // Called on a new window before any message is sent to it (to place it elsewhere, say).
    std::function<void(FakeWindow&)> onCreate;
    Point cursor;
    std::map<std::string, const Surface*> icons;
    // Called at the start of every PeekMessage with the number of earlier calls.
    std::function<void(int)> onPeek;

    // Seen by the test.
    std::unique_ptr<FakeWindow> window;
    Creation created;
    int createCount = 0;
    int peekCount = 0;
    std::deque<WindowMessage> queue;
    std::vector<std::int32_t> quitCodes;
    mutable std::vector<std::string> iconRequests;

  private:
    std::string error;
};

inline WindowSystem& FakeWindow::System() {
    return system;
}

}  // namespace nimbrel::testing
