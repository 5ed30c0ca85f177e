/*
 * Shows a picture drawn in memory in an SDL window, by one of two routes. With a renderer, the
 * picture is uploaded to a streaming texture, geometry layers are drawn over it, chosen rectangles
 * are copied from the texture again on top, and the frame is presented once. Without one, a cached
 * SDL view of the picture's pixels is blitted to the window surface. The constructor settles the
 * route, and a null window marks a destroyed one, which most queries test first. Outer sizes are
 * worked out from SDL's client area and the reported borders.
 */
#include <nimbrel/platform/sdl_window.h>

#include <SDL.h>

#include <algorithm>
#include <limits>
#include <vector>

#include <nimbrel/platform/surface.h>

namespace nimbrel {

SDL_Surface* ViewOf(const Surface& source) {
    // A row takes 4 bytes per pixel: with a 32-bit int the widest row allowed is 536870911 pixels,
    // a pitch of 2147483644.
    if (source.Width() <= 0 || source.Height() <= 0 ||
        source.Width() > std::numeric_limits<int>::max() / 4) {
        return nullptr;  // nothing to show, or a row too long for SDL's pitch
    }
    // Our colours hold red in the low byte, then green, then blue: SDL's BGR888 as a 32-bit word.
    return SDL_CreateRGBSurfaceWithFormatFrom(const_cast<PackedColor*>(source.Pixels()),
                                              source.Width(), source.Height(), 32,
                                              source.Width() * 4, SDL_PIXELFORMAT_BGR888);
}

SdlWindow::SdlWindow(SDL_Window* window, const WindowClass& windowClass, WindowSystem& system,
                     bool gpu)
    : window(window), windowClass(windowClass), system(system) {
    if (gpu && window != nullptr) {
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
        if (renderer == nullptr) {
            renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        }
    }
}

// Textures belong to the renderer and go with it, so they must be destroyed first. Each pointer is
// cleared, which lets the destructor call this again after Destroy and makes RenderSurface and
// Disc start afresh.
void SdlWindow::ReleaseRenderer() {
    if (disc != nullptr) {
        SDL_DestroyTexture(disc);
        disc = nullptr;
    }
    if (texture != nullptr) {
        SDL_DestroyTexture(texture);
        texture = nullptr;
    }
    if (renderer != nullptr) {
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
    }
}

const char* SdlWindow::GpuRendererName() const {
    SDL_RendererInfo info;
    if (renderer == nullptr || SDL_GetRendererInfo(renderer, &info) != 0) {
        return nullptr;
    }
    return info.name;
}

// Unlike Destroy, this sends no WM_DESTROY. After Destroy only the view is left to free.
SdlWindow::~SdlWindow() {
    ReleaseRenderer();
    if (view != nullptr) {
        SDL_FreeSurface(view);
    }
    if (window != nullptr) {
        SDL_DestroyWindow(window);
    }
}

std::uint32_t SdlWindow::Id() const {
    return window == nullptr ? 0 : SDL_GetWindowID(window);
}

SdlWindow::Borders SdlWindow::FrameBorders() const {
    Borders borders;
    if (SDL_GetWindowBordersSize(window, &borders.top, &borders.left, &borders.bottom,
                                 &borders.right) != 0) {
        return Borders{};  // no window manager, or one that does not say
    }
    return borders;
}

Rect SdlWindow::ClientRect() const {
    if (window == nullptr) {
        return Rect{};
    }
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window, &width, &height);
    return Rect{0, 0, width, height};
}

// For example, a client area of 640 by 480 at (100, 130) with borders of 30 on top and 4 elsewhere
// gives left 96, top 100, right 744 and bottom 614.
Rect SdlWindow::WindowRect() const {
    if (window == nullptr) {
        return Rect{};
    }
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // SDL's position and size are those of the client area.
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &width, &height);
    const Borders borders = FrameBorders();
    return Rect{x - borders.left, y - borders.top, x + width + borders.right,
                y + height + borders.bottom};
}

void SdlWindow::SizeOuter(std::int32_t width, std::int32_t height) {
    if (window == nullptr) {
        return;
    }
    const Borders borders = FrameBorders();
    // With borders of 30 on top and 4 elsewhere, an outer 800 by 600 asks for a client area of 792
    // by 566. The floor of 1 is there because SDL refuses sizes that are not positive.
    const int clientWidth = std::max(1, width - borders.left - borders.right);
    const int clientHeight = std::max(1, height - borders.top - borders.bottom);
    SDL_SetWindowSize(window, clientWidth, clientHeight);
}

