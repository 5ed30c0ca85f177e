// nimbrel-sim: plays the "Water" scene, or the scene of an effect file, from a script, without
// a window; or checks effect files.

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include <nimbrel/effects/effect_error.h>
#include <nimbrel/effects/effect_reader.h>
#include <nimbrel/effects/effect_scene.h>
#include <nimbrel/engine/thread_pool.h>
#include <nimbrel/platform/regular_file.h>
#ifndef __EMSCRIPTEN__
#include <nimbrel/platform/webp_animation.h>
#endif
#include "tools/default_script.h"
#include "tools/sim_runner.h"
#include "tools/sim_script.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitOutputFailed = 1;
// Covers every kind of bad input, not only the command line: scripts, effect files, the step limit
// and refused states end with it too.
constexpr int kExitUsage = 2;

// The text ends with the heading "Default script:" because --help prints kDefaultSimScript right
// after it. The raw string opens directly before "Usage", so the output has no blank first line.
constexpr std::string_view kUsage =
    R"(Usage: nimbrel-sim [--brute-force] [--effect FILE] [--max-steps N] [--max-step-work N]
                   [--workers N] [SCRIPT]
       nimbrel-sim --check [--max-step-work N] FILE...
       nimbrel-sim --help | --version

Plays the "Water" scene, or the scene of the effect file FILE, from SCRIPT (a regular file, or
- for standard input, which may be a pipe) without a window, always with the same result. Without SCRIPT it plays the
default script below.

Options:
  --brute-force  particle forces visit every particle, without a neighbour index (same output)
  --preview FILE
                 also write every frame the script draws, halved, to FILE as an animated
                 WebP of 50 ms a frame (not in the WebAssembly build)
  --effect FILE  play the scene of the effect file FILE instead of the built-in "Water"
  --max-steps N  refuse, before anything runs, a script of more than N steps in all: each
                 repetition of tick, frame, emit and space is one, every other command one
  --max-step-work N  accept an effect whose step may cost up to N units (default
                 200000000, about a second; see the step cost in docs/effect-files.md)
  --workers N    step the effect's independent emitters on N threads (1 to 256, default
                 1; 0 for one a hardware thread): the same output for every N
  --check FILE...  check the effect files; print nothing but their errors
  --help         print this help and exit
  --version      print the version and exit

Script: one command a line; # starts a comment; words are separated by spaces or tabs.
Counts N are 0 to 1000000000 (default 1); X and Y are 32-bit signed integers.
  mouse X Y    the mouse moves to screen position (X, Y)
  offset X Y   the window offsets that a frame subtracts from the mouse position
  frame [N]    N frames: repulsor and emitter to the mouse, clear, draw, status line
  emit [N]     N presses of Return: each makes every emitter emit once, its own emit_count
               particles (one for "Water")
  space [N]    N presses of Space: each toggles blending
  tick [N]     N simulation ticks
  dump         print "particles COUNT", then "INDEX X Y VX VY AGE" for each live particle,
               for each emitter in turn
  status       print "status " and the status line
  png FILE     write the picture to FILE as a PNG, 1024 by 768 or the effect's picture_size
               (beside it, then renamed: a failed write leaves the old FILE whole)
  save FILE    write the scene's state to FILE (docs/state-format.md)
  load FILE    replace the scene's state by the one in FILE, saved by "save" with the same
               scene (the same effect file, or none); a missing, truncated, corrupt or
               foreign state stops the run with exit status 2, nothing of it applied
  hash         print "hash " and the scene state's 64-bit hash as 16 hexadecimal digits
With --effect FILE also (without it they change nothing; restart puts the pointer back):
  restart      the effect as just built, where place put it; the pointer back at (100, 100)
  place X Y [ANGLE [SCALE]]
               the effect's origin to (X, Y), turned by ANGLE radians (default 0) and scaled
               by SCALE (default 1, above 0); ANGLE and SCALE are written as in effect files
  play, stop   start and stop every emitter's schedule; live particles go on
  trigger      a burst on demand: every emitter with bursts emits all their counts at once

Exit status: 0 when the whole script ran, 1 when an output file could not be written,
2 for a bad command line, script or effect file, or a script beyond --max-steps (then
nothing runs, and the script's commands past the limit are not even held), or a state that
"load" refuses (what ran before it stands). --check exits 0 when
every file is a valid effect, 2 otherwise.

Default script:
)";

// Every line printed is printable: file names and paths may come from strangers.
void PrintError(std::string_view text) {
    const std::string message = nimbrel::PrintableText(text);
    std::fprintf(stderr, "nimbrel-sim: %.*s\n", static_cast<int>(message.size()), message.data());
}

