#pragma once

#include <cstdint>

#include <nimbrel/engine/vector2.h>

namespace nimbrel::detail {

// How points lie around a particle, as a point attractor sees them: for each point its distance
// from the particle and the unit direction from it to the particle ((+0, +0) at distance zero).
// An attractor's force depends on nothing else besides its own parameters, so attractors acting
// on one particle from the same points can share one measurement. The arrays belong to the
// caller.
struct PairGeometry {
    float* distance;
    float* directionX;
    float* directionY;

    // Fills entries 0 to n - 1 for a particle at p and points[0] to points[n - 1], with exactly
    // the roundings of Vector2's Length and Normalized (float differences, squares summed in
    // double), lane by lane in SIMD.
    void Measure(Vector2 p, const Vector2* points, std::int32_t n) const;
    // The same arrays from entry first on.
    PairGeometry From(std::int32_t first) const {
        return {distance + first, directionX + first, directionY + first};
    }
};

}  // namespace nimbrel::detail
