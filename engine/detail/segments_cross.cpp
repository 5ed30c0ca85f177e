#include <nimbrel/engine/detail/segments_cross.h>

#include <cstdint>
#include <optional>

namespace nimbrel {

namespace {

// Truncation toward zero, or nothing when the value has no 32-bit integer (NaN included):
// converting such a value would be undefined.
std::optional<std::int32_t> Truncated(float value) {
    if (!(value >= -2147483648.0f && value < 2147483648.0f)) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

double D(float value) {
    return static_cast<double>(value);
}

}  // namespace

bool PointInBox(float px, float py, float ax, float ay, float bx, float by) {
    const auto x = Truncated(px);
    const auto y = Truncated(py);
    const auto left = Truncated(ax < bx ? ax : bx);
    const auto right = Truncated(ax < bx ? bx : ax);
    const auto top = Truncated(ay < by ? ay : by);
    const auto bottom = Truncated(ay < by ? by : ay);
    if (!x || !y || !left || !right || !top || !bottom) {
        return false;
    }
    return *left <= *x && *x <= *right && *top <= *y && *y <= *bottom;
}

bool SegmentsCross(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                   Vector2* crossing) {
    // Each expression is evaluated in double precision and rounded to float once.
    const float dx1 = x1 - x2;
    const float dx2 = x3 - x4;
    const bool vertical1 = dx1 == 0.0f;
    const bool vertical2 = dx2 == 0.0f;
    if (vertical1 && vertical2) {
        return false;
    }
    float ix;
    float iy;
    if (vertical1) {
        ix = x1;
        iy = static_cast<float>(D(y3) + (D(y3) - D(y4)) * (D(x1) - D(x3)) / D(dx2));
    } else if (vertical2) {
        ix = x3;
        iy = static_cast<float>(D(y1) + (D(y1) - D(y2)) * (D(x3) - D(x1)) / D(dx1));
    } else {
        const float m1 = static_cast<float>((D(y1) - D(y2)) / D(dx1));
        const float m2 = static_cast<float>((D(y3) - D(y4)) / D(dx2));
        if (m1 == m2) {
            return false;
        }
        ix = static_cast<float>((D(x3) * D(m2) + D(y1) - D(y3) - D(m1) * D(x1)) / (D(m2) - D(m1)));
        iy = static_cast<float>(D(m1) * (D(ix) - D(x1)) + D(y1));
    }
    // Horizontal lines take their height exactly; the second line wins when both are.
    if (y1 == y2) {
        iy = y1;
    }
    if (y3 == y4) {
        iy = y3;
    }
    if (crossing != nullptr) {
        *crossing = Vector2(ix, iy);
    }
    return PointInBox(ix, iy, x1, y1, x2, y2) && PointInBox(ix, iy, x3, y3, x4, y4);
}

}  // namespace nimbrel
