#pragma once

#include <cstdint>
#include <optional>

namespace nimbrel {

// Where a scrolling game looks: the scene pixel drawn at the picture's top-left corner. Every
// pixel a drawing would put at (px, py), the particle's truncated position, a sprite cell's or
// a wall's pixel, goes to (px - x, py - y) instead, the differences exact in 64 bits; one whose
// difference leaves the 32-bit range is not drawn. So a picture drawn with a camera is the
// picture drawn without it, moved by (-x, -y), pixel for pixel; the scene itself never moves.
// The default (0, 0) draws as without a camera.
struct Camera {
    std::int32_t x = 0;
    std::int32_t y = 0;

    // The picture's pixel of scene pixel p on one axis, given the camera's coordinate there.
    static std::optional<std::int32_t> Shift(std::int32_t p, std::int32_t camera) {
        const std::int64_t shifted = std::int64_t{p} - camera;
        if (shifted < INT32_MIN || shifted > INT32_MAX) {
            return std::nullopt;
        }
        return static_cast<std::int32_t>(shifted);
    }
};

}  // namespace nimbrel