bool SdlWindow::HasMouseFocus() const {
    // SDL_GetMouseFocus returns null when the pointer is over none of the program's windows, so
    // without the null test a destroyed window would seem to have the focus.
    return window != nullptr && SDL_GetMouseFocus() == window;
}

Point SdlWindow::ClientToScreen(int x, int y) const {
    int clientX = 0;
    int clientY = 0;
    if (window != nullptr) {
        SDL_GetWindowPosition(window, &clientX, &clientY);
    }
    // The sum is taken in 64 bits and then clamped, so an origin of 100 plus 2147483647 stays at
    // 2147483647 instead of overflowing. After Destroy the origin counts as (0, 0).
    const auto saturate = [](std::int64_t value) {
        return static_cast<std::int32_t>(
            std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max()));
    };
    return Point{saturate(std::int64_t{clientX} + x), saturate(std::int64_t{clientY} + y)};
}

bool SdlWindow::HasFrame() const {
    if (window == nullptr) {
        return false;
    }
    const Borders borders = FrameBorders();
    return borders.top != 0 || borders.left != 0 || borders.bottom != 0 || borders.right != 0;
}

void SdlWindow::FillBackground() {
    const PackedColor background = windowClass.background;
    // SDL does not allow a window's surface to be used together with a renderer, so the two routes
    // stay apart. Red is the low byte: 0x00332211 gives red 0x11, green 0x22 and blue 0x33.
    if (renderer != nullptr) {
        SDL_SetRenderDrawColor(renderer, background & 0xFFu, (background >> 8) & 0xFFu,
                               (background >> 16) & 0xFFu, 255);
        SDL_RenderClear(renderer);
        SDL_RenderPresent(renderer);
        return;
    }
    SDL_Surface* target = window == nullptr ? nullptr : SDL_GetWindowSurface(window);
    if (target == nullptr) {
        return;
    }
    const PackedColor color = windowClass.background;
    SDL_FillRect(
        target, nullptr,
        SDL_MapRGB(target->format, color & 0xFFu, (color >> 8) & 0xFFu, (color >> 16) & 0xFFu));
    SDL_UpdateWindowSurface(window);
}

SDL_Surface* SdlWindow::View(const Surface& source) {
    void* pixels = const_cast<PackedColor*>(source.Pixels());
    // The view reads the pixels in place, so new contents at the same address and size need no new
    // view.
    if (view != nullptr && view->pixels == pixels && view->w == source.Width() &&
        view->h == source.Height()) {
        return view;
    }
    if (view != nullptr) {
        SDL_FreeSurface(view);
    }
    view = ViewOf(source);
    return view;
}

// Draws without presenting, so that PresentLayers can add to the frame. It needs a renderer and a
// source that is not empty, both checked by PresentLayers.
bool SdlWindow::RenderSurface(const Surface& source, std::int32_t width, std::int32_t height) {
    if (texture == nullptr || textureWidth != source.Width() || textureHeight != source.Height()) {
        if (texture != nullptr) {
            SDL_DestroyTexture(texture);
        }
        // Our colours hold red in the low byte: SDL's BGR888 as a 32-bit word.
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_BGR888, SDL_TEXTUREACCESS_STREAMING,
                                    source.Width(), source.Height());
        textureWidth = texture == nullptr ? 0 : source.Width();
        textureHeight = texture == nullptr ? 0 : source.Height();
        if (texture == nullptr) {
            return false;
        }
    }
    if (SDL_UpdateTexture(texture, nullptr, source.Pixels(), source.Width() * 4) != 0) {
        return false;
    }
    // The same block serves as source and target, so nothing is scaled: a width of 900 over an 800
    // pixel source shows 800, and a negative one shows none. The clear leaves the rest of the
    // window black.
    const SDL_Rect block{0, 0, std::clamp(width, 0, source.Width()),
                         std::clamp(height, 0, source.Height())};
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    return SDL_RenderCopy(renderer, texture, &block, &block) == 0;
}

SDL_Texture* SdlWindow::Disc() {
    constexpr int kSide = 64;
    if (disc != nullptr || renderer == nullptr) {
        return disc;
    }
    disc = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, kSide,
                             kSide);
    if (disc == nullptr) {
        return nullptr;
    }
    std::vector<Uint32> pixels(kSide * kSide);
    for (int j = 0; j < kSide; ++j) {
        for (int i = 0; i < kSide; ++i) {
            // Distances are doubled to keep the centre, which lies between pixels 31 and 32, in
            // whole numbers: i = 0 gives -63 and i = 32 gives 1. A corner has 3969 + 3969 = 7938,
            // above 4096, and is transparent; i = 0, j = 31 has 3970 and is opaque. White leaves
            // the vertex colours as they are.
            const int dx = 2 * i + 1 - kSide;
            const int dy = 2 * j + 1 - kSide;
            pixels[j * kSide + i] = dx * dx + dy * dy <= kSide * kSide ? 0xFFFFFFFFu : 0x00FFFFFFu;
        }
    }
    SDL_UpdateTexture(disc, nullptr, pixels.data(), kSide * 4);
    return disc;
}

