/*
 * Plays short scripts through the parser and a SimRunner and checks what comes out: the text
 * written to a stream, the back buffer, the repulsor's position and the reported failure. Most
 * tests go through Play, which copies these results out before the runner is destroyed. The tests
 * that need two runners alive at once, or a look at the moment of each write, build their runners
 * and streams themselves. Exact comparison of output is possible because a runner's random source
 * starts afresh and the clock stands still while it lives.
 */
#include "tools/sim_runner.h"
#include <nimbrel/platform/tick_count.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nimbrel/platform/png_file.h>
#include <nimbrel/platform/tick_count.h>
#include "tools/sim_script.h"

namespace nimbrel {
namespace {

// Copies of what a run left behind, valid after the runner is gone. The defaults describe a run
// that never started, so a failed setup shows as not ok.
struct RunResult {
    bool ok = false;
    std::string output;
    std::string failure;
    // Lines count from 1: a png command that fails on the script's second line gives 2.
    std::uint64_t failureLine = 0;
    std::vector<PackedColor> picture;
    float repulsorX = 0.0f;
    float repulsorY = 0.0f;
};

// Plays text on a fresh runner: its scene's random source starts afresh, as in a new process.
RunResult Play(const std::string& text, bool bruteForce = false) {
    RunResult result;
    // ASSERT macros leave the enclosing function with a plain return, which must therefore return
    // void. The lambda gives them one, and Play still returns its result with ok false.
    [&] {
        const SimScript script = ParseSimScript(text);
        ASSERT_TRUE(script.Ok()) << script.Errors().front().message;
        std::FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        {
            // The block ends the runner's life before the stream is read back. The picture and the
            // position belong to the runner, so they are copied inside it.
            SimRunner runner(out, bruteForce);
            result.ok = runner.Run(script);
            result.failure = runner.Failure();
            result.failureLine = runner.FailureLine();
            const Surface& picture = runner.Window().Picture();
            result.picture.assign(picture.Pixels(),
                                  picture.Pixels() + picture.Width() * picture.Height());
            result.repulsorX = runner.Demo().absorb1.Position().x;
            result.repulsorY = runner.Demo().absorb1.Position().y;
        }
        // Moving the position writes out what is still buffered and is required between writing to
        // a stream and reading from it.
        std::rewind(out);
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, out)) > 0) {
            result.output.append(buffer, got);
        }
        std::fclose(out);
    }();
    return result;
}

TEST(SimRunnerTest, DumpPrintsEveryParticleSoThatItReadsBackExactly) {
    const RunResult result = Play("mouse 60 70\nframe\nemit 3\ntick 4\ndump\n");
    ASSERT_TRUE(result.ok) << result.failure;
    std::istringstream lines(result.output);
    std::string word;
    std::int32_t count = 0;
    lines >> word >> count;
    EXPECT_EQ(word, "particles");
    ASSERT_EQ(count, 3);
    for (std::int32_t i = 0; i < count; ++i) {
        // The -1 matches no expected index or age. If the dump ends early, the failed stream
        // leaves it in place and the checks below fail.
        std::int32_t index = -1;
        // Read as text, so that the printed digits themselves can be compared below.
        std::string x, y, vx, vy;
        std::int32_t age = -1;
        lines >> index >> x >> y >> vx >> vy >> age;
        EXPECT_EQ(index, i);
        EXPECT_EQ(age, 4);
        // Emitted at (60, 75), moving a few pixels at most in four steps.
        const float px = std::strtof(x.c_str(), nullptr);
        const float py = std::strtof(y.c_str(), nullptr);
        EXPECT_NEAR(px, 60.0f, 10.0f);
        EXPECT_NEAR(py, 75.0f, 20.0f);
        // %.9g: the shortest form that reads back to the same float prints it again unchanged.
        char again[32];
        std::snprintf(again, sizeof again, "%.9g", static_cast<double>(px));
        EXPECT_EQ(x, again);
    }
    // Only white space may be left, and skipping it reaches the end. An extra word followed by a
    // newline would stop the read short of the end and leave eof() false.
    lines >> word;
    EXPECT_TRUE(lines.eof()) << "unexpected output after the dump: " << word;
}

