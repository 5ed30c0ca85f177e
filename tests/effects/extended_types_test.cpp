// The effect format's shaped emitters, emission over time, looks and added warps: what a file
// builds, that it saves and loads back, and where a bad value is reported.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <nimbrel/effects/effect_error.h>
#include <nimbrel/effects/effect_reader.h>
#include <nimbrel/effects/effect_scene.h>
#include <nimbrel/effects/effect_writer.h>
#include <nimbrel/engine/line_emitter.h>
#include <nimbrel/engine/rect_emitter.h>
#include <nimbrel/engine/ring_emitter.h>
#include <nimbrel/engine/warps/sw_deflector_circle.h>
#include <nimbrel/engine/warps/sw_drag.h>
#include <nimbrel/engine/warps/sw_kill_zone.h>
#include <nimbrel/engine/warps/sw_turbulence.h>
#include <nimbrel/engine/warps/sw_vortex.h>
#include <nimbrel/platform/surface.h>

namespace nimbrel {
namespace {

// Read by BuildWhatTheirKeysSay, which checks what it builds, and by SaveAndLoadBackUnchanged.
// Fire leaves out the newer look keys, whose defaults are checked on it; Rain sets a blend mode
// but turns blending off; the seed of 4000000000 lies above the largest signed 32-bit value,
// 2147483647.
const char* const kEverything = R"({
  "nimbrel_effect": 1,
  "warps": [
    {"name": "Swirl", "type": "vortex", "position": [100, 50], "strength": 0.5, "exponent": 1,
     "max_range": 80, "follow_pointer": {}},
    {"name": "Wobble", "type": "turbulence", "strength": 0.2, "cell_size": 16, "seed": 4000000000},
    {"name": "Air", "type": "drag", "coefficient": 0.05, "flow": [1, 0]},
    {"name": "Floor", "type": "kill_box", "from": [0, 700], "to": [1024, 768]},
    {"name": "Hole", "type": "kill_circle", "center": [10, 10], "radius": 5, "inverted": true},
    {"name": "Ball", "type": "deflector_circle", "center": [500, 400], "radius": 60, "bounce": 0.7}
  ],
  "emitters": [
    {"name": "Fire", "type": "ring", "capacity": 100, "lifetime": 40, "inner_radius": 2,
     "outer_radius": 9, "arc": [0, 3.1415927], "direction": "outward", "rate": 2.5,
     "lifetime_spread": 10, "duration": 300,
     "bursts": [{"step": 5, "count": 30, "every": 50, "times": -1}, {"count": 7}],
     "gradient": [{"at": 0, "color": [255, 255, 200]},
                  {"at": 0.5, "color": [255, 120, 0], "alpha": 200},
                  {"at": 1, "color": [80, 0, 0], "alpha": 0}],
     "size": [{"at": 0, "value": 4}, {"at": 1, "value": 1}],
     "alpha": [{"at": 0, "value": 1}, {"at": 1, "value": 0.25}],
     "shape": "disc", "blend_mode": "add", "warps": ["Swirl", "Wobble", "Ball"], "child": "Rain"},
    {"name": "Rain", "type": "line", "capacity": 10, "lifetime": 5, "span": [300, 0],
     "blend_mode": "alpha", "blend": false, "warps": ["Air", "Floor", "Hole"],
     "orientation": "velocity", "streak": 3, "edges": "smooth", "draw": false},
    {"name": "Smoke", "type": "rect", "capacity": 10, "lifetime": 5, "width": 40, "height": 0,
     "shape": "soft_disc", "blend_mode": "screen", "draw_order": "oldest_first",
     "size_variation": [0.5, 1.5], "alpha_variation": [0.6, 1], "rotation": [0, 6.283186],
     "spin": [-0.02, 0.02], "second_gradient": [{"at": 0, "color": [90, 90, 100]}]}
  ]
})";

