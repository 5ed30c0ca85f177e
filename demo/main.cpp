// nimbrel-demo: the "Water" scene, or the scene of an effect file, in a window. Move the mouse
// over the window to move the spout, press Return to pour, Space to blend with the background;
// close the window to quit. An effect file is reloaded whenever it is saved.

#include <charconv>
#include <cstdint>
#include <iostream>
#include <string>
#include <string_view>

#include <nimbrel/effects/effect_error.h>
#include <nimbrel/effects/effect_reader.h>
#include <nimbrel/engine/thread_pool.h>
#include <nimbrel/platform/sdl_window_system.h>
#include "demo/demo_globals.h"
#include "demo/demo_main.h"
#include "demo/window_procedure.h"

namespace {

constexpr int kExitUsage = 2;

constexpr std::string_view kUsage =
    R"(Usage: nimbrel-demo [--renderer software|gpu] [--max-step-work N] [EFFECT]

Shows the "Water" scene, or the scene of the effect file EFFECT, in a window. The mouse moves
what follows the pointer, Return emits, Space toggles blending. EFFECT is loaded again whenever
it changes on disk; a version that does not load leaves the running scene as it is and shows
why under the status line. See docs/effect-files.md.

--renderer software (the default) draws every frame in software and copies it to the window;
--renderer gpu draws the particles from vertex arrays through SDL_Renderer (hardware where the
machine has it, SDL's software renderer otherwise), walls included, under the status line,
as a game drawing on the GPU would (see docs/embedding.md).

--max-step-work N accepts an effect whose step may cost up to N units (default 200000000, about
a second; see the step cost in docs/effect-files.md).
)";

}  // namespace

// Arguments are read from left to right, and the last use of a repeated option wins. Help answers
// at once, so it hides mistakes to its right but not those to its left. Usage errors return before
// the thread pool or the window system is made.
int main(int argc, char** argv) {
    std::string effectPath;
    bool gpu = false;
    bool endOfOptions = false;
    nimbrel::EffectLimits limits;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (!endOfOptions && (argument == "--help" || argument == "-h")) {
            std::cout << kUsage;
            // The flush brings out a write error, such as a full disk, that buffering would hide;
            // the exit code is then 1.
            return std::cout.flush() ? 0 : 1;
        }
        if (!endOfOptions && argument == "--renderer") {
            // Advancing i consumes the value, so the loop does not go on to read it as an effect
            // path.
            const std::string_view renderer = i + 1 < argc ? argv[++i] : "";
            if (renderer != "software" && renderer != "gpu") {
                std::cerr << "nimbrel-demo: --renderer takes software or gpu; try --help\n";
                return kExitUsage;
            }
            gpu = renderer == "gpu";
        } else if (!endOfOptions && argument == "--max-step-work") {
            const std::string_view count = i + 1 < argc ? argv[++i] : "";
            std::int64_t work = -1;
            const auto [end, failure] =
                std::from_chars(count.data(), count.data() + count.size(), work);
            // Parsing stops at the first character that does not fit, so the end must be reached
            // too: 200x yields 200 but leaves end at the x and is refused. A number too large for
            // 64 bits sets failure. The parser accepts a minus sign, hence the test for negatives;
            // 0 passes.
            if (failure != std::errc() || end != count.data() + count.size() || work < 0) {
                std::cerr << "nimbrel-demo: --max-step-work takes a count of units; try --help\n";
                return kExitUsage;
            }
            limits.maxStepWork = work;
        } else if (!endOfOptions && argument == "--") {
            // Later arguments are paths even with a leading dash: after --, the argument --help
            // names a file.
            endOfOptions = true;
        } else if (!endOfOptions && argument.size() > 1 && argument[0] == '-') {
            std::cerr << "nimbrel-demo: unknown option \"" << nimbrel::PrintableText(argument)
                      << "\"; try --help\n";
            return kExitUsage;
        } else if (!effectPath.empty()) {
            std::cerr << "nimbrel-demo: more than one effect given; try --help\n";
            return kExitUsage;
        } else {
            effectPath = argument;
        }
    }
    // Every core steps and draws the effect; the particles are the same on any count.
    nimbrel::ThreadPool pool(0);
    // Set before RunDemo starts the timer thread. The pool is local while Demo is global, so that
    // thread must have ended before main returns; RunDemo either joins it or never starts it.
    nimbrel::Demo.SetJobSystem(&pool);
    nimbrel::SdlWindowSystem system(gpu);
    // The window system and the window need the same choice: one makes windows with a GPU
    // renderer, the other decides whether frames use it.
    nimbrel::MainWindow.SetDrawsOnGpu(gpu);
    return nimbrel::RunDemo(system, nimbrel::Demo, nimbrel::MainWindow, nimbrel::WndProc, std::cerr,
                            effectPath, limits);
}
