#pragma once

#include <cstdint>

#include <nimbrel/engine/space_warp.h>
#include <nimbrel/engine/vector2.h>

namespace nimbrel {

// A force warp that pushes each particle by a smooth, seeded value-noise field over the screen:
// the same seed and settings give the same field on every build and every run.
//
// Apply, for a particle at p, in double precision from the floats and no library call:
// 1. gx = double(p.x) / double(cellSize), gy likewise. Either outside (-2^31, 2^31) (NaN, an
//    infinite cell, a zero one included): Inactive, unchanged.
// 2. ix = floor(gx), iy = floor(gy) as 32-bit integers (truncate, then one less when that is
//    above); fx = gx - ix, fy = gy - iy, each in [0, 1) and exact.
// 3. sx = fx * fx * (3 - 2 * fx), sy likewise: the smooth step.
// 4. For each channel h (0 for x, 1 for y), the lattice values L(i, j) = Lattice(i, j, seed, h)
//    at the four corners; the noise is
//      n0 = L(ix, iy) + (L(ix + 1, iy) - L(ix, iy)) * sx,
//      n1 = L(ix, iy + 1) + (L(ix + 1, iy + 1) - L(ix, iy + 1)) * sx,
//      n = n0 + (n1 - n0) * sy,
//    in [-1, 1]. Corner indexes wrap as 32-bit integers.
// 5. velocity.x = velocity.x + float(double(strength) * nx), y likewise: each change rounded
//    to a float, then one float addition. Applied.
//
// Lattice(i, j, seed, h): with unsigned 32-bit arithmetic modulo 2^32,
//   k = uint32(i) * 0x8DA6B343 + uint32(j) * 0xD8163841 + seed * 0xCB1AB31F + h * 0x9E3779B9;
//   k ^= k >> 16; k *= 0x7FEB352D; k ^= k >> 15; k *= 0x846CA68B; k ^= k >> 16;
// and the value double(k >> 8) / 8388607.5 - 1, evenly spaced in [-1, 1].
class SW_Turbulence final : public SpaceWarp {
  public:
    // strength: the largest velocity change per step, pixels per step per step; cellSize: the
    // field's feature size, pixels.
    SW_Turbulence(const char* name, float strength, float cellSize, std::uint32_t seed);
    ~SW_Turbulence() = default;

    WarpResult Apply(Particle& particle) override;

    float& Strength() { return strength; }
    float Strength() const { return strength; }
    float& CellSize() { return cellSize; }
    float CellSize() const { return cellSize; }
    std::uint32_t& Seed() { return seed; }
    std::uint32_t Seed() const { return seed; }

    // The field's value in [-1, 1] at p for channel 0 (x) or 1 (y); nothing (false) where
    // Apply would be Inactive.
    bool Noise(Vector2 p, std::uint32_t channel, double& value) const;
    static double Lattice(std::int32_t i, std::int32_t j, std::uint32_t seed,
                          std::uint32_t channel);

  private:
    float strength;
    float cellSize;
    std::uint32_t seed;
};

}  // namespace nimbrel
