/*
 * Draws a new particle's traits from the bands that are set, all from one random source.
 */
#include <nimbrel/engine/particle_variation.h>

namespace nimbrel {

namespace {

void DrawInto(RandomSource& source, const std::optional<VariationBand>& band, float& trait) {
    if (band) {
        trait = source.Range(band->low, band->high);
    }
}

}  // namespace

ParticleTraits ParticleVariation::Draw(RandomSource& source) const {
    ParticleTraits traits;
    // Swapping two of these calls would give the same random state different particles.
    DrawInto(source, size, traits.size);
    DrawInto(source, alpha, traits.alpha);
    DrawInto(source, rotation, traits.rotation);
    DrawInto(source, spin, traits.spin);
    DrawInto(source, colorMix, traits.colorMix);
    DrawInto(source, startFrame, traits.startFrame);
    return traits;
}

}  // namespace nimbrel
