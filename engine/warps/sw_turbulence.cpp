/*
 * Adds a smooth pseudo-random push to a particle's velocity, computed afresh from its position and
 * the seed, with no stored table. Apply asks Noise for one value per axis; Noise finds the lattice
 * cell, hashes its four corners and blends them. The channel number enters the hash, so the two
 * axes get different fields.
 */
#include <nimbrel/engine/warps/sw_turbulence.h>

namespace nimbrel {

namespace {

// Inside (-2^31, 2^31): the floor then fits a 32-bit integer.
bool LatticeCell(double g, std::int32_t& cell, double& fraction) {
    // Written as a negated range test so that NaN, which fails both comparisons, is rejected
    // before the cast.
    if (!(g > -2147483648.0 && g < 2147483648.0)) {
        return false;
    }
    auto truncated = static_cast<std::int64_t>(g);
    // The cast rounds toward zero, so negative values need a correction: -1.25 truncates to -1,
    // then becomes cell -2 with fraction 0.75.
    if (static_cast<double>(truncated) > g) {
        --truncated;
    }
    cell = static_cast<std::int32_t>(truncated);
    fraction = g - static_cast<double>(truncated);
    return true;
}

double SmoothStep(double f) {
    return f * f * (3.0 - 2.0 * f);
}

// Adds in unsigned arithmetic because signed overflow is undefined; 2147483647 wraps to
// -2147483648.
std::int32_t Next(std::int32_t i) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(i) + 1u);
}

}  // namespace

SW_Turbulence::SW_Turbulence(const char* name, float strength, float cellSize, std::uint32_t seed)
    : SpaceWarp(name, WarpKind::Force), strength(strength), cellSize(cellSize), seed(seed) {
    // Only the particle's own velocity, from its own state: the step may apply it to all first.
    DeclareReach(Reach::OwnParticle);
}

double SW_Turbulence::Lattice(std::int32_t i, std::int32_t j, std::uint32_t seed,
                              std::uint32_t channel) {
    std::uint32_t k = static_cast<std::uint32_t>(i) * 0x8DA6B343u +
                      static_cast<std::uint32_t>(j) * 0xD8163841u + seed * 0xCB1AB31Fu +
                      channel * 0x9E3779B9u;
    k ^= k >> 16;
    k *= 0x7FEB352Du;
    k ^= k >> 15;
    k *= 0x846CA68Bu;
    k ^= k >> 16;
    // The top 24 bits run from 0 to 16777215, and 16777215 / 8388607.5 is 2, so both ends of [-1,
    // 1] are reached.
    return static_cast<double>(k >> 8) / 8388607.5 - 1.0;
}

bool SW_Turbulence::Noise(Vector2 p, std::uint32_t channel, double& value) const {
    const double size = static_cast<double>(cellSize);
    std::int32_t ix = 0;
    std::int32_t iy = 0;
    double fx = 0.0;
    double fy = 0.0;
    if (!LatticeCell(static_cast<double>(p.x) / size, ix, fx) ||
        !LatticeCell(static_cast<double>(p.y) / size, iy, fy)) {
        return false;
    }
    const double sx = SmoothStep(fx);
    const double sy = SmoothStep(fy);
    const double l00 = Lattice(ix, iy, seed, channel);
    const double l10 = Lattice(Next(ix), iy, seed, channel);
    const double l01 = Lattice(ix, Next(iy), seed, channel);
    const double l11 = Lattice(Next(ix), Next(iy), seed, channel);
    const double n0 = l00 + (l10 - l00) * sx;
    const double n1 = l01 + (l11 - l01) * sx;
    value = n0 + (n1 - n0) * sy;
    return true;
}

WarpResult SW_Turbulence::Apply(Particle& particle) {
    double nx = 0.0;
    double ny = 0.0;
    // Both values are found before either velocity component is written, so an Inactive result
    // leaves no half-applied push.
    if (!Noise(particle.position, 0, nx) || !Noise(particle.position, 1, ny)) {
        return WarpResult::Inactive;
    }
    const double s = static_cast<double>(strength);
    particle.velocity.x = particle.velocity.x + static_cast<float>(s * nx);
    particle.velocity.y = particle.velocity.y + static_cast<float>(s * ny);
    return WarpResult::Applied;
}

}  // namespace nimbrel
