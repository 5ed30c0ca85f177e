// effects/water.json against the built-in "Water" scene: two independent constructions of the
// same scene must give the same output and the same picture, byte for byte, on long scripts.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <nimbrel/effects/effect_reader.h>
#include <nimbrel/effects/effect_scene.h>
#include "tools/sim_runner.h"
#include "tools/sim_script.h"

namespace nimbrel {
namespace {

struct Played {
    std::string output;
    std::vector<PackedColor> picture;
};

// Plays text on a fresh runner (its scene's own random source), with the water file or
// without it.
Played Play(const std::string& text, bool fromFile, bool bruteForce = false) {
    Played played;
    [&] {
        const SimScript script = ParseSimScript(text);
        ASSERT_TRUE(script.Ok());
        std::unique_ptr<EffectScene> effect;
        if (fromFile) {
            effect = std::make_unique<EffectScene>(
                ReadEffectFile(std::string(NIMBREL_SOURCE_DIR) + "/effects/water.json"));
        }
        std::FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        {
            SimRunner runner(out, bruteForce, std::move(effect));
            ASSERT_TRUE(runner.Run(script)) << runner.Failure();
            const Surface& picture = runner.Window().Picture();
            played.picture.assign(picture.Pixels(),
                                  picture.Pixels() + picture.Width() * picture.Height());
        }
        std::rewind(out);
        char buffer[65536];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, out)) > 0) {
            played.output.append(buffer, got);
        }
        std::fclose(out);
    }();
    return played;
}

std::string Repeat(const std::string& block, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += block;
    }
    return text;
}

struct Script {
    const char* name;
    std::string text;
};

TEST(WaterEffect, TheFileGivesTheBuiltInScenesOutputAndPictureByteForByte) {
    const std::vector<Script> scripts = {
        {"pour", "mouse 50 40\nframe\n" + Repeat("emit 3\ntick 2\nframe\n", 60) + "dump\nstatus\n"},
        // More than the pool holds: emission stops at 1200.
        {"fill", "mouse 48 30\nframe\n" + Repeat("emit 40\ntick\nframe\n", 35) + "tick 30\ndump\n"},
        {"blend",
         "mouse 52 45\nframe\nemit 200\ntick 20\nspace\nframe 3\ntick 20\nspace 3\n"
         "frame\ndump\nstatus\n"},
        // The repulsor and the spout cross the cup, offsets change, negative coordinates.
        {"sweep", "emit 150\n" +
                      Repeat("mouse 10 20\noffset 3 -4\nframe\ntick 3\nmouse 60 90\nframe\n"
                             "emit 5\ntick 2\nmouse -30 140\noffset 0 0\nframe\ntick\n",
                             20) +
                      "dump\nstatus\n"},
        // Every particle ages out after 99999 steps.
        {"retire", "mouse 50 60\nframe\nemit 6\ntick 99990\ndump\ntick 20\ndump\nframe\n"},
    };
    for (const Script& script : scripts) {
        const Played builtIn = Play(script.text, false);
        const Played fromFile = Play(script.text, true);
        EXPECT_NE(builtIn.output.find("particles"), std::string::npos) << script.name;
        EXPECT_EQ(fromFile.output, builtIn.output) << script.name;
        EXPECT_TRUE(fromFile.picture == builtIn.picture) << script.name << ": pictures differ";
    }
    // The retire script really retires: its last dump is empty.
    const Played retired = Play(scripts.back().text, true);
    EXPECT_NE(retired.output.find("particles 6\n"), std::string::npos);
    EXPECT_EQ(retired.output.substr(retired.output.size() - 12), "particles 0\n");
}

TEST(WaterEffect, BruteForceOnTheFileGivesTheSameParticles) {
    const std::string text =
        "mouse 50 40\nframe\n" + Repeat("emit 20\ntick 3\nframe\n", 30) + "dump\n";
    EXPECT_EQ(Play(text, true, true).output, Play(text, false).output);
}

}  // namespace
}  // namespace nimbrel