// Writes the texts to standard output; a failure is reported like any other output that
// cannot be written.
int PrintAndExit(std::initializer_list<std::string_view> texts) {
    // Cleared so that the message below cannot name an error left over from an earlier call.
    errno = 0;
    bool written = true;
    for (const std::string_view text : texts) {
        // Once one write has failed, the short circuit skips the remaining texts, and errno is not
        // disturbed by further writes.
        written = written && std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    }
    // Output is buffered, so a full disk or closed pipe may only show at the flush; without it the
    // program could report success for text that never arrived.
    if (written && std::fflush(stdout) == 0) {
        return kExitOk;
    }
    PrintError(std::string("standard output: ") +
               (errno != 0 ? std::strerror(errno) : "write error"));
    return kExitOutputFailed;
}

// A count of steps: decimal digits only, within 64 bits.
std::optional<std::uint64_t> ParseStepCount(std::string_view text) {
    std::uint64_t count = 0;
    const char* end = text.data() + text.size();
    // The empty test must come first, since text[0] of an empty view is out of bounds. Signs and
    // leading spaces are refused here.
    if (text.empty() || text[0] < '0' || text[0] > '9') {
        return std::nullopt;
    }
    const auto [stop, error] = std::from_chars(text.data(), end, count);
    // Two ways to fail: a number beyond 64 bits, such as 18446744073709551616, sets error, while
    // "12x" parses as 12 but stops before the x, short of end.
    if (error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return count;
}

// The value of --max-step-work at argv[i + 1], or none with the error printed.
std::optional<std::int64_t> ParseStepWork(int i, int argc, char** argv) {
    // A missing value and a malformed one both become nullopt and share one message. The index i
    // is not advanced; the caller steps over the value.
    const std::optional<std::uint64_t> work =
        i + 1 < argc ? ParseStepCount(argv[i + 1]) : std::nullopt;
    // ParseStepCount accepts the full unsigned range, but the limit is signed: 9223372036854775808
    // would turn negative in the cast below.
    if (!work || *work > static_cast<std::uint64_t>(INT64_MAX)) {
        PrintError(
            "--max-step-work needs a count of units, a decimal number from 0 to "
            "9223372036854775807; try --help");
        return std::nullopt;
    }
    return static_cast<std::int64_t>(*work);
}

// The count of --workers: 0 to 256.
std::optional<std::int32_t> ParseWorkers(int i, int argc, char** argv) {
    const std::optional<std::uint64_t> count =
        i + 1 < argc ? ParseStepCount(argv[i + 1]) : std::nullopt;
    // The bound also guarantees that the cast to 32 bits keeps the value. 0 is accepted here and
    // leads to a pool in main.
    if (!count || *count > 256) {
        PrintError(
            "--workers needs a count of threads, a decimal number from 0 to 256; try --help");
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*count);
}

// Reads and builds the effect at path; null, with the error printed, when it is not valid.
std::unique_ptr<nimbrel::EffectScene> LoadEffect(const std::string& path,
                                                 const nimbrel::EffectLimits& limits) {
    try {
        // Reading and building both happen inside the try, so an error from either is caught and
        // turned into a null result.
        return std::make_unique<nimbrel::EffectScene>(nimbrel::ReadEffectFile(path, limits));
    } catch (const nimbrel::EffectError& error) {
        PrintError(error.what());
    } catch (const std::bad_alloc&) {
        // Running out of memory belongs to no particular place in the file, so the position is a
        // fixed 1:1.
        PrintError(path + ":1:1: not enough memory for the scene");
    }
    return nullptr;
}

// --check FILE...: every file is read and built; only the errors are printed.
int CheckEffects(int first, int argc, char** argv) {
    nimbrel::EffectLimits limits;
    // Recognized only directly after --check; further along, the same text would be taken as a
    // file name.
    if (first < argc && std::string_view(argv[first]) == "--max-step-work") {
        const std::optional<std::int64_t> work = ParseStepWork(first, argc, argv);
        if (!work) {
            return kExitUsage;
        }
        limits.maxStepWork = *work;
        // Skips the option and its value: for "--check --max-step-work 5 a.json", first goes from
        // 2 to 4, the index of a.json.
        first += 2;
    }
    if (first >= argc) {
        PrintError("--check needs at least one effect file; try --help");
        return kExitUsage;
    }
    bool allValid = true;
    for (int i = first; i < argc; ++i) {
        // LoadEffect stands on the left of && so that it runs for every file. With the operands
        // swapped, the first invalid file would keep the later ones from being checked. Each scene
        // is destroyed again at once.
        allValid = LoadEffect(argv[i], limits) != nullptr && allValid;
    }
    return allValid ? kExitOk : kExitUsage;
}

}  // namespace

