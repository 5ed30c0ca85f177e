#pragma once

#include <cstdint>
#include <optional>

#include <nimbrel/engine/particle.h>
#include <nimbrel/engine/particle_look.h>
#include <nimbrel/engine/particle_variation.h>

namespace nimbrel {

class SpriteSheet;

// A sprite cell drawn as a texture (sprite_look.h): which cell, and where it lies turned.
struct TexturedSprite {
    std::int32_t column = 0;
    std::int32_t row = 0;
    double x = 0.0;  // the particle's exact position, where the anchor lies
    double y = 0.0;
    double axisCos = 1.0;
    double axisSin = 0.0;
    double width = 0.0;  // drawn, pixels
    double height = 0.0;
};

// The textured sprite of a particle of the given age, lifetime and traits under look and the
// sheet of image, by sprite_look.h's rules; nothing for a cell outside the sheet, a drawn size
// not above 0 (or above 4 * kMaxParticleSize), no sheet, or a NaN anywhere.
std::optional<TexturedSprite> MakeTexturedSprite(const ParticleLook& look, const SpriteSheet& image,
                                                 const Particle& particle, std::int32_t lifetime,
                                                 const ParticleTraits& traits);

}  // namespace nimbrel
