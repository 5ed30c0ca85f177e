#pragma once

#include <cstdint>
#include <optional>

#include <nimbrel/engine/blend_mode.h>
#include <nimbrel/engine/color_gradient.h>
#include <nimbrel/engine/life_curve.h>
#include <nimbrel/engine/particle_variation.h>
#include <nimbrel/engine/rgb_color.h>
#include <nimbrel/engine/rgba_color.h>
#include <nimbrel/engine/sprite_look.h>

namespace nimbrel {

// The figure of a particle of size n pixels (n from ParticlePixelSize): its box is the n by n
// pixels from (px - (n - 1) / 2, py - (n - 1) / 2), px and py the truncated position and the
// halving an integer division, so that size 1 is exactly the pixel (px, py).
enum class ParticleShape : std::uint8_t {
    Square,  // the whole box
    Disc,    // the box's pixels (i, j), counted from 0 at its corner, with
             // (2i + 1 - n)^2 + (2j + 1 - n)^2 <= n^2: those whose centre lies in the disc
    // A disc whose alpha falls off toward its edge: always drawn as a figure (ParticleFigure in
    // particle_figure.h), its weight (1 - q)^2 at a pixel whose centre lies at q = r^2 / R^2.
    SoftDisc,
};

// How a figure's edge meets the pixels (particle_figure.h): Hard draws the pixels whose centres
// lie inside, Smooth weighs each pixel by how much of it the figure covers.
enum class EdgeMode : std::uint8_t {
    Hard,
    Smooth,
};

// Which way a figure is turned: by the particle's rotation and spin, or along its velocity.
enum class Orientation : std::uint8_t {
    Fixed,
    Velocity,
};

// The order an emitter draws its live particles in: the pool's (slot 0 first, as always),
// oldest first (greatest age first, so the newest end on top) or newest first; equal ages
// in slot order.
enum class DrawOrder : std::uint8_t {
    Pool,
    OldestFirst,
    NewestFirst,
};

// Largest side of a drawn particle, pixels.
inline constexpr std::int32_t kMaxParticleSize = 256;

// The side in pixels of a particle of size (pixels): size truncated toward zero, 0 for NaN or
// anything below 1 (nothing is drawn), kMaxParticleSize for anything above it.
std::int32_t ParticlePixelSize(float size);

// The classic two-colour ramp: each component s + offset (mod 256), with
// offset = double(e - s) * double(float(age)) / double(float(lifetime)) truncated toward zero, 0
// when the quotient is not finite or has no 32-bit integer (lifetime 0). Ages past the lifetime
// run on and wrap.
RgbColor RampColor(RgbColor start, RgbColor end, std::int32_t age, std::int32_t lifetime);

// Everything an emitter keeps about how its particles look, beside the ramp's two colours.
// Unset curves and the defaults give the classic look: one opaque pixel of the ramp's colour.
struct ParticleLook {
    std::optional<ColorGradient> gradient;  // replaces the ramp when set
    std::optional<LifeCurve> size;          // pixels; 1 when unset
    std::optional<LifeCurve> alpha;         // opacity 0 to 1, scaling the colour's alpha
    ParticleShape shape = ParticleShape::Square;
    BlendMode blendMode = BlendMode::Average;  // used while the emitter's blend switch is on
    // Sprite cells combine through blendMode only once a mode has been chosen; until then they
    // are copied, blend switch or not, as they always were.
    bool blendModeChosen = false;

    // The looks below are all off by default; any of them set draws the particle as a figure
    // (particle_figure.h) instead of the classic square or disc.
    EdgeMode edges = EdgeMode::Hard;
    Orientation orientation = Orientation::Fixed;
    // The figure's length along the velocity grows by streak * |velocity| pixels; 0 for none.
    float streak = 0.0f;
    DrawOrder order = DrawOrder::Pool;
    // False for an emitter that only feeds others: nothing of it is drawn.
    bool drawn = true;
    ParticleVariation variation;
    // With variation.colorMix, each particle's colour lies between ColorAt's and this
    // gradient's (with the alpha curve applied to both), at its drawn mix t: per component
    // (alpha included) a + trunc(double(b - a) * double(t)), clamped to 0 to 255.
    std::optional<ColorGradient> secondGradient;
    // Sprite cells as textures (sprite_look.h); off by default.
    SpriteLook sprite;

    // The colour at age over lifetime: the gradient's, or the ramp's with alpha 255; then, with an
    // alpha curve of value v, alpha = a * v for a = that alpha, in double precision, truncated
    // toward zero and clamped to 0 to 255.
    RgbaColor ColorAt(RgbColor start, RgbColor end, std::int32_t age, std::int32_t lifetime) const;
    // The size curve's value, or 1.
    float SizeAt(std::int32_t age, std::int32_t lifetime) const;

    // The colour of a particle with traits: ColorAt, mixed toward the second gradient, then
    // alpha = trunc(double(alpha) * double(traits.alpha)), clamped to 0 to 255.
    RgbaColor VariedColorAt(RgbColor start, RgbColor end, std::int32_t age, std::int32_t lifetime,
                            const ParticleTraits& traits) const;
    // float(double(SizeAt) * double(traits.size)).
    float VariedSizeAt(std::int32_t age, std::int32_t lifetime, const ParticleTraits& traits) const;

    // Whether particles are drawn as figures rather than the classic squares and discs.
    bool UsesFigures() const {
        return shape == ParticleShape::SoftDisc || edges == EdgeMode::Smooth ||
               orientation == Orientation::Velocity || streak != 0.0f || variation.rotation ||
               variation.spin;
    }
};

}  // namespace nimbrel