TEST(SimRunnerTest, StatusLinesAreDeterministicBecauseTimeStandsStill) {
    // The first status comes before any tick and has nothing after the word. The later ones show
    // the particle count, 0 and then 2, and the mouse position as given, negative values included.
    const RunResult result =
        Play("status\nmouse -5 7\ntick\nstatus\nemit 2\nframe\ntick 3\nstatus\n");
    ASSERT_TRUE(result.ok) << result.failure;
    EXPECT_EQ(result.output,
              "status \n"
              "status 0, X:-5, Y:7, Sim:0, Draw:0\n"
              "status 2, X:-5, Y:7, Sim:0, Draw:0\n");
}

// Runners side by side on one thread (the page's sessions in one WebAssembly instance) each play
// as a lone runner does: every scene's random source is its own, and time stands still while any
// runner lives.
TEST(SimRunnerTest, RunnersSideBySidePlayAsALoneRunnerDoes) {
    const std::string text = "mouse 60 70\nframe\nemit 3\ntick 4\nstatus\ndump\n";
    const RunResult alone = Play(text);
    ASSERT_TRUE(alone.ok) << alone.failure;
    const SimScript script = ParseSimScript(text);
    ASSERT_TRUE(script.Ok());
    std::FILE* firstOut = std::tmpfile();
    std::FILE* secondOut = std::tmpfile();
    ASSERT_NE(firstOut, nullptr);
    ASSERT_NE(secondOut, nullptr);
    // Held by pointer so that it can be destroyed while the second runner is still alive, before
    // that one has played its script.
    auto first = std::make_unique<SimRunner>(firstOut, false);
    SimRunner second(secondOut, false);
    ASSERT_TRUE(first->Run(script));
    first.reset();
    EXPECT_EQ(TickCount(), 0u) << "the other runner's time still stands";
    ASSERT_TRUE(second.Run(script));
    for (std::FILE* out : {firstOut, secondOut}) {
        std::rewind(out);
        std::string output;
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, out)) > 0) {
            output.append(buffer, got);
        }
        std::fclose(out);
        EXPECT_EQ(output, alone.output);
    }
}

// A long script can be followed as it runs: each status line and dump reaches the stream before
// the next command, which the pool's size at the moment of each write shows.
TEST(SimRunnerTest, ReportsReachTheStreamBeforeTheNextCommandRuns) {
    struct Write {
        std::string text;
        std::int32_t liveWhenWritten;
    };
    // Shared with the stream's callback. The stream must exist before the runner that writes to
    // it, so the pointer is filled in later; a write before that would dereference null.
    struct Watch {
        SimRunner* runner = nullptr;
        std::vector<Write> writes;
    } watch;
    [&] {
        const SimScript script =
            ParseSimScript("emit 3\ntick\nstatus\nemit 4\ndump\nemit 5\ntick\nstatus\nemit 6\n");
        ASSERT_TRUE(script.Ok());
        cookie_io_functions_t io{};
        // Called whenever the stream passes on its buffer, not at each print. Noting the particle
        // count at that moment reveals a report that was held back while later commands ran.
        io.write = [](void* cookie, const char* data, std::size_t size) -> ssize_t {
            Watch& w = *static_cast<Watch*>(cookie);
            w.writes.push_back({std::string(data, size), w.runner->Demo().water.ParticleCount()});
            return static_cast<ssize_t>(size);
        };
        std::FILE* out = fopencookie(&watch, "w", io);
        ASSERT_NE(out, nullptr);
        {
            SimRunner runner(out, false);
            watch.runner = &runner;
            EXPECT_TRUE(runner.Run(script)) << runner.Failure();
            // Pushes out leftovers while the runner still exists, since the callback asks it for
            // its count. Such leftovers would add a write to the three expected.
            std::fflush(out);
        }
        std::fclose(out);
    }();

    // One write for each report: status, dump, status. The loop below indexes three entries, so a
    // wrong number must stop the test here.
    ASSERT_EQ(3u, watch.writes.size());
    // Counts add up as 3, 3 + 4 = 7 and 7 + 5 = 12. A report held back until the script's end
    // would be seen with 12 + 6 = 18 live particles.
    const struct {
        const char* start;
        std::int32_t live;
    } expected[] = {{"status 3, ", 3}, {"particles 7\n", 7}, {"status 12, ", 12}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(0u, watch.writes[i].text.rfind(expected[i].start, 0))
            << "write " << i << ": " << watch.writes[i].text.substr(0, 40);
        EXPECT_EQ(expected[i].live, watch.writes[i].liveWhenWritten) << "write " << i;
    }
}

