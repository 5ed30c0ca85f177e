#include <nimbrel/engine/detail/pair_geometry.h>

#include <bit>
#include <cmath>

#include <nimbrel/engine/detail/compiler_support.h>
#include <nimbrel/engine/detail/made_nan.h>

namespace nimbrel::detail {

namespace {

// The directions from the points to the particle. The direction's own length agrees with the
// distance bit for bit except where it is NaN (px - x is exactly -(x - px), and the squares are
// exact in double), and then only in which NaN it carries: with kOwnLength it is worked out
// again, otherwise the distance is used and one square root per point is saved.
template <bool kOwnLength>
void Directions(float px, float py, const Vector2* NIMBREL_RESTRICT points, std::int32_t n,
                const float* NIMBREL_RESTRICT distance, float* NIMBREL_RESTRICT directionX,
                float* NIMBREL_RESTRICT directionY) {
    for (std::int32_t k = 0; k < n; ++k) {
        const float ex = MadeNaN(px - points[k].x, px, points[k].x);
        const float ey = MadeNaN(py - points[k].y, py, points[k].y);
        float length = distance[k];
        if constexpr (kOwnLength) {
            const float squared =
                static_cast<float>(static_cast<double>(ex) * static_cast<double>(ex) +
                                   static_cast<double>(ey) * static_cast<double>(ey));
            length = static_cast<float>(std::sqrt(static_cast<double>(squared)));
        }
        const float qx = MadeNaN(ex / length, ex, length);
        const float qy = MadeNaN(ey / length, ey, length);
        // A zero length gives no direction: (+0, +0).
        const std::uint32_t keep =
            (std::bit_cast<std::uint32_t>(length) & 0x7fffffffu) == 0 ? 0u : ~0u;
        directionX[k] = std::bit_cast<float>(std::bit_cast<std::uint32_t>(qx) & keep);
        directionY[k] = std::bit_cast<float>(std::bit_cast<std::uint32_t>(qy) & keep);
    }
}

// Returns whether a distance is NaN.
bool Distances(float px, float py, const Vector2* NIMBREL_RESTRICT points, std::int32_t n,
               float* NIMBREL_RESTRICT distance) {
    std::uint32_t unordered = 0;
    for (std::int32_t k = 0; k < n; ++k) {
        const float dx = points[k].x - px;
        const float dy = points[k].y - py;
        const float squared = static_cast<float>(static_cast<double>(dx) * static_cast<double>(dx) +
                                                 static_cast<double>(dy) * static_cast<double>(dy));
        distance[k] = static_cast<float>(std::sqrt(static_cast<double>(squared)));
        unordered |=
            (std::bit_cast<std::uint32_t>(distance[k]) & 0x7fffffffu) > 0x7f800000u ? 1u : 0u;
    }
    return unordered != 0;
}

}  // namespace

void PairGeometry::Measure(Vector2 p, const Vector2* points, std::int32_t n) const {
    if (Distances(p.x, p.y, points, n, distance)) {
        Directions<true>(p.x, p.y, points, n, distance, directionX, directionY);
    } else {
        Directions<false>(p.x, p.y, points, n, distance, directionX, directionY);
    }
}

}  // namespace nimbrel::detail