TEST(ExtendedEffectTypes, BuildWhatTheirKeysSay) {
    EffectScene scene(ReadEffect(kEverything, "everything.json"));
    // A dynamic_cast to a reference throws std::bad_cast for another class, so each of these casts
    // also checks which class the "type" key built.
    auto& fire = dynamic_cast<RingEmitter&>(*scene.FindEmitter("Fire"));
    EXPECT_EQ(2.0f, fire.InnerRadius());
    EXPECT_EQ(9.0f, fire.OuterRadius());
    EXPECT_EQ(3.1415927f, fire.ArcMax());
    EXPECT_EQ(EmissionDirection::Outward, fire.GetDirection());
    // The rate is held in units of 1/2^32 of a particle: 2.5 * 2^32 is 5 * 2^31.
    EXPECT_EQ(5ull << 31, fire.Schedule().RateUnits());
    EXPECT_EQ(300, fire.Schedule().Duration());
    ASSERT_EQ(2, fire.Schedule().BurstCount());
    EXPECT_EQ(-1, fire.Schedule().BurstAt(0).times);
    EXPECT_EQ(50, fire.Schedule().BurstAt(0).every);
    // The second burst gives only its count: the step left out reads as 0 and the number of times
    // as 1.
    EXPECT_EQ(0, fire.Schedule().BurstAt(1).atStep);
    EXPECT_EQ(1, fire.Schedule().BurstAt(1).times);
    EXPECT_EQ(10, fire.LifetimeSpread());
    // The stop's alpha 200 times the alpha curve's 0.625.
    EXPECT_EQ((RgbaColor{255, 120, 0, 125}), fire.ColorAt(20, 40));
    // Age 20 of 40 is halfway, and the size runs straight from 4 to 1, so 4 - 0.5 * 3 = 2.5. The
    // alpha curve reaches its 0.625 the same way, as 1 - 0.5 * 0.75.
    EXPECT_EQ(2.5f, fire.SizeAt(20, 40));
    EXPECT_EQ(ParticleShape::Disc, fire.Look().shape);
    EXPECT_EQ(BlendMode::Add, fire.GetBlendMode());
    EXPECT_TRUE(fire.Blend());  // a blend mode turns blending on
    EXPECT_EQ(static_cast<Emitter*>(fire.Child()), scene.FindEmitter("Rain"));

    auto& rain = dynamic_cast<LineEmitter&>(*scene.FindEmitter("Rain"));
    EXPECT_EQ(300.0f, rain.Span().x);
    EXPECT_EQ(EmissionDirection::AngleRange, rain.GetDirection());
    EXPECT_FALSE(rain.Blend());  // unless the file says otherwise
    EXPECT_EQ(BlendMode::Alpha, rain.GetBlendMode());
    auto& smoke = dynamic_cast<RectEmitter&>(*scene.FindEmitter("Smoke"));
    EXPECT_EQ(40.0f, smoke.Width());
    EXPECT_EQ(0.0f, smoke.Height());
    // The newer looks: left out in Fire, they stay off there.
    EXPECT_FALSE(fire.Look().UsesFigures());
    EXPECT_FALSE(fire.Look().variation.Any());
    // Without variation there is no per-particle data: the pointer is null here and set for Smoke
    // below, which has ranges.
    EXPECT_EQ(nullptr, fire.TraitsData());
    EXPECT_TRUE(fire.Look().drawn);
    EXPECT_EQ(Orientation::Velocity, rain.Look().orientation);
    EXPECT_EQ(3.0f, rain.Look().streak);
    EXPECT_EQ(EdgeMode::Smooth, rain.Look().edges);
    EXPECT_FALSE(rain.Look().drawn);
    EXPECT_EQ(ParticleShape::SoftDisc, smoke.Look().shape);
    EXPECT_EQ(BlendMode::Screen, smoke.GetBlendMode());
    EXPECT_EQ(DrawOrder::OldestFirst, smoke.Look().order);
    const ParticleVariation& variation = smoke.Look().variation;
    // A pair in the file is [low, high]: the second number of size_variation, 1.5, becomes high
    // and the first of alpha_variation, 0.6, becomes low.
    EXPECT_EQ(1.5f, variation.size->high);
    EXPECT_EQ(0.6f, variation.alpha->low);
    EXPECT_EQ(6.283186f, variation.rotation->high);
    EXPECT_EQ(-0.02f, variation.spin->low);
    // No key of the file sets colorMix by name: it comes with second_gradient and reaches up to 1.
    // The ASSERT stops the test before an absent range is dereferenced.
    ASSERT_TRUE(variation.colorMix);
    EXPECT_EQ(1.0f, variation.colorMix->high);
    EXPECT_TRUE(smoke.Look().secondGradient.has_value());
    EXPECT_NE(nullptr, smoke.TraitsData());

    EXPECT_EQ(80.0f, dynamic_cast<SW_Vortex&>(*scene.FindWarp("Swirl")).MaxRange());
    EXPECT_EQ(4000000000u, dynamic_cast<SW_Turbulence&>(*scene.FindWarp("Wobble")).Seed());
    EXPECT_EQ(1.0f, dynamic_cast<SW_Drag&>(*scene.FindWarp("Air")).Flow().x);
    // kill_box and kill_circle both build an SW_KillZone; IsCircle tells them apart, and a box
    // without "inverted" reads as not inverted.
    auto& floor = dynamic_cast<SW_KillZone&>(*scene.FindWarp("Floor"));
    EXPECT_FALSE(floor.IsCircle());
    EXPECT_FALSE(floor.Inverted());
    EXPECT_TRUE(dynamic_cast<SW_KillZone&>(*scene.FindWarp("Hole")).Inverted());
    EXPECT_EQ(0.7f, dynamic_cast<SW_DeflectorCircle&>(*scene.FindWarp("Ball")).Bounce());
    EXPECT_TRUE(scene.FindWarp("Ball")->IsCollisionWarp());
    // The schedule runs in the scene's ticks: 7 at step 0, then 2 or 3 a step.
    scene.Step();
    // A rate of 2.5 gives 2 whole particles in the first step, and the burst of 30 is not due
    // until step 5.
    EXPECT_EQ(7 + 2, fire.ParticleCount());
}

