#include <nimbrel/engine/particle_variation.h>

#include <nimbrel/engine/random_range.h>

namespace nimbrel {

namespace {

void DrawInto(const std::optional<VariationBand>& band, float& trait) {
    if (band) {
        trait = RandomRange(band->low, band->high);
    }
}

}  // namespace

ParticleTraits ParticleVariation::Draw() const {
    ParticleTraits traits;
    DrawInto(size, traits.size);
    DrawInto(alpha, traits.alpha);
    DrawInto(rotation, traits.rotation);
    DrawInto(spin, traits.spin);
    DrawInto(colorMix, traits.colorMix);
    DrawInto(startFrame, traits.startFrame);
    return traits;
}

}  // namespace nimbrel
