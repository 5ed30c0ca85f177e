// nimbrel-sim: plays the "Water" scene from a script, without a window.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <string>
#include <string_view>

#include "tools/default_script.h"
#include "tools/sim_runner.h"
#include "tools/sim_script.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitOutputFailed = 1;
constexpr int kExitUsage = 2;

constexpr std::string_view kUsage = R"(Usage: nimbrel-sim [--brute-force] [SCRIPT]
       nimbrel-sim --help | --version

Plays the "Water" scene from SCRIPT (a file, or - for standard input) without a window, always
with the same result. Without SCRIPT it plays the default script below.

Options:
  --brute-force  particle forces visit every particle, without a neighbour index (same output)
  --help         print this help and exit
  --version      print the version and exit

Script: one command a line; # starts a comment; words are separated by spaces or tabs.
Counts N are 0 to 1000000000 (default 1); X and Y are 32-bit signed integers.
  mouse X Y    the mouse moves to screen position (X, Y)
  offset X Y   the window offsets that a frame subtracts from the mouse position
  frame [N]    N frames: repulsor and emitter to the mouse, clear, draw, status line
  emit [N]     N presses of Return: each emits one particle
  space [N]    N presses of Space: each toggles blending
  tick [N]     N simulation ticks
  dump         print "particles COUNT", then "INDEX X Y VX VY AGE" for each live particle
  status       print "status " and the status line
  png FILE     write the 1024 by 768 picture to FILE as a PNG

Exit status: 0 when the whole script ran, 1 when an output file could not be written,
2 for a bad command line or script (then nothing runs).

Default script:
)";

void PrintError(std::string_view message) {
    std::fprintf(stderr, "nimbrel-sim: %.*s\n", static_cast<int>(message.size()), message.data());
}

// Writes the texts to standard output; a failure is reported like any other output that
// cannot be written.
int PrintAndExit(std::initializer_list<std::string_view> texts) {
    errno = 0;
    bool written = true;
    for (const std::string_view text : texts) {
        written = written && std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    }
    if (written && std::fflush(stdout) == 0) {
        return kExitOk;
    }
    PrintError(std::string("standard output: ") +
               (errno != 0 ? std::strerror(errno) : "write error"));
    return kExitOutputFailed;
}

}  // namespace

int main(int argc, char** argv) {
    bool bruteForce = false;
    bool endOfOptions = false;
    const char* scriptPath = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (!endOfOptions && argument == "--help") {
            return PrintAndExit({kUsage, nimbrel::kDefaultSimScript});
        }
        if (!endOfOptions && argument == "--version") {
            return PrintAndExit({"nimbrel-sim " NIMBREL_VERSION "\n"});
        }
        if (!endOfOptions && argument == "--brute-force") {
            bruteForce = true;
        } else if (!endOfOptions && argument == "--") {
            endOfOptions = true;
        } else if (!endOfOptions && argument.size() > 1 && argument[0] == '-') {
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

    std::string scriptName = "<default>";
    nimbrel::SimScript script;
    if (scriptPath == nullptr) {
        script = nimbrel::ParseSimScript(nimbrel::kDefaultSimScript);
    } else if (std::string_view(scriptPath) == "-") {
        scriptName = "-";
        std::ios::sync_with_stdio(false);
        script = nimbrel::ParseSimScript(std::cin);
        if (std::cin.bad()) {
            PrintError("-: cannot read standard input");
            return kExitUsage;
        }
    } else {
        scriptName = scriptPath;
        errno = 0;
        std::ifstream file(scriptPath, std::ios::binary);
        if (!file) {
            PrintError(scriptName + ": cannot open the script: " +
                       (errno != 0 ? std::strerror(errno) : "unknown reason"));
            return kExitUsage;
        }
        script = nimbrel::ParseSimScript(file);
        if (file.bad()) {
            PrintError(scriptName + ": cannot read the script: " +
                       (errno != 0 ? std::strerror(errno) : "read error"));
            return kExitUsage;
        }
    }

    if (!script.Ok()) {
        for (const nimbrel::SimScriptError& error : script.Errors()) {
            PrintError(scriptName + ":" + std::to_string(error.line) + ": " + error.message);
        }
        if (script.ErrorCount() > script.Errors().size()) {
            PrintError(scriptName + ": " +
                       std::to_string(script.ErrorCount() - script.Errors().size()) +
                       " more bad lines not shown");
        }
        return kExitUsage;
    }

    nimbrel::SimRunner runner(stdout, bruteForce);
    if (!runner.Run(script)) {
        if (runner.FailureLine() == 0) {
            PrintError(runner.Failure());
        } else {
            PrintError(scriptName + ":" + std::to_string(runner.FailureLine()) + ": " +
                       runner.Failure());
        }
        return kExitOutputFailed;
    }
    return kExitOk;
}