bool SdlWindow::PresentLayers(const Surface& source, std::int32_t width, std::int32_t height,
                              const GeometryLayer* layers, std::int32_t layerCount,
                              const Rect* onTop, std::int32_t onTopCount) {
    if (renderer == nullptr || window == nullptr || source.Width() <= 0 || source.Height() <= 0 ||
        source.Width() > std::numeric_limits<int>::max() / 4) {
        Present(source, width, height);
        return false;
    }
    // The layers hand over their vertices untyped, and the cast below relies on this size.
    static_assert(sizeof(SDL_Vertex) == kLayerVertexBytes);
    bool drawn = RenderSurface(source, width, height);
    for (std::int32_t k = 0; k < layerCount; ++k) {
        const GeometryLayer& layer = layers[k];
        SDL_SetRenderDrawBlendMode(renderer, layer.blend == LayerBlend::Add ? SDL_BLENDMODE_ADD
                                             : layer.blend == LayerBlend::Blend
                                                 ? SDL_BLENDMODE_BLEND
                                                 : SDL_BLENDMODE_NONE);
        SDL_Texture* through = layer.round ? Disc() : nullptr;
        if (through != nullptr) {
            // The disc's transparent corners must leave the picture alone, even when replacing.
            SDL_SetTextureBlendMode(
                through, layer.blend == LayerBlend::Add ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
        }
        // The call stands before drawn in the condition so that a layer is still drawn after an
        // earlier one has failed.
        drawn =
            SDL_RenderGeometry(renderer, through, static_cast<const SDL_Vertex*>(layer.vertices),
                               layer.vertexCount, layer.indices, layer.indexCount) == 0 &&
            drawn;
    }
    // The texture has no alpha, so these copies replace what the layers drew.
    const std::int32_t shownWidth = std::clamp(width, 0, source.Width());
    const std::int32_t shownHeight = std::clamp(height, 0, source.Height());
    for (std::int32_t k = 0; k < onTopCount; ++k) {
        // Right is clamped from left and bottom from top, so an inverted or outside rectangle
        // becomes empty and is skipped. With 800 shown, 700 to 900 becomes 700 to 800, and 900 to
        // 950 becomes 800 to 800.
        const std::int32_t left = std::clamp(onTop[k].left, 0, shownWidth);
        const std::int32_t top = std::clamp(onTop[k].top, 0, shownHeight);
        const std::int32_t right = std::clamp(onTop[k].right, left, shownWidth);
        const std::int32_t bottom = std::clamp(onTop[k].bottom, top, shownHeight);
        if (right > left && bottom > top) {
            const SDL_Rect block{left, top, right - left, bottom - top};
            drawn = SDL_RenderCopy(renderer, texture, &block, &block) == 0 && drawn;
        }
    }
    SDL_RenderPresent(renderer);
    return drawn;
}

bool SdlWindow::Present(const Surface& source, std::int32_t width, std::int32_t height) {
    if (window == nullptr || source.Width() <= 0 || source.Height() <= 0) {
        return false;
    }
    if (renderer != nullptr) {
        return PresentLayers(source, width, height, nullptr, 0, nullptr, 0);
    }
    // Fetched for each frame, because SDL invalidates the window surface when the window is
    // resized.
    SDL_Surface* target = SDL_GetWindowSurface(window);
    SDL_Surface* pixels = View(source);
    if (target == nullptr || pixels == nullptr) {
        return false;
    }
    SDL_Rect from{0, 0, std::clamp(width, 0, source.Width()),
                  std::clamp(height, 0, source.Height())};
    SDL_Rect to{0, 0, from.w, from.h};
    // The blit clips to the window surface, which is the client area.
    if (SDL_BlitSurface(pixels, &from, target, &to) != 0) {
        return false;
    }
    return SDL_UpdateWindowSurface(window) == 0;
}

void SdlWindow::Destroy() {
    if (window == nullptr) {
        return;
    }
    ReleaseRenderer();
    SDL_DestroyWindow(window);
    // Cleared before the procedure runs, so that IsDestroyed already holds during WM_DESTROY and a
    // nested Destroy returns at once instead of sending the message twice.
    window = nullptr;
    if (windowClass.procedure != nullptr) {
        windowClass.procedure(this, WM_DESTROY, 0, 0);
    }
}

}  // namespace nimbrel
