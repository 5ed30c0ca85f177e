/*
 * Checks the bounds on what an effect may cost: the work of one step, the warp slots of a scene
 * and the pixels of its sprite sheets. The step and slot tests build effect text in memory and
 * pass it to ReadEffect, which refuses by throwing an EffectError that carries the JSON path, the
 * line and the amounts. Passing other EffectLimits moves the step bound, so the same text can be
 * tried on both sides of it. The sheet tests write small PNG files to a scratch directory and load
 * them through a scene or straight through the cache.
 */
#include <nimbrel/effects/step_work.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nimbrel/effects/effect_error.h>
#include <nimbrel/effects/effect_reader.h>
#include <nimbrel/effects/effect_scene.h>
#include <nimbrel/platform/png_file.h>
#include <nimbrel/platform/surface.h>
#include <nimbrel/render/sprite_sheet_cache.h>
#include <nimbrel/render/sprite_sheet_loader.h>
#include "tests/support/scratch_directory_test.h"

namespace nimbrel {
namespace {

// Both arguments are the inside of a JSON array, without brackets, and may be empty. No line break
// is added, so the line numbers in errors depend only on the breaks in the arguments.
std::string Effect(const std::string& warps, const std::string& emitters) {
    return R"({"nimbrel_effect": 1, "warps": [)" + warps + R"(], "emitters": [)" + emitters + "]}";
}

// P and Q refer to emitters E and F, which the emitter list of each test using these warps
// defines. The text spans six lines, and the expected error line below counts on that.
const std::string kWarps =
    R"({"name": "G", "type": "field", "acceleration": [0, 1]},
       {"name": "L", "type": "deflector_line", "start": [0, 0], "end": [9, 9], "bounce": 1},
       {"name": "T", "type": "turbulence", "strength": 1, "cell_size": 4},
       {"name": "A", "type": "point_attractor", "position": [0, 0], "strength": 1, "exponent": 2},
       {"name": "P", "type": "particle_forces", "emitter": "E", "attractor": "A", "stride": 3},
       {"name": "Q", "type": "particle_forces", "emitter": "F", "attractor": "A", "stride": 0})";

// The documented cost of one step, emitter by emitter.
TEST(StepWork, CountsEmissionVisitsWarpsAndChildren) {
    // The emitter string is the tail of the JSON object for emitter X and also labels a failure.
    struct Case {
        const char* emitter;
        std::int64_t work;
    };
    // The sums are left unfolded to show their parts: 9 units for each slot of capacity, then 1
    // for G, 10 for L and 5 for T, charged again for a warp listed twice. The fourth case gives
    // 100 * 26 = 2600. Stride 3 over 10 sources visits 0, 3, 6 and 9, hence 4.
    const Case cases[] = {
        {R"("capacity": 100)", 100 * 9},
        {R"("capacity": 0, "warps": ["L", "L"])", 0},
        {R"("capacity": 100, "warps": ["G", "L", "T", "G"])", 100 * (9 + 1 + 10 + 5 + 1)},
        // A source emitter of 10 with stride 3: 4 sources; stride 0 counts as 1.
        {R"("capacity": 7, "warps": ["P"])", 7 * (9 + 4)},
        {R"("capacity": 7, "warps": ["Q"])", 7 * (9 + 50)},
        // A child (F holds 50) is fired at every particle and fills at most its pool.
        {R"("capacity": 100, "child": "F")", 100 * 10 + 8 * 50},
    };
    for (const Case& c : cases) {
        const EffectDescription description = ReadEffect(
            Effect(kWarps, R"({"name": "E", "type": "spot", "lifetime": 1, "capacity": 10},
                              {"name": "F", "type": "spot", "lifetime": 1, "capacity": 50},
                              {"name": "X", "type": "spot", "lifetime": 1, )" +
                               std::string(c.emitter) + "}"),
            "work.json");
        // X is the third emitter, so index 2; E and F are there as force sources and as the child.
        EXPECT_EQ(StepWork(description.emitters[2], description), c.work) << c.emitter;
    }
}

// Particle forces cost the square of the count: 14,140 particles acting on each other pass the
// bound, at the emitter that passes it; a raised bound accepts them.
TEST(StepWork, RefusesAStepBeyondTheBoundAtTheEmitterThatPassesIt) {
    // Q takes its sources from F and is listed by F, so F acts on itself: 14140 * (9 + 14140) =
    // 200066860. Adding E's 10 * 9 = 90 gives the 200066950 of the message.
    const std::string text =
        Effect(kWarps, R"({"name": "E", "type": "spot", "lifetime": 1, "capacity": 10},
                   {"name": "F", "type": "spot", "lifetime": 1, "capacity": 14140,
                    "rate": 14140, "warps": ["Q"]})");
    try {
        ReadEffect(text, "work.json");
        FAIL() << "accepted";
    } catch (const EffectError& error) {
        EXPECT_EQ(error.Where().path, "/emitters/1");
        EXPECT_EQ(error.Where().line, 7);
        // E's 10 particles cost 90 of it.
        EXPECT_NE(error.Message().find("a step may cost 200066950 units"), std::string::npos)
            << error.what();
        EXPECT_NE(error.Message().find("more than the bound of 200000000"), std::string::npos)
            << error.what();
    }
    EffectLimits raised;
    // The bound is inclusive: a limit equal to the cost is accepted, and one unit less is refused.
    raised.maxStepWork = 200066950;
    EXPECT_EQ(ReadEffect(text, "work.json", raised).emitters.size(), 2u);
    raised.maxStepWork = 200066949;
    EXPECT_THROW(ReadEffect(text, "work.json", raised), EffectError);
}

// The dearest file the format allows, a full pool whose every particle meets every other 4096
// times, is worked out exactly (no overflow) and refused.
TEST(StepWork, WorksOutTheDearestFileExactly) {
    std::string listed;
    for (int i = 0; i < 4096; ++i) {
        listed += i == 0 ? "\"Q\"" : ", \"Q\"";
    }
    // E's 10 slots and F's 16777206 add up to 16777216, which is 2 to the power of 24.
    const std::string text =
        Effect(kWarps, R"({"name": "E", "type": "spot", "lifetime": 1, "capacity": 10},
                          {"name": "F", "type": "spot", "lifetime": 1, "capacity": 16777206,
                           "warps": [)" +
                           listed + "]}");
    // Lifting the bound lets the reader return the description, so that StepWork can be called on
    // it directly. The last expectation reads the same text under the default bound.
    EffectLimits unbounded;
    unbounded.maxStepWork = INT64_MAX;
    const EffectDescription description = ReadEffect(text, "work.json", unbounded);
    const std::int64_t work = StepWork(description.emitters[1], description);
    // The 64-bit operands matter, since 4096 * 16777206 already exceeds 32 bits. The full product
    // is about 1.15e18, below the 64-bit maximum of about 9.22e18.
    EXPECT_EQ(work, std::int64_t{16777206} * (9 + std::int64_t{4096} * 16777206));
    EXPECT_THROW(ReadEffect(text, "work.json"), EffectError);
}

// Empty pools with full warp lists cost memory too: 256 emitters of 4096 slots are the most.
TEST(SceneLimits, RefusesMoreWarpSlotsThanTheSceneHolds) {
    std::string emitters;
    for (int i = 0; i < 257; ++i) {
        emitters += (i == 0 ? "" : ",\n") + std::string(R"({"name": "E)") + std::to_string(i) +
                    R"(", "type": "spot", "lifetime": 1, "capacity": 0, "warp_capacity": 4096})";
    }
    try {
        ReadEffect(Effect("", emitters), "slots.json");
        FAIL() << "accepted";
    } catch (const EffectError& error) {
        EXPECT_EQ(error.Where().path, "/emitters/256/warp_capacity");
        EXPECT_EQ(error.Where().line, 257);
        EXPECT_NE(error.Message().find("1052672 warp slots so far, more than 1048576"),
                  std::string::npos)
            << error.what();
    }
    // Cutting at the last separator drops emitter 256 and leaves 256 * 4096 = 1048576 slots,
    // exactly the bound, which is accepted.
    const std::size_t last = emitters.rfind(",\n");
    EXPECT_EQ(ReadEffect(Effect("", emitters.substr(0, last)), "slots.json").emitters.size(), 256u);
}

