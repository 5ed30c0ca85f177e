#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include <nimbrel/platform/bitmap_font.h>
#include <nimbrel/platform/surface.h>
#include <nimbrel/platform/tick_count.h>
#include <nimbrel/render/particle_drawing.h>
#include "demo/effect_keys.h"
#include "demo/water_scene.h"

namespace nimbrel {

// The frame steps of the demo's main thread, shared by the real window and the headless runner.
// Window is any type offering:
//   std::int32_t OffsetX(), OffsetY()  screen position minus these is the client position
//   Clear()                            fills the visible back buffer with the background
//   Surface* BackBuffer()              null before the back buffer exists: nothing is drawn then
//   WriteText(const char* text, std::int32_t x, std::int32_t y)
//   Present()                          shows the back buffer
// Results of Clear, WriteText and Present are ignored.

// A screen coordinate minus a window offset as a client coordinate. Taken exactly in 64 bits,
// so coordinates anywhere in the 32-bit range cannot overflow; the float is the nearest one.
inline float ScreenToClient(std::int32_t screen, std::int32_t offset) {
    return static_cast<float>(static_cast<std::int64_t>(screen) -
                              static_cast<std::int64_t>(offset));
}

// Moves the repulsor to the mouse (the last screen position minus the offsets) and the emitter
// 5 pixels below it, under the scene lock: the step reads the repulsor's position. An effect
// moves its own followers.
inline void FollowMouse(WaterDemo& demo, std::int32_t offsetX, std::int32_t offsetY) {
    const std::int32_t mouseX = demo.MouseX.load();
    const std::int32_t mouseY = demo.MouseY.load();
    const float x = ScreenToClient(mouseX, offsetX);
    const float y = ScreenToClient(mouseY, offsetY);
    const std::lock_guard<std::mutex> lock(demo.SceneLock);
    if (EffectScene* effect = demo.Effect()) {
        effect->FollowPointer(mouseX, mouseY, offsetX, offsetY);
        return;
    }
    demo.absorb1.PositionX() = x;
    demo.absorb1.PositionY() = y;
    demo.water.PositionX() = demo.absorb1.PositionX();
    demo.water.PositionY() =
        static_cast<float>(static_cast<double>(demo.absorb1.PositionY()) + 5.0);
}

// The Return key: one Emit of "Water" (of every emitter of an effect); a full pool quietly
// adds nothing.
inline void EmitOnce(WaterDemo& demo) {
    const std::lock_guard<std::mutex> lock(demo.SceneLock);
    if (EffectScene* effect = demo.Effect()) {
        effect->Emit();
    } else {
        demo.water.Emit();
    }
}

// The Space key: blending with the background on or off.
inline void ToggleBlend(WaterDemo& demo) {
    const std::lock_guard<std::mutex> lock(demo.SceneLock);
    if (EffectScene* effect = demo.Effect()) {
        effect->ToggleBlend();
    } else {
        demo.water.Blend() = !demo.water.Blend();
    }
}

// Whether window draws the particles of pixel-mode emitters on the GPU (AppWindow with
// --renderer gpu); windows without the choice draw everything in software.
template <class Window>
bool DrawsOnGpu(Window& window) {
    if constexpr (requires { window.DrawsOnGpu(); }) {
        return window.DrawsOnGpu();
    } else {
        return false;
    }
}

// Clear, the particles, the status line at the top-left corner (and under it the error of an
// effect file that does not load), present: a paint. On the GPU, sprite cells are drawn into
// the back buffer and the walls and pixel-mode particles are filled into vertex layers drawn
// over it (see ParticleLayers); the window shows the texts over the layers. It moves nothing and
// leaves DrawStartTick and DrawDuration alone.
template <class Window>
void PaintFrame(WaterDemo& demo, Window& window) {
    window.Clear();
    const bool onGpu = DrawsOnGpu(window);
    if (Surface* backBuffer = window.BackBuffer()) {
        const std::lock_guard<std::mutex> lock(demo.SceneLock);
        const EffectScene* effect = demo.Effect();
        if (!onGpu) {
            if (effect != nullptr) {
                effect->Draw(*backBuffer);
            } else {
                DrawParticles(demo.water, *backBuffer);
            }
        } else if constexpr (requires { window.GpuLayers(); }) {
            auto& layers = window.GpuLayers();
            layers.Clear();
            if (effect != nullptr) {
                layers.AddWalls(*effect, *backBuffer);
                for (std::int32_t i = 0; i < effect->EmitterCount(); ++i) {
                    layers.Add(effect->EmitterAt(i), *backBuffer);
                }
            } else {
                layers.Add(demo.water, *backBuffer);
            }
        }
    }
    const SharedStatusLine::Text line = demo.StatusLine.Load();
    window.WriteText(line.data(), 0, 0);
    if (!demo.EffectErrorLine.empty()) {
        window.WriteText(demo.EffectErrorLine.c_str(), 0, BitmapFont::kCellHeight);
    }
    // At the bottom of the client area, clear of the status and error lines.
    if constexpr (requires { window.ClientRectangle(); }) {
        if (demo.ShowEffectKeys && window.BackBuffer() != nullptr) {
            std::string keys;
            {
                const std::lock_guard<std::mutex> lock(demo.SceneLock);
                keys = EffectKeysLine(demo);
            }
            if (!keys.empty()) {
                window.WriteText(keys.c_str(), 0,
                                 window.ClientRectangle().bottom - BitmapFont::kCellHeight);
            }
        }
    }
    if constexpr (requires { window.PresentWithLayers(); }) {
        if (onGpu) {
            window.PresentWithLayers();
            return;
        }
    }
    window.Present();
}

// One frame of the message loop: the repulsor and the emitter to the mouse, then a timed paint.
template <class Window>
void DrawFrame(WaterDemo& demo, Window& window) {
    FollowMouse(demo, window.OffsetX(), window.OffsetY());
    const std::uint32_t start = TickCount();
    demo.DrawStartTick.store(start);
    PaintFrame(demo, window);
    demo.DrawDuration.store(TickCount() - start);
}

}  // namespace nimbrel