TEST(ExtendedEffectTypes, AVisibleRoundWallIsDrawnThroughItsRightmostAndLowestPoints) {
    EffectScene scene(ReadEffect(R"({"nimbrel_effect": 1, "warps": [
        {"name": "Ball", "type": "deflector_circle", "center": [20, 20], "radius": 10,
         "bounce": 1, "visible": true, "color": [9, 8, 7]}],
        "emitters": [{"name": "E", "type": "spot", "capacity": 0, "lifetime": 0}]})",
                                 "ball.json"));
    // 41 by 41 puts the centre (20, 20) in the middle pixel and leaves 10 pixels around the
    // circle, which spans 10 to 30.
    Surface surface(41, 41);
    scene.DrawWalls(surface);
    const PackedColor wall = PackColor(9, 8, 7);
    // t = 0 and t = 1 of the right half: (30, 20) and (20, 30); the left half's (10, 20).
    EXPECT_EQ(wall, surface.GetPixel(30, 20));
    EXPECT_EQ(wall, surface.GetPixel(20, 30));
    EXPECT_EQ(wall, surface.GetPixel(10, 20));
    EXPECT_EQ(wall, surface.GetPixel(20, 10));
    int drawn = 0;
    for (std::int32_t y = 0; y < 41; ++y) {
        for (std::int32_t x = 0; x < 41; ++x) {
            if (surface.GetPixel(x, y) != wall) {
                continue;
            }
            ++drawn;
            // The pixel's distance from the centre. The band of 1.5 around the radius of 10 leaves
            // room for rounding to whole pixels, which moves a point by up to about 0.71.
            const double d = std::hypot(x - 20.0, y - 20.0);
            EXPECT_GT(d, 8.5) << x << ", " << y;
            EXPECT_LT(d, 11.5) << x << ", " << y;
        }
    }
    // The circumference is about 63, and a one-pixel outline with diagonal steps takes about 57
    // pixels, so 50 or fewer would point to gaps.
    EXPECT_GT(drawn, 50);
}

