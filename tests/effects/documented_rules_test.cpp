// Rules that docs/effect-files.md and the engine's headers state, held to what the program does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include <nimbrel/effects/effect_error.h>
#include <nimbrel/effects/effect_reader.h>
#include <nimbrel/effects/effect_scene.h>
#include <nimbrel/engine/particle.h>
#include <nimbrel/engine/random_source.h>
#include <nimbrel/engine/ring_emitter.h>
#include <nimbrel/engine/spot_emitter.h>
#include <nimbrel/engine/warps/sw_deflector_circle.h>
#include <nimbrel/engine/warps/sw_drag.h>
#include <nimbrel/engine/warps/sw_speed_multiplier.h>

namespace nimbrel {
namespace {

// The document's worked case of the circle deflector, to the bit.
TEST(DocumentedRules, TheCircleDeflectorsWorkedCase) {
    SW_DeflectorCircle wall("Round", 0.0f, 0.0f, 10.0f, 0.8f);
    Particle particle;
    particle.position = Vector2(3.0f, -12.5f);
    particle.velocity = Vector2(0.7f, 4.1f);
    EXPECT_EQ(wall.Apply(particle), WarpResult::Contact);
    EXPECT_EQ(particle.velocity.x, 0x1.4b8dbcp+1f);
    EXPECT_EQ(particle.velocity.y, -0x1.0b5984p+1f);
    EXPECT_EQ(particle.position.x, 3.0f);
    EXPECT_EQ(particle.position.y, -12.5f);
}

std::string WithFactor(const std::string& factor) {
    return R"({"nimbrel_effect": 1, "warps": [{"name": "M", "type": "speed_multiplier",
        "factor": )" +
           factor + R"(}], "emitters": [{"name": "A", "type": "spot", "capacity": 1,
        "lifetime": 1}]})";
}

// The float range ends at the midpoint 2^128 - 2^103 between the largest float and 2^128, on the
// exact decimal value: 3.4028235677973366e38 lies below it.
TEST(DocumentedRules, TheFloatRangeEndsAtTheMidpointBelow2To128) {
    struct Case {
        const char* text;
        bool loads;
    };
    const Case cases[] = {
        {"3.4028235677973366e38", true},
        {"340282356779733661637539395458142568447", true},
        {"-340282356779733661637539395458142568447", true},
        {"340282356779733661637539395458142568448", false},
        {"-340282356779733661637539395458142568448", false},
        {"3.4028236e38", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.loads) {
            const EffectDescription description = ReadEffect(WithFactor(c.text), "f.json");
            const float factor = description.warps[0].Find("factor")->numbers[0];
            EXPECT_EQ(factor, c.text[0] == '-' ? -FLT_MAX : FLT_MAX);
        } else {
            EXPECT_THROW(ReadEffect(WithFactor(c.text), "f.json"), EffectError);
        }
    }
}

// A negative speed_spread mirrors each draw about the base speed.
TEST(DocumentedRules, ANegativeSpeedSpreadMirrorsTheSpeed) {
    float speeds[2] = {};
    for (int i = 0; i < 2; ++i) {
        RandomSource source;
        SpotEmitter emitter("e", 1, 0);
        emitter.SetRandomSource(&source);
        emitter.Speed() = 5.0f;
        emitter.SpeedSpread() = i == 0 ? 0.6f : -0.6f;
        emitter.SetAngleRange(0.0f, 0.0f);
        emitter.Emit();
        speeds[i] = emitter.Particles()[0].velocity.x;
    }
    EXPECT_NE(speeds[0], 5.0f);
    EXPECT_FLOAT_EQ(speeds[0] - 5.0f, 5.0f - speeds[1]);
}

