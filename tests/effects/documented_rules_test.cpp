// Rules that docs/effect-files.md and the engine's headers state, held to what the program does.
#include <gtest/gtest.h>

#include <cfloat>
#include <string>

#include <nimbrel/effects/effect_error.h>
#include <nimbrel/effects/effect_reader.h>
#include <nimbrel/effects/effect_scene.h>
#include <nimbrel/engine/random_source.h>
#include <nimbrel/engine/spot_emitter.h>

namespace nimbrel {
namespace {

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

}  // namespace
}  // namespace nimbrel
