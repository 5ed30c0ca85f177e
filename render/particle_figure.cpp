/*
 * Turns one particle's state into a turned, stretched figure and gives the coverage of single
 * pixels by it. MakeParticleFigure runs first and fills the centre, axis and half-extents;
 * FigureWeight then reads them for each pixel offset. FigureWeight divides by both half-extents
 * without checking them, so it needs a figure for which MakeParticleFigure returned true.
 */
#include <nimbrel/render/particle_figure.h>

#include <algorithm>
#include <cmath>

#include <nimbrel/engine/exact_trig.h>

namespace nimbrel {

namespace {

// A NaN fails both comparisons and comes back as NaN.
double Clamp01(double value) {
    return value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
}

}  // namespace

bool MakeParticleFigure(const ParticleLook& look, Vector2 position, Vector2 velocity,
                        std::int32_t age, float size, const ParticleTraits& traits,
                        ParticleFigure& figure) {
    // Negated so that a NaN size is refused along with zero and negative ones.
    if (!(size > 0.0f)) {
        return false;
    }
    const double limit = static_cast<double>(kMaxParticleSize);
    const double half = std::min(static_cast<double>(size) / 2.0, limit);
    figure.x = static_cast<double>(position.x);
    figure.y = static_cast<double>(position.y);
    figure.shape = look.shape;
    figure.edges = look.edges;
    figure.halfWidth = half;
    figure.halfLength = half;
    if (look.orientation == Orientation::Velocity || look.streak != 0.0f) {
        const double vx = static_cast<double>(velocity.x);
        const double vy = static_cast<double>(velocity.y);
        const double speed = std::sqrt(vx * vx + vy * vy);
        // A NaN speed also takes the else branch; it then makes halfLength NaN, which the final
        // test refuses.
        if (speed > 0.0) {
            figure.axisCos = vx / speed;
            figure.axisSin = vy / speed;
        } else {
            figure.axisCos = 1.0;
            figure.axisSin = 0.0;
        }
        // With size 4, streak 2 and velocity (3, 4), speed is 5 and halfLength is 2 + 2 * 5 / 2 =
        // 7, while halfWidth stays 2.
        figure.halfLength = std::min(half + static_cast<double>(look.streak) * speed / 2.0, limit);
    } else {
        const SinCos turn =
            ExactSinCos(static_cast<double>(traits.rotation) +
                        static_cast<double>(traits.spin) * static_cast<double>(age));
        figure.axisCos = turn.cos;
        figure.axisSin = turn.sin;
    }
    return std::isfinite(figure.x) && std::isfinite(figure.y) && std::isfinite(figure.axisCos) &&
           std::isfinite(figure.axisSin) && figure.halfLength > 0.0;
}

double FigureWeight(const ParticleFigure& figure, double dx, double dy) {
    const double c = figure.axisCos;
    const double s = figure.axisSin;
    const double u = dx * c + dy * s;
    const double v = dy * c - dx * s;
    const double hl = figure.halfLength;
    const double hw = figure.halfWidth;
    if (figure.shape == ParticleShape::Square) {
        if (figure.edges == EdgeMode::Hard) {
            return std::fabs(u) <= hl && std::fabs(v) <= hw ? 1.0 : 0.0;
        }
        // With hl = 2, |u| = 1.5 gives 1, 2 gives 0.5 and 2.5 gives 0.
        return Clamp01(hl + 0.5 - std::fabs(u)) * Clamp01(hw + 0.5 - std::fabs(v));
    }
    const double q = (u * u) / (hl * hl) + (v * v) / (hw * hw);
    if (figure.shape == ParticleShape::SoftDisc) {
        return q < 1.0 ? (1.0 - q) * (1.0 - q) : 0.0;
    }
    if (figure.edges == EdgeMode::Hard) {
        return q <= 1.0 ? 1.0 : 0.0;
    }
    // (q - 1) over its gradient's length: the distance to the edge, near it, in pixels.
    const double g = 2.0 * std::sqrt((u * u) / (hl * hl * hl * hl) + (v * v) / (hw * hw * hw * hw));
    return g > 0.0 ? Clamp01(0.5 - (q - 1.0) / g) : 1.0;
}

}  // namespace nimbrel
