#pragma once

#include <cstdint>

#include <nimbrel/engine/blend_mode.h>
#include <nimbrel/engine/rgba_color.h>
#include <nimbrel/platform/surface.h>

namespace nimbrel {

// One component of c (alpha a) over u through mode; the rules are blend_mode.h's.
constexpr std::uint8_t BlendComponent(BlendMode mode, std::uint32_t c, std::uint32_t a,
                                      std::uint32_t u) {
    switch (mode) {
        case BlendMode::Replace:
            return static_cast<std::uint8_t>(c);
        case BlendMode::Average:
            return static_cast<std::uint8_t>((c + u) >> 1);
        case BlendMode::Add: {
            const std::uint32_t sum = u + c * a / 255u;
            return static_cast<std::uint8_t>(sum > 255u ? 255u : sum);
        }
        case BlendMode::Alpha:
            return static_cast<std::uint8_t>((c * a + u * (255u - a)) / 255u);
        case BlendMode::Multiply:
            return static_cast<std::uint8_t>(u * ((c * a + 255u * (255u - a)) / 255u) / 255u);
        case BlendMode::Screen:
            return static_cast<std::uint8_t>(255u - (255u - u) * (255u - c * a / 255u) / 255u);
        case BlendMode::Premultiplied: {
            const std::uint32_t sum = c + u * (255u - a) / 255u;
            return static_cast<std::uint8_t>(sum > 255u ? 255u : sum);
        }
    }
    return static_cast<std::uint8_t>(c);
}

// The colour color (with its alpha) over the surface colour under, through mode.
constexpr PackedColor BlendPixel(BlendMode mode, RgbaColor color, PackedColor under) {
    return PackColor(BlendComponent(mode, color.red, color.alpha, RedOf(under)),
                     BlendComponent(mode, color.green, color.alpha, GreenOf(under)),
                     BlendComponent(mode, color.blue, color.alpha, BlueOf(under)));
}

// Draws one pixel of color at (x, y) through mode: Replace writes it, the others read the pixel
// under it first and leave pixels outside the surface alone. Target is Surface or PixelBuffer.
template <class Target>
void PutPixel(Target& surface, std::int32_t x, std::int32_t y, RgbaColor color, BlendMode mode) {
    if (mode == BlendMode::Replace) {
        surface.SetPixel(x, y, PackColor(color.red, color.green, color.blue));
        return;
    }
    const PackedColor under = surface.GetPixel(x, y);
    if (under == kInvalidColor) {
        return;  // outside the surface: the pixel would be clipped anyway
    }
    surface.SetPixel(x, y, BlendPixel(mode, color, under));
}

}  // namespace nimbrel