// Works in stages, each of which returns on failure: options, script, step limit, effect, then the
// run and the preview. Everything that can be refused up front is checked before the runner
// executes a command, so a bad script or effect produces no partial output.
int main(int argc, char** argv) {
    bool bruteForce = false;
    // Set by "--". Every option test asks for it first, so a later argument is a script path even
    // if it begins with a dash.
    bool endOfOptions = false;
    // These pointers refer to argv, which outlives them; null means that the argument was not
    // given.
    const char* scriptPath = nullptr;
    const char* effectPath = nullptr;
    const char* previewPath = nullptr;
    // Optional because 0 is a real limit, different from having none.
    std::optional<std::uint64_t> maxSteps;
    nimbrel::EffectLimits limits;
    std::int32_t workers = 1;
    // Arguments are handled strictly from left to right, and the first one that ends the program
    // wins: an unknown option before --help is reported, one after it is never seen.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (!endOfOptions && argument == "--help") {
            return PrintAndExit({kUsage, nimbrel::kDefaultSimScript});
        }
        if (!endOfOptions && argument == "--version") {
            return PrintAndExit({"nimbrel-sim " NIMBREL_VERSION "\n"});
        }
        if (!endOfOptions && argument == "--check") {
            // --check must be the first argument, since CheckEffects takes over all that follow;
            // "--brute-force --check a.json" is refused here.
            if (i != 1) {
                PrintError(
                    "--check takes effect files only, no other option or script; try --help");
                return kExitUsage;
            }
            return CheckEffects(i + 1, argc, argv);
        }
        if (!endOfOptions && argument == "--brute-force") {
            bruteForce = true;
        } else if (!endOfOptions && argument == "--max-steps") {
            if (i + 1 >= argc) {
                PrintError("--max-steps needs a count of steps; try --help");
                return kExitUsage;
            }
            // Advancing i consumes the value; otherwise the next round would take the number for a
            // script path.
            const std::string_view count = argv[++i];
            maxSteps = ParseStepCount(count);
            if (!maxSteps) {
                PrintError(
                    "--max-steps needs a count of steps, a decimal number from 0 "
                    "to 18446744073709551615 (got \"" +
                    nimbrel::EscapedText(count) + "\"); try --help");
                return kExitUsage;
            }
        } else if (!endOfOptions && argument == "--max-step-work") {
            const std::optional<std::int64_t> work = ParseStepWork(i, argc, argv);
            if (!work) {
                return kExitUsage;
            }
            limits.maxStepWork = *work;
            // ParseStepWork only looked at argv[i + 1], so the value is stepped over here.
            ++i;
        } else if (!endOfOptions && argument == "--workers") {
            const std::optional<std::int32_t> count = ParseWorkers(i, argc, argv);
            if (!count) {
                return kExitUsage;
            }
            workers = *count;
            ++i;
        } else if (!endOfOptions && argument == "--effect") {
            if (i + 1 >= argc) {
                PrintError("--effect needs an effect file; try --help");
                return kExitUsage;
            }
            if (effectPath != nullptr) {
                PrintError("more than one effect given; try --help");
                return kExitUsage;
            }
            effectPath = argv[++i];
        } else if (!endOfOptions && argument == "--preview") {
            if (i + 1 >= argc) {
                PrintError("--preview needs a file to write; try --help");
                return kExitUsage;
            }
            previewPath = argv[++i];
        } else if (!endOfOptions && argument == "--") {
            endOfOptions = true;
        } else if (!endOfOptions && argument.size() > 1 && argument[0] == '-') {
            // A lone "-" does not get here, as the branch needs more than one character; it falls
            // through and becomes the script path for standard input.
            PrintError("unknown option \"" + std::string(argument) + "\"; try --help");
            return kExitUsage;
        } else if (scriptPath != nullptr) {
            PrintError("more than one script given (\"" + std::string(scriptPath) + "\" and \"" +
                       std::string(argument) + "\"); try --help");
            return kExitUsage;
        } else {
            scriptPath = argv[i];
        }
    }

    // The prefix of script errors, as in "<default>:3: ...", replaced below when a script is
    // named.
    std::string scriptName = "<default>";
    nimbrel::SimScript script;
    if (scriptPath == nullptr) {
        // The limit goes into the parser, so that it applies while reading; without the option the
        // largest 64-bit number stands in for it.
        script = nimbrel::ParseSimScript(nimbrel::kDefaultSimScript, maxSteps.value_or(UINT64_MAX));
    } else if (std::string_view(scriptPath) == "-") {
        scriptName = "-";
        // Must come before the first read from std::cin. It frees the stream from stdio's
        // buffering, which is possible because nothing here reads the C stdin.
        std::ios::sync_with_stdio(false);
        script = nimbrel::ParseSimScript(std::cin, maxSteps.value_or(UINT64_MAX));
        // Tests bad() and not fail(), because reaching the end of the input can set the fail bit
        // in normal reading; only the bad bit means a read error.
        if (std::cin.bad()) {
            PrintError("-: cannot read standard input");
            return kExitUsage;
        }
    } else {
        scriptName = scriptPath;
        // A FIFO or a device would block or never end: only standard input may be a pipe.
        const nimbrel::RegularFile regular(scriptPath);
        if (!regular.IsOpen()) {
            PrintError(nimbrel::EscapedText(scriptName) +
                       ": cannot open the script: " + regular.Failure());
            return kExitUsage;
        }
        // Cleared so that a zero afterwards means the stream gave no reason, and the message says
        // "unknown reason" or "read error".
        errno = 0;
        std::ifstream file(scriptPath, std::ios::binary);
        if (!file) {
            PrintError(scriptName + ": cannot open the script: " +
                       (errno != 0 ? std::strerror(errno) : "unknown reason"));
            return kExitUsage;
        }
        script = nimbrel::ParseSimScript(file, maxSteps.value_or(UINT64_MAX));
        if (file.bad()) {
            PrintError(scriptName + ": cannot read the script: " +
                       (errno != 0 ? std::strerror(errno) : "read error"));
            return kExitUsage;
        }
    }

    if (!script.Ok()) {
        // All the errors held are printed, one a line, so that a script can be corrected in one
        // go.
        for (const nimbrel::SimScriptError& error : script.Errors()) {
            PrintError(scriptName + ":" + std::to_string(error.line) + ": " + error.message);
        }
        // The count may exceed the list: with 25 errors counted and 20 held, the last line speaks
        // of 5 more. The subtraction cannot wrap, thanks to this test.
        if (script.ErrorCount() > script.Errors().size()) {
            PrintError(scriptName + ": " +
                       std::to_string(script.ErrorCount() - script.Errors().size()) +
                       " more bad lines not shown");
        }
        return kExitUsage;
    }

    if (script.BeyondStepLimit()) {
        // Counted by kind only for the message; the decision was already made during parsing.
        const nimbrel::SimSteps steps = nimbrel::CountSteps(script);
        PrintError(nimbrel::EscapedText(scriptName) + ": " + std::to_string(steps.ticks) +
                   " ticks, " + std::to_string(steps.frames) + " frames and " +
                   std::to_string(steps.others) + " other steps in all, more than --max-steps " +
                   std::to_string(*maxSteps));
        return kExitUsage;
    }

    // Stays null without --effect, which makes the runner play the built-in scene.
    std::unique_ptr<nimbrel::EffectScene> effect;
    if (effectPath != nullptr) {
        effect = LoadEffect(effectPath, limits);
        if (!effect) {
            return kExitUsage;
        }
    }

    // One worker needs no pool: the scene steps on this thread, as without one.
    std::optional<nimbrel::ThreadPool> pool;
    // 0 also builds a pool, as it asks for one thread per hardware thread. The pool is declared
    // before the runner, so it is destroyed after the runner that points to it.
    if (workers != 1) {
        pool.emplace(workers);
    }
    // The scene moves into the runner, and effect is null from here on.
    nimbrel::SimRunner runner(stdout, bruteForce, std::move(effect));
    runner.SetJobSystem(pool ? &*pool : nullptr);
