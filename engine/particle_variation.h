#pragma once

#include <cstdint>
#include <optional>

#include <nimbrel/engine/random_source.h>

namespace nimbrel {

// A band of values from low to high (either order) that a particle draws one value from at
// emission, with one draw of its emitter's random source (RandomSource::Range).
struct VariationBand {
    float low = 0.0f;
    float high = 0.0f;
};

// What one particle drew at emission beside its speed, angle and lifetime; the defaults are
// what a particle has when its emitter sets no band.
struct ParticleTraits {
    float size = 1.0f;        // factor on the size curve's value
    float alpha = 1.0f;       // factor on the colour's alpha
    float rotation = 0.0f;    // angle at age 0, radians, growing clockwise on the screen
    float spin = 0.0f;        // radians added per step of age
    float colorMix = 0.0f;    // 0 the gradient's colour, 1 the second gradient's
    float startFrame = 0.0f;  // 0 to 1: the sprite frame a particle starts at, as a fraction
};

// The bands an emitter's particles draw from at emission. Each band that is set takes exactly
// one draw, in this order, after the particle's lifetime draw: size, alpha, rotation, spin,
// colour mix, start frame. A band left unset draws nothing and leaves its trait at the default, so
// an emitter with no band set draws the same numbers as one without variation.
struct ParticleVariation {
    std::optional<VariationBand> size;
    std::optional<VariationBand> alpha;
    std::optional<VariationBand> rotation;
    std::optional<VariationBand> spin;
    std::optional<VariationBand> colorMix;
    std::optional<VariationBand> startFrame;

    bool Any() const { return size || alpha || rotation || spin || colorMix || startFrame; }
    // A new particle's traits, drawing from the bands in the order above from source
    // (RandomSource::Range).
    ParticleTraits Draw(RandomSource& source) const;
};

}  // namespace nimbrel
