// A long script's output hashes to one fixed value, on every machine and in every build: a
// reference that needs no second build to compare with.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/sim_runner.h"
#include "tools/sim_script.h"

namespace nimbrel {
namespace {

// A drifting pour: the emitter follows a wandering mouse, blending switches on and off, and the
// particles pile up in the cup for thousands of steps.
std::string LongScript() {
    std::string script = "mouse 300 200\nframe\n";
    for (int round = 0; round < 24; ++round) {
        script += "mouse " + std::to_string(300 + 17 * round % 200) + " " +
                  std::to_string(150 + 29 * round % 120) + "\nframe\nemit 40\ntick 60\n";
        if (round % 5 == 4) {
            script += "space\nframe\n";
        }
        script += "dump\nstatus\n";
    }
    return script + "tick 2000\nframe\ndump\n";
}

// FNV-1a, 64 bits.
std::uint64_t Hash(const std::string& text) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : text) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
    }
    return hash;
}

// Plays the script on a fresh runner, whose scene's random source starts afresh.
std::string Play() {
    std::string output;
    [&] {
        const SimScript script = ParseSimScript(LongScript());
        ASSERT_TRUE(script.Ok());
        std::FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        {
            SimRunner runner(out, false);
            ASSERT_TRUE(runner.Run(script)) << runner.Failure();
        }
        std::rewind(out);
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, out)) > 0) {
            output.append(buffer, got);
        }
        std::fclose(out);
    }();
    return output;
}

// The hash of the script's output as the engine's rules give it; any machine and build must
// reproduce it.
constexpr std::uint64_t kExpectedHash = 0x97aa5db672b9d34du;

TEST(LongScriptHashTest, OutputHashesToTheFixedValue) {
    const std::string output = Play();
    EXPECT_GT(output.size(), 100000u);
    char actual[32];
    std::snprintf(actual, sizeof actual, "0x%016llx",
                  static_cast<unsigned long long>(Hash(output)));
    char expected[32];
    std::snprintf(expected, sizeof expected, "0x%016llx",
                  static_cast<unsigned long long>(kExpectedHash));
    EXPECT_STREQ(actual, expected) << "the particles of the long script changed";
}

}  // namespace
}  // namespace nimbrel