#ifndef __EMSCRIPTEN__
    constexpr std::int32_t kPreviewFrameMs = 50;
    constexpr float kPreviewQuality = 50.0f;
    // Created even without --preview, but then it receives no frames and is never written.
    nimbrel::WebpAnimation preview(kPreviewFrameMs, kPreviewQuality);
    if (previewPath != nullptr) {
        // The callback holds preview by reference, so frames may be drawn only while preview
        // exists, as they are during Run below.
        runner.OnFrame([&preview](const nimbrel::Surface& picture) { preview.AddFrame(picture); });
    }
#else
    if (previewPath != nullptr) {
        // Refused before the run, so the script does not play for a preview that cannot be made.
        PrintError("--preview is not in this build; try --help");
        return kExitUsage;
    }
#endif
    if (!runner.Run(script)) {
        if (runner.FailureLine() == 0) {
            PrintError(runner.Failure());
        } else {
            PrintError(scriptName + ":" + std::to_string(runner.FailureLine()) + ": " +
                       runner.Failure());
        }
        // Separates the two causes for the calling shell: 2 for input that was refused, such as a
        // bad state file, and 1 for output that could not be written.
        return runner.FailureIsBadInput() ? kExitUsage : kExitOutputFailed;
    }
#ifndef __EMSCRIPTEN__
    // Written only after the whole script has run; a failed run has already returned above and
    // leaves no preview.
    if (previewPath != nullptr && !preview.Write(previewPath)) {
        PrintError(nimbrel::EscapedText(previewPath) + ": " + preview.Error());
        return kExitOutputFailed;
    }
#endif
    return kExitOk;
}