// A drag coefficient outside 0 to 1 loads and does what the formula says: 2 mirrors the velocity
// about the flow, -1 doubles the difference.
TEST(DocumentedRules, DragOutsideZeroToOneOvershootsOrPushesAway) {
    for (const char* coefficient : {"2", "-1", "1.5"}) {
        EXPECT_NO_THROW(ReadEffect(R"({"nimbrel_effect": 1, "warps": [{"name": "D", "type": "drag",
            "coefficient": )" + std::string(coefficient) +
                                       R"(}], "emitters": [{"name": "A", "type": "spot",
            "capacity": 1, "lifetime": 1, "warps": ["D"]}]})",
                                   "drag.json"));
    }
    struct Case {
        float coefficient;
        Vector2 expected;
    };
    for (const Case& c : {Case{2.0f, {-1.0f, 5.0f}}, Case{-1.0f, {5.0f, -7.0f}}}) {
        SW_Drag drag("D", c.coefficient);
        drag.Flow() = Vector2(1.0f, 1.0f);
        Particle particle;
        particle.velocity = Vector2(3.0f, -3.0f);
        drag.Apply(particle);
        EXPECT_EQ(particle.velocity.x, c.expected.x) << c.coefficient;
        EXPECT_EQ(particle.velocity.y, c.expected.y) << c.coefficient;
    }
}

// A ring whose inner radius is above its outer one emits over the band between them.
TEST(DocumentedRules, ARingWithItsRadiiSwappedEmitsOverTheSameBand) {
    RandomSource source;
    RingEmitter ring("r", 500, 0);
    ring.SetRandomSource(&source);
    ring.InnerRadius() = 20.0f;
    ring.OuterRadius() = 10.0f;
    ring.EmitCount() = 500;
    ring.Emit();
    ASSERT_EQ(ring.ParticleCount(), 500);
    float nearest = 100.0f;
    float farthest = 0.0f;
    for (std::int32_t i = 0; i < 500; ++i) {
        const Vector2 p = ring.Particles()[i].position;
        const float r = std::sqrt(p.x * p.x + p.y * p.y);
        nearest = std::min(nearest, r);
        farthest = std::max(farthest, r);
    }
    EXPECT_GE(nearest, 9.999f);
    EXPECT_LE(farthest, 20.001f);
    EXPECT_LT(nearest, 11.0f);
    EXPECT_GT(farthest, 19.0f);
}

// max_speed brings a faster particle down to the cap along its heading, instead of the factor.
TEST(DocumentedRules, MaxSpeedScalesTheUnitVelocityToTheCap) {
    SW_SpeedMultiplier warp("M", 0.5f);
    warp.MaxSpeed() = 2.0f;
    Particle fast;
    fast.velocity = Vector2(3.0f, 4.0f);
    warp.Apply(fast);
    EXPECT_EQ(fast.velocity.x, 3.0f / 5.0f * 2.0f);
    EXPECT_EQ(fast.velocity.y, 4.0f / 5.0f * 2.0f);
    Particle slow;
    slow.velocity = Vector2(0.6f, 0.8f);
    warp.Apply(slow);
    EXPECT_EQ(slow.velocity.x, 0.6f * 0.5f);
    EXPECT_EQ(slow.velocity.y, 0.8f * 0.5f);
}

std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The first error examples of docs/effect-files.md are what the loader says of the shipped
// fountain with those edits.
TEST(DocumentedRules, TheErrorExamplesAreTheLoadersOwnLines) {
    const std::string document = ReadText(NIMBREL_SOURCE_DIR "/docs/effect-files.md");
    const std::string fountain = ReadText(NIMBREL_SOURCE_DIR "/effects/fountain.json");
    ASSERT_FALSE(fountain.empty());
    const std::pair<std::string, std::string> edits[] = {
        {"\"speed_spread\"", "\"speed_sprad\""},
        {"\"capacity\": 6000", "\"capacity\": 20000000"},
        {", \"lifetime\": 300", ""},
    };
    for (const auto& [from, to] : edits) {
        std::string text = fountain;
        text.replace(text.find(from), from.size(), to);
        try {
            ReadEffect(text, "fountain.json");
            ADD_FAILURE() << to << ": accepted";
        } catch (const EffectError& error) {
            EXPECT_NE(document.find("nimbrel-sim: " + std::string(error.what()) + "\n"),
                      std::string::npos)
                << error.what();
        }
    }
}

}  // namespace
}  // namespace nimbrel
