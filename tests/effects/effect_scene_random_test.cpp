// A scene owns its random source: the same effect built twice on one thread plays the same
// particles, whatever the thread drew before.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <nimbrel/effects/effect_reader.h>
#include <nimbrel/effects/effect_scene.h>
#include <nimbrel/engine/random_range.h>
#include <nimbrel/engine/random_source.h>

namespace nimbrel {
namespace {

std::string ShippedEffect(const std::string& name) {
    return std::string(NIMBREL_SOURCE_DIR) + "/effects/" + name;
}

// Every emitter's particles, record by record, as raw bytes: equal only when bit for bit.
std::vector<unsigned char> Particles(const EffectScene& scene) {
    std::vector<unsigned char> bytes;
    for (std::int32_t e = 0; e < scene.EmitterCount(); ++e) {
        const Emitter& emitter = scene.EmitterAt(e);
        const auto* first = reinterpret_cast<const unsigned char*>(emitter.Particles());
        bytes.insert(bytes.end(), first, first + sizeof(Particle) * emitter.ParticleCount());
        bytes.push_back(0xee);
    }
    return bytes;
}

// 100 steps with an emission every tenth, as a script plays them.
std::vector<unsigned char> Play(EffectScene& scene) {
    for (int step = 0; step < 100; ++step) {
        if (step % 10 == 0) {
            scene.Emit();
        }
        scene.Step();
    }
    return Particles(scene);
}

TEST(RandomSource, StartsAtStateOneWithTheGeneratorsFirstDraws) {
    RandomSource source;
    EXPECT_EQ(source.State(), 1u);
    EXPECT_EQ(source.NextDraw(), 41);
    EXPECT_EQ(source.NextDraw(), 18467);
    EXPECT_EQ(source.NextDraw(), 6334);
}

TEST(EffectSceneRandom, TheSameEffectBuiltTwiceOnOneThreadPlaysTheSameParticles) {
    const EffectDescription description = ReadEffectFile(ShippedEffect("fountain.json"));
    EffectScene first(description);
    const std::vector<unsigned char> once = Play(first);
    ASSERT_GT(first.ParticleCount(), 0);
    // The thread's own source has moved on meanwhile; the scene's does not care.
    NextRandomDraw();
    EffectScene second(description);
    EXPECT_EQ(Play(second), once);
}

}  // namespace
}  // namespace nimbrel