class SpriteSheetsTest : public test::ScratchDirectoryTest {
  protected:
    // Writes a PNG of the given size and returns its full path; the tests depend on its
    // dimensions, not on what it shows.
    std::string Sheet(const std::string& name, std::int32_t width, std::int32_t height) {
        const std::string path = PathOf(name);
        WritePng(Surface(width, height), path);
        return path;
    }
};

// Many emitters of one sheet cost its pixels once: 26 emitters of a large sheet asked for 26
// copies.
TEST_F(SpriteSheetsTest, EmittersOfOneSheetShareOneDecodedCopy) {
    Sheet("sheet.png", 8, 4);
    std::string emitters;
    for (int i = 0; i < 26; ++i) {
        emitters += (i == 0 ? "" : ", ") + std::string(R"({"name": "E)") + std::to_string(i) +
                    R"(", "type": "spot", "lifetime": 1, "capacity": 1,
                        "sprites": {"sheet": "sheet.png", "mask": "sheet.png",
                                    "cell": [)" +
                    (i % 2 == 0 ? "4, 4" : "2, 2") + "]}}";
    }
    // The path passed with the text lies in the scratch directory, which is how the bare name
    // "sheet.png" leads to the file written above.
    const EffectScene scene(ReadEffect(Effect("", emitters), PathOf("effect.json")));
    for (int i = 0; i < 26; ++i) {
        const SpriteSheet& sheet = scene.EmitterAt(i).Sheet();
        EXPECT_EQ(sheet.Image(), scene.EmitterAt(0).Sheet().Image());
        // The mask names the same file as the image, so it too must be the shared picture.
        EXPECT_EQ(sheet.Mask(), scene.EmitterAt(0).Sheet().Image());
        // The expected count follows the cells across the width of 8: two of width 4, or four of
        // width 2, although cells of 2 by 2 also make two rows.
        EXPECT_EQ(sheet.FrameCount(), i % 2 == 0 ? 2 : 4);
    }
}

// The scene's total is checked before a picture's pixels are read, naming what is left.
TEST_F(SpriteSheetsTest, TheScenesPicturesTogetherStayWithinTheTotal) {
    // The pictures hold 64, 42 and 6 pixels. After the first, 36 of the 100 are left, so the
    // second is refused and the third fits.
    SpriteSheetCache cache(100);
    const std::string a = Sheet("a.png", 8, 8);
    const std::string b = Sheet("b.png", 7, 6);
    const std::string c = Sheet("c.png", 6, 1);
    // Asking twice must return the same object and count its pixels once: 64, not 128.
    EXPECT_EQ(&cache.Picture(a), &cache.Picture(a));
    EXPECT_EQ(cache.PixelCount(), 64);
    try {
        cache.Picture(b);
        // Unlike FAIL, ADD_FAILURE does not return, so the checks after the catch still run.
        ADD_FAILURE() << "accepted";
    } catch (const SpriteSheetError& error) {
        EXPECT_EQ(std::string(error.what()),
                  b + ": image of 7 by 6 pixels is too large (at most 1000000 by 1000000 and 36 "
                      "pixels): the scene's sheets hold 64 pixels of their 100");
    }
    EXPECT_EQ(cache.Picture(c).Width(), 6);
    // The refused picture must leave the count untouched: 64 + 6 = 70.
    EXPECT_EQ(cache.PixelCount(), 70);
    EXPECT_EQ(SpriteSheetCache::kMaxPixels, 2 * kMaxPngPixels);
}

}  // namespace
}  // namespace nimbrel
