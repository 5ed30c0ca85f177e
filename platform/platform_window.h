#pragma once

#include <cstdint>

#include <nimbrel/platform/geometry_layer.h>
#include <nimbrel/platform/window_messages.h>

namespace nimbrel {

class Surface;
class WindowSystem;

// One top-level window of a WindowSystem. The system owns it; the object stays valid (and
// answers harmlessly) after Destroy, until the system itself goes.
class PlatformWindow {
  public:
    // The whole window, frame and title bar included, in screen coordinates. Without a window
    // manager the frame is empty and this is the client area's screen rectangle.
    virtual Rect WindowRect() const = 0;
    // The client area in client coordinates: left and top are 0, right and bottom the size.
    virtual Rect ClientRect() const = 0;

    // Copies the width by height block at (0, 0) of source to the client area's top-left
    // corner, clipped to the client area and to source. False when nothing could be shown
    // (for example after Destroy).
    virtual bool Present(const Surface& source, std::int32_t width, std::int32_t height) = 0;
    // As Present, then draws the layers over it in order, on the GPU, and last copies the
    // onTopCount rectangles onTop of source (client coordinates, clipped) over everything, so
    // that what source holds there (a line of text) covers the layers. False, showing source
    // alone, for a window without a GPU renderer.
    virtual bool PresentLayers(const Surface& source, std::int32_t width, std::int32_t height,
                               const GeometryLayer* layers, std::int32_t layerCount,
                               const Rect* onTop, std::int32_t onTopCount) = 0;
    // The name of the GPU renderer that PresentLayers draws with, or null without one.
    virtual const char* GpuRendererName() const = 0;

    // The procedure that receives this window's messages.
    virtual WindowProcedure Procedure() const = 0;
    // The system that made the window: its message queue and cursor.
    virtual WindowSystem& System() = 0;

    // Takes the window off the screen and then sends WM_DESTROY to its procedure. Calls after
    // the first do nothing.
    virtual void Destroy() = 0;
    virtual bool IsDestroyed() const = 0;

  protected:
    ~PlatformWindow() = default;
};

}  // namespace nimbrel
