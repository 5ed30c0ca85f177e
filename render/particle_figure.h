#pragma once

#include <cstdint>

#include <nimbrel/engine/particle_look.h>
#include <nimbrel/engine/particle_variation.h>
#include <nimbrel/engine/vector2.h>

namespace nimbrel {

// A particle drawn as a figure (ParticleLook::UsesFigures): a square, disc or soft disc centred
// on the particle's own position, not truncated, turned and stretched. All arithmetic is in
// double precision, evaluated as written, with the engine's own sine and cosine (exact_trig.h).
//
// Its axis: along the velocity, (vx / |v|, vy / |v|) with |v| = sqrt(vx * vx + vy * vy), for an
// emitter oriented by velocity or with a streak ((1, 0) while |v| is 0); otherwise
// ExactSinCos(double(rotation) + double(spin) * double(age)) from the particle's traits.
// Its half-width is s / 2 and its half-length s / 2 + double(streak) * |v| / 2, each at most
// kMaxParticleSize, s being the varied size (ParticleLook::VariedSizeAt); nothing is drawn for
// a size that is not above 0.
//
// A pixel (px, py) takes part when its centre lies inside the figure's box, the offset of that
// centre dx = (px + 0.5) - x, dy = (py + 0.5) - y turned into the figure's frame as
// u = dx * c + dy * s, v = dy * c - dx * s (c, s the axis). Its weight w, 0 to 1:
//   Square      Hard: 1 when |u| <= half-length and |v| <= half-width, else 0.
//               Smooth: clamp(hl + 0.5 - |u|) * clamp(hw + 0.5 - |v|), clamp to 0 to 1.
//   Disc        q = (u * u) / (hl * hl) + (v * v) / (hw * hw). Hard: 1 when q <= 1.
//               Smooth: clamp(0.5 - (q - 1) / g) with
//               g = 2 * sqrt((u * u) / (hl * hl * hl * hl) + (v * v) / (hw * hw * hw * hw)),
//               the distance to the edge near it; 1 where g is 0 (the centre).
//   SoftDisc    (1 - q) * (1 - q) while q < 1, else 0, whatever the edges.
// The pixel is drawn with alpha trunc(double(a) * w) through the blend mode, and left alone when
// that is 0; Replace and Average, which have no use for alpha, draw the pixels with w >= 0.5.
struct ParticleFigure {
    double x = 0.0;  // centre, pixels
    double y = 0.0;
    double axisCos = 1.0;
    double axisSin = 0.0;
    double halfLength = 0.5;
    double halfWidth = 0.5;
    ParticleShape shape = ParticleShape::Square;
    EdgeMode edges = EdgeMode::Hard;
};

// The figure of a particle at position with velocity, age and traits, by the rules above;
// false when nothing is to be drawn (a size not above 0, or a NaN anywhere).
bool MakeParticleFigure(const ParticleLook& look, Vector2 position, Vector2 velocity,
                        std::int32_t age, float size, const ParticleTraits& traits,
                        ParticleFigure& figure);

// The weight of the pixel whose centre is offset (dx, dy) from the figure's centre.
double FigureWeight(const ParticleFigure& figure, double dx, double dy);

}  // namespace nimbrel
