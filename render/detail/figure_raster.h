#pragma once

#include <cmath>
#include <cstdint>

#include <nimbrel/render/detail/pixel_rows.h>
#include <nimbrel/render/particle_figure.h>

// Drawing a ParticleFigure row by row. Internal to the drawing library.
namespace nimbrel::detail {

// The pixels from the floor of low to the floor of high, clipped to 0 to size - 1; false when
// none remain (NaN bounds included).
inline bool ClipPixelSpan(double low, double high, std::int32_t size, std::int32_t& first,
                          std::int32_t& last) {
    if (!(high >= 0.0) || !(low < static_cast<double>(size))) {
        return false;
    }
    first = low <= 0.0 ? 0 : static_cast<std::int32_t>(low);
    last = high >= static_cast<double>(size - 1) ? size - 1 : static_cast<std::int32_t>(high);
    return first <= last;
}

// Draws figure in color through mode, by particle_figure.h's rules.
template <class Rows>
void DrawFigureRows(Rows& rows, const ParticleFigure& figure, RgbaColor color, BlendMode mode) {
    const double c = std::fabs(figure.axisCos);
    const double s = std::fabs(figure.axisSin);
    // The box around the turned figure, with a pixel to spare for smooth edges.
    const double ex = c * figure.halfLength + s * figure.halfWidth + 1.0;
    const double ey = s * figure.halfLength + c * figure.halfWidth + 1.0;
    std::int32_t x0 = 0;
    std::int32_t x1 = 0;
    std::int32_t y0 = 0;
    std::int32_t y1 = 0;
    if (!ClipPixelSpan(figure.x - ex, figure.x + ex, rows.Width(), x0, x1) ||
        !ClipPixelSpan(figure.y - ey, figure.y + ey, rows.Height(), y0, y1)) {
        return;
    }
    const bool usesAlpha = mode != BlendMode::Replace && mode != BlendMode::Average;
    const double alpha = static_cast<double>(color.alpha);
    for (std::int32_t py = y0; py <= y1; ++py) {
        const double dy = (static_cast<double>(py) + 0.5) - figure.y;
        for (std::int32_t px = x0; px <= x1; ++px) {
            const double dx = (static_cast<double>(px) + 0.5) - figure.x;
            const double w = FigureWeight(figure, dx, dy);
            if (!usesAlpha) {
                if (w >= 0.5) {
                    PlotInside(rows, px, py, color, mode);
                }
                continue;
            }
            // w lies in 0 to 1, so the product has an 8-bit integer.
            const auto a = static_cast<std::uint8_t>(alpha * w);
            if (a != 0) {
                PlotInside(rows, px, py,
                           PlainColor(RgbaColor{color.red, color.green, color.blue, a}, mode),
                           mode);
            }
        }
    }
}

}  // namespace nimbrel::detail
