/*
 * Chooses a sprite sheet cell for a particle: the column from the share of its lifetime used up,
 * the row from its velocity's angle. Neither result is checked here against the sheet's size.
 */
#include <nimbrel/render/detail/sprite_cell.h>

#include <cmath>

#include <nimbrel/engine/detail/truncation.h>

namespace nimbrel {

namespace {

// The right angle of the sprite rows: slightly less than pi / 2, on purpose.
constexpr float kRightAngle = 1.570796f;

}  // namespace

std::optional<std::int32_t> SpriteColumn(std::int32_t age, std::int32_t frameCount,
                                         std::int32_t lifetime) {
    if (lifetime == 0) {
        return std::nullopt;
    }
    // At age 5 of 20 with 8 frames this is 40 / 20, column 2; at age 20 it is 8.
    const std::int64_t column = std::int64_t{age} * frameCount / lifetime;
    if (column < INT32_MIN || column > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(column);
}

std::optional<std::int32_t> SpriteRow(Vector2 velocity, std::int32_t directionCount) {
    const float vx = velocity.x;
    const float vy = velocity.y;
    const float theta =
        vx == 0.0f ? kRightAngle
                   : static_cast<float>(std::atan(static_cast<double>(std::fabs(vy / vx))));
    // Rows per quarter turn; t / h runs from 0 on the horizontal to about 1 on the vertical. With
    // 8 directions q is 2, so right gives row 0, up 2, left 4 and down 6. A particle at rest takes
    // the vertical angle in the first branch and gets row 2.
    const double q = 0.25 * static_cast<double>(directionCount);
    const double t = static_cast<double>(theta);
    const double h = static_cast<double>(kRightAngle);
    double row = 0.0;
    if (vx >= 0.0f && vy <= 0.0f) {
        row = q * t / h;
    } else if (vx < 0.0f && vy <= 0.0f) {
        row = q * (2.0 - t / h);
    } else if (vx <= 0.0f && vy > 0.0f) {
        row = q * (t / h + 2.0);
    } else if (vx > 0.0f && vy > 0.0f) {
        row = q * (4.0 - t / h);
    } else {
        return std::nullopt;
    }
    return detail::TruncateToInt32(row);
}

}  // namespace nimbrel