TEST(SimRunnerTest, OffsetsAreSubtractedWithoutOverflow) {
    struct Case {
        const char* script;
        float x, y;
    };
    // The repulsor goes to mouse minus offset: 300 - 8 = 292 and 200 - 30 = 170. In the last case
    // -2147483648 - 2147483647 = -4294967295 does not fit 32 bits, so the subtraction needs a
    // wider type. As a float it rounds to -4294967296, and so does the expected literal, which
    // keeps the exact comparison valid.
    const Case cases[] = {
        {"frame\n", 100.0f, 100.0f},
        {"mouse 300 200\noffset 8 30\nframe\n", 292.0f, 170.0f},
        {"mouse 300 200\noffset 8 30\n", 200.0f, 100.0f},  // no frame: the repulsor stays
        {"mouse -2147483648 2147483647\noffset 2147483647 -2147483648\nframe\n", -4294967295.0f,
         4294967295.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const RunResult result = Play(c.script);
        ASSERT_TRUE(result.ok) << result.failure;
        EXPECT_EQ(result.repulsorX, c.x);
        EXPECT_EQ(result.repulsorY, c.y);
    }
}

TEST(SimRunnerTest, PngWritesTheBackBufferAndAFailureStopsTheScript) {
    // The process id keeps test programs that run at the same time out of each other's directory.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("nimbrel_sim_runner_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "pour.png").string();
    const RunResult written = Play("mouse 50 60\nframe\nemit 5\nframe\npng " + file + "\n");
    ASSERT_TRUE(written.ok) << written.failure;
    const Surface read = ReadPng(file);
    ASSERT_EQ(read.Width(), 1024);
    ASSERT_EQ(read.Height(), 768);
    // The range compared is as long as the back buffer, so the size of the file's picture had to
    // be asserted first.
    EXPECT_TRUE(std::equal(written.picture.begin(), written.picture.end(), read.Pixels()))
        << "the file differs from the back buffer";
    // Particles start five pixels below the mouse: 60 + 5 = 65.
    EXPECT_EQ(read.GetPixel(50, 65), PackColor(0, 250, 250)) << "fresh particles at the emitter";
    EXPECT_EQ(read.GetPixel(500, 400), PackColor(0, 0, 0));

    // The parent directory does not exist, so the file cannot be created. The failure must name
    // the path, the system's reason and the script line.
    const std::string missing = (dir / "no-such-dir" / "x.png").string();
    const RunResult failed = Play("status\npng " + missing + "\nstatus\n");
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.failureLine, 2u);
    EXPECT_NE(failed.failure.find(missing), std::string::npos) << failed.failure;
    EXPECT_NE(failed.failure.find("No such file or directory"), std::string::npos)
        << failed.failure;
    EXPECT_EQ(failed.output, "status \n") << "what ran before is kept, nothing after runs";
    std::filesystem::remove_all(dir);
}

TEST(SimRunnerTest, SameScriptGivesTheSameOutputAndWithBruteForce) {
    const std::string script =
        "mouse 50 40\nframe\nemit 60\ntick 30\nframe\nspace\nemit 40\ntick 40\nframe\ndump\n"
        "status\n";
    const RunResult first = Play(script);
    const RunResult second = Play(script);
    // The same script with the runner's brute-force flag set. Output and picture must match the
    // ordinary run exactly, not just closely.
    const RunResult plain = Play(script, true);
    ASSERT_TRUE(first.ok && second.ok && plain.ok);
    // 60 + 40 particles are all still there at the dump, so the comparisons below are not made on
    // an empty scene.
    EXPECT_NE(first.output.find("particles 100\n"), std::string::npos);
    EXPECT_EQ(first.output, second.output);
    EXPECT_EQ(first.output, plain.output);
    EXPECT_TRUE(first.picture == second.picture);
    EXPECT_TRUE(first.picture == plain.picture);
}

}  // namespace
}  // namespace nimbrel
