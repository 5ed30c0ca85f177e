#include "demo/effect_reloader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/scratch_directory_test.h"

namespace nimbrel {
namespace {

std::string Effect(int green) {
    return R"({"nimbrel_effect": 1, "emitters": [{"name": "Spout", "type": "spot",
        "capacity": 50, "lifetime": 100, "position": [10, 10],
        "start_color": [0, )" +
           std::to_string(green) + R"(, 0]}]})";
}

class EffectReloaderTest : public test::ScratchDirectoryTest {
  protected:
    // Writes text and gives the file a modification time of its own, so that two writes within
    // the clock's resolution still differ.
    void Write(const std::string& text) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        stamp += std::chrono::seconds(1);
        std::filesystem::last_write_time(file, stamp);
    }
    RgbColor PlayedColour() { return demo.Effect()->EmitterAt(0).StartColor(); }

    void SetUp() override {
        test::ScratchDirectoryTest::SetUp();
        file = PathOf("effect.json");
        stamp = std::filesystem::file_time_type::clock::now();
    }

    std::string file;
    std::filesystem::file_time_type stamp;
    std::ostringstream errors;
    WaterDemo demo;
};

TEST_F(EffectReloaderTest, PlaysEachGoodVersionFromItsStartAndKeepsTheSceneThroughBadOnes) {
    Write(Effect(100));
    EffectReloader reloader(file, errors);
    ASSERT_TRUE(reloader.LoadFirst(demo)) << reloader.Error();
    EXPECT_EQ(PlayedColour(), (RgbColor{0, 100, 0}));
    EXPECT_FALSE(reloader.Poll(demo)) << "nothing changed";

    demo.Effect()->Emit();
    demo.SimulationTick();
    ASSERT_EQ(demo.Effect()->ParticleCount(), 1);

    // Another colour: a new scene, from its start.
    Write(Effect(200));
    EXPECT_TRUE(reloader.Poll(demo));
    EXPECT_EQ(PlayedColour(), (RgbColor{0, 200, 0}));
    EXPECT_EQ(demo.Effect()->ParticleCount(), 0);
    demo.Effect()->Emit();

    // A broken version: the running scene goes on as it was; the error is printed once and
    // shown until a good version comes.
    const EffectScene* running = demo.Effect();
    Write(R"({"nimbrel_effect": 1, "emitters": [{"name": "Spout", "type": "spot"}]})");
    EXPECT_TRUE(reloader.Poll(demo));
    EXPECT_EQ(demo.Effect(), running);
    EXPECT_EQ(demo.Effect()->ParticleCount(), 1);
    const std::string expected =
        file + ":1:36: /emitters/0/capacity: missing required key `capacity`";
    EXPECT_EQ(reloader.Error(), expected);
    EXPECT_EQ(demo.EffectErrorLine, expected);
    EXPECT_FALSE(reloader.Poll(demo));
    EXPECT_EQ(errors.str(), "nimbrel-demo: " + expected + "\n");

    // The file goes away, then comes back fixed.
    std::filesystem::remove(file);
    EXPECT_TRUE(reloader.Poll(demo));
    EXPECT_EQ(demo.Effect(), running);
    EXPECT_EQ(demo.EffectErrorLine, file + ":1:1: No such file or directory");
    Write(Effect(50));
    EXPECT_TRUE(reloader.Poll(demo));
    EXPECT_EQ(PlayedColour(), (RgbColor{0, 50, 0}));
    EXPECT_EQ(demo.EffectErrorLine, "");
    EXPECT_EQ(reloader.Error(), "");
}

// A file replaced by a FIFO that nobody writes is refused at once; the scene plays on.
TEST_F(EffectReloaderTest, AFileReplacedByAFifoIsRefusedWithoutBlocking) {
    Write(Effect(100));
    EffectReloader reloader(file, errors);
    ASSERT_TRUE(reloader.LoadFirst(demo)) << reloader.Error();
    const EffectScene* running = demo.Effect();
    std::filesystem::remove(file);
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    EXPECT_TRUE(reloader.Poll(demo));
    EXPECT_EQ(demo.Effect(), running);
    EXPECT_EQ(demo.EffectErrorLine, file + ":1:1: not a regular file (a FIFO)");
}

// A step that would cost too much is refused unless the demo was given a higher bound.
TEST_F(EffectReloaderTest, RaisedLimitsAcceptACostlyStep) {
    Write(R"({"nimbrel_effect": 1, "warps": [
        {"name": "A", "type": "point_attractor", "position": [0, 0], "strength": 1, "exponent": 2},
        {"name": "P", "type": "particle_forces", "emitter": "E", "attractor": "A"}],
        "emitters": [{"name": "E", "type": "spot", "capacity": 20000, "lifetime": 1,
                      "warps": ["P"]}]})");
    EffectReloader refusing(file, errors);
    EXPECT_FALSE(refusing.LoadFirst(demo));
    EXPECT_NE(refusing.Error().find("a step may cost 400180000 units"), std::string::npos)
        << refusing.Error();
    EffectLimits raised;
    raised.maxStepWork = 400180000;
    EffectReloader accepting(file, errors, raised);
    EXPECT_TRUE(accepting.LoadFirst(demo)) << accepting.Error();
}

TEST_F(EffectReloaderTest, ABadFileAtStartUpPlaysNothingAndPrintsNothingYet) {
    Write("{\"nimbrel_effect\": 1,");
    EffectReloader reloader(file, errors);
    EXPECT_FALSE(reloader.LoadFirst(demo));
    EXPECT_EQ(demo.Effect(), nullptr);
    EXPECT_EQ(reloader.Error().rfind(file + ":1:22: ", 0), 0u) << reloader.Error();
    EXPECT_EQ(errors.str(), "");
}

}  // namespace
}  // namespace nimbrel