TEST(ExtendedEffectTypes, SaveAndLoadBackUnchanged) {
    const EffectDescription first = ReadEffect(kEverything, "everything.json");
    const std::string saved = WriteEffect(first);
    const EffectDescription second = ReadEffect(saved, "everything.json");
    // Equal descriptions show that nothing was lost on the way; the equal texts after them show
    // that the writer is stable, giving the same text again for what it wrote itself.
    EXPECT_EQ(first, second);
    EXPECT_EQ(saved, WriteEffect(second));
}

TEST(ExtendedEffectTypes, RefuseBadValuesWhereTheyStand) {
    // One refused text with the place and words its error must give. at is looked up by its first
    // occurrence in emitterKeys, so it must not appear earlier than the bad value; message need
    // only be a part of the error text.
    struct Case {
        const char* emitterKeys;  // added to a ring emitter
        const char* at;           // the text where the error is reported
        const char* path;
        const char* message;
    };
    // In the bursts case the missing key has no text of its own: the error stands at the opening
    // brace of the object that lacks it, while the path names the missing key.
    const Case cases[] = {
        {R"("rate": -1)", "-1", "/emitters/0/rate", "out of range (0 to 16777216)"},
        {R"("size": [{"at": 0.5, "value": 1}, {"at": 0.25, "value": 2}])", "0.25",
         "/emitters/0/size/1/at", "comes before the stop ahead of it"},
        {R"("gradient": [{"at": 1.5, "color": [1, 2, 3]}])", "1.5", "/emitters/0/gradient/0/at",
         "out of range (0 to 1)"},
        {R"("gradient": [])", "[]", "/emitters/0/gradient", "array of 1 to 8 objects, got 0 items"},
        {R"("bursts": [{"step": 1}])", "{", "/emitters/0/bursts/0/count",
         "missing required key `count`"},
        {R"("blend_mode": "ad")", "\"ad\"", "/emitters/0/blend_mode", "did you mean `add`?"},
        {R"("alpha": [{"at": 0, "value": 2}])", "2}", "/emitters/0/alpha/0/value",
         "out of range (0 to 1)"},
        {R"("duration": -2)", "-2", "/emitters/0/duration", "out of range (-1 to 2147483647)"},
        {R"("edges": "soft")", "\"soft\"", "/emitters/0/edges",
         "is not one of \"hard\", \"smooth\""},
        {R"("streak": -1)", "-1", "/emitters/0/streak", "out of range"},
        {R"("spin": 0.1)", "0.1", "/emitters/0/spin", "expected"},
    };
    const std::string prefix =
        R"({"nimbrel_effect": 1, "emitters": [{"name": "E", "type": "ring", )"
        R"("capacity": 1, "lifetime": 1, "outer_radius": 1, )";
    for (const Case& c : cases) {
        const std::string keys = c.emitterKeys;
        // The text is a single line and columns count from 1. In "rate": -1 the -1 is at offset 8,
        // so the error is expected at the prefix's length plus 9.
        const int column = static_cast<int>(prefix.size() + keys.find(c.at)) + 1;
        try {
            ReadEffect(prefix + keys + "}]}", "bad.json");
            // Not fatal, so the cases after a wrongly accepted one still run.
            ADD_FAILURE() << keys << ": accepted";
        } catch (const EffectError& error) {
            EXPECT_EQ(1, error.Where().line) << keys;
            EXPECT_EQ(column, error.Where().column) << keys << ": " << error.what();
            EXPECT_EQ(c.path, error.Where().path) << keys;
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

}  // namespace
}  // namespace nimbrel
