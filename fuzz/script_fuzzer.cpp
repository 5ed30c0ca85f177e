// The runner's script reader on arbitrary bytes. Both readers (from memory and from a stream)
// must agree; every error names a line within the script's line count, in a one-line printable
// message; a script with an error keeps no commands; and a good script holds exactly one command
// per line that has a word on it, named by that word, in line order.

#include <bit>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "tools/sim_script.h"

namespace {

using nimbrel::SimCommand;
using nimbrel::SimOp;
using nimbrel::SimScript;

// The input's lines as the format defines them: split at LF, a CR before the LF dropped, no
// line after a final LF.
std::vector<std::string_view> Lines(std::string_view text) {
    // The views point into text, so the caller's bytes must outlive them. "a\r\nb\n" gives "a" and
    // "b", "a\n\n" gives "a" and an empty line, and empty text gives no lines.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without a further LF the rest is emptied by hand: npos + 1 wraps to 0, so substr would
        // hand back the same text and the loop would not end.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // One CR goes at most, so "a\r\r\n" keeps "a\r". A last line without an LF loses its CR
        // too.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
    }
    return lines;
}

// The first word of a line once its comment is gone; empty for a line without words.
std::string_view FirstWord(std::string_view line) {
    // find gives npos when there is no '#', and substr then keeps the whole line. "tick#3" becomes
    // "tick", and "  # tick" is left with blanks only.
    line = line.substr(0, line.find('#'));
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
        return {};
    }
    line.remove_prefix(start);
    // Only blanks and tabs end a word; any other byte, a stray CR or NUL included, stays part of
    // it.
    return line.substr(0, line.find_first_of(" \t"));
}

// The entry point compares these names with the first word of each command's line, so a new SimOp
// needs its case here, spelled as scripts write it. Leaving out a default lets compilers warn
// about a missing one.
std::string_view NameOf(SimOp op) {
    switch (op) {
        case SimOp::Mouse:
            return "mouse";
        case SimOp::Offset:
            return "offset";
        case SimOp::Frame:
            return "frame";
        case SimOp::Emit:
            return "emit";
        case SimOp::Space:
            return "space";
        case SimOp::Tick:
            return "tick";
        case SimOp::Dump:
            return "dump";
        case SimOp::Status:
            return "status";
        case SimOp::Png:
            return "png";
        case SimOp::Save:
            return "save";
        case SimOp::Load:
            return "load";
        case SimOp::Hash:
            return "hash";
        case SimOp::Restart:
            return "restart";
        case SimOp::Place:
            return "place";
        case SimOp::Play:
            return "play";
        case SimOp::Stop:
            return "stop";
        case SimOp::Trigger:
            return "trigger";
    }
    // Reached only by a value without a case above; the name check then fails unless the script's
    // word is itself "?".
    return "?";
}

// files runs parallel to commands and holds the names as text, so two scripts can be compared by
// content rather than by pointer. The file pointers copied inside commands are only tested against
// nullptr later, not read through.
struct Decoded {
    std::vector<SimCommand> commands;
    std::vector<std::string> files;
};

// A command without a file gets an empty string, which keeps the two vectors the same length and
// their indices matched.
Decoded Decode(const SimScript& script) {
    Decoded decoded;
    script.ForEachCommand([&](const SimCommand& command) {
        decoded.commands.push_back(command);
        decoded.files.push_back(command.file != nullptr ? *command.file : std::string());
    });
    return decoded;
}

// The totals come first because the loops below take their bounds from a and index b with them.
void CheckSame(const SimScript& a, const SimScript& b) {
    NIMBREL_FUZZ_CHECK(
        a.LineCount() == b.LineCount() && a.ErrorCount() == b.ErrorCount() &&
            a.CommandCount() == b.CommandCount() && a.Errors().size() == b.Errors().size(),
        "the two readers disagree: %llu/%llu lines, %llu/%llu errors, %zu/%zu "
        "commands",
        static_cast<unsigned long long>(a.LineCount()),
        static_cast<unsigned long long>(b.LineCount()),
        static_cast<unsigned long long>(a.ErrorCount()),
        static_cast<unsigned long long>(b.ErrorCount()), a.CommandCount(), b.CommandCount());
    for (std::size_t i = 0; i < a.Errors().size(); ++i) {
        NIMBREL_FUZZ_CHECK(a.Errors()[i].line == b.Errors()[i].line &&
                               a.Errors()[i].message == b.Errors()[i].message,
                           "the readers report error %zu differently", i);
    }
    const Decoded da = Decode(a), db = Decode(b);
    for (std::size_t i = 0; i < da.commands.size(); ++i) {
        const SimCommand &x = da.commands[i], &y = db.commands[i];
        // Angle and scale are compared by bits: a NaN with the same bits on both sides counts as
        // equal, while 0.0 and -0.0 count as different.
        NIMBREL_FUZZ_CHECK(
            x.op == y.op && x.line == y.line && x.x == y.x && x.y == y.y && x.count == y.count &&
                da.files[i] == db.files[i] &&
                std::bit_cast<std::uint32_t>(x.angle) == std::bit_cast<std::uint32_t>(y.angle) &&
                std::bit_cast<std::uint32_t>(x.scale) == std::bit_cast<std::uint32_t>(y.scale),
            "the readers decode command %zu differently", i);
    }
}

}  // namespace

// The two readers are compared first; after that only the script read from memory is held against
// Lines and FirstWord, which work the expected answer out from the raw bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const SimScript script = nimbrel::ParseSimScript(text);
    // The braces matter: with parentheses this line would declare a function taking a string named
    // text.
    std::istringstream stream{std::string(text)};
    CheckSame(script, nimbrel::ParseSimScript(stream));

    const std::vector<std::string_view> lines = Lines(text);
    NIMBREL_FUZZ_CHECK(script.LineCount() == lines.size(), "expected %zu lines, got %llu",
                       lines.size(), static_cast<unsigned long long>(script.LineCount()));

    NIMBREL_FUZZ_CHECK(script.Ok() == (script.ErrorCount() == 0), "Ok() disagrees with the count");
    // ErrorCount may run past the list, which stops at kMaxErrorsKept, so the two are not expected
    // to be equal.
    NIMBREL_FUZZ_CHECK(script.Errors().size() <= script.ErrorCount() &&
                           script.Errors().size() <= SimScript::kMaxErrorsKept,
                       "%zu errors kept of %llu", script.Errors().size(),
                       static_cast<unsigned long long>(script.ErrorCount()));
    // Lines count from 1, so 0 lies before them all. The strict comparison below also means that a
    // line has at most one kept error.
    std::uint64_t previousLine = 0;
    for (const nimbrel::SimScriptError& error : script.Errors()) {
        NIMBREL_FUZZ_CHECK(error.line >= 1 && error.line <= lines.size(),
                           "error on line %llu of %zu", static_cast<unsigned long long>(error.line),
                           lines.size());
        NIMBREL_FUZZ_CHECK(error.line > previousLine, "errors out of line order");
        previousLine = error.line;
        // Line numbers start at 1 and indices at 0; the range check above has to come before this
        // access.
        const std::string_view line = lines[error.line - 1];
        // A line without a word can still be in error by its length alone, such as a comment
        // longer than kMaxLineLength.
        NIMBREL_FUZZ_CHECK(line.size() > SimScript::kMaxLineLength || !FirstWord(line).empty(),
                           "error on line %llu, which has no command",
                           static_cast<unsigned long long>(error.line));
        NIMBREL_FUZZ_CHECK(!error.message.empty(), "empty message on line %llu",
                           static_cast<unsigned long long>(error.line));
        // Where char is signed, bytes from 0x80 up are negative and fail the lower bound; where it
        // is unsigned, they fail the upper one.
        for (const char c : error.message) {
            NIMBREL_FUZZ_CHECK(c >= 0x20 && c < 0x7f, "unprintable byte %02x in \"%s\"",
                               static_cast<unsigned char>(c), error.message.c_str());
        }
    }
    // One bad line empties the whole script, so the good lines around it must leave no commands
    // either, and there is nothing further to compare.
    if (!script.Ok()) {
        NIMBREL_FUZZ_CHECK(script.CommandCount() == 0, "a bad script kept %zu commands",
                           script.CommandCount());
        return 0;
    }

    // For example "tick\n\n# note\ndump" has four lines but expects two commands.
    std::size_t expectedCommands = 0;
    for (const std::string_view line : lines) {
        expectedCommands += FirstWord(line).empty() ? 0 : 1;
    }
    const Decoded decoded = Decode(script);
    NIMBREL_FUZZ_CHECK(
        decoded.commands.size() == expectedCommands && script.CommandCount() == expectedCommands,
        "expected %zu commands, got %zu (%zu counted)", expectedCommands, decoded.commands.size(),
        script.CommandCount());
    // Rising line numbers rule out two commands on one line. Together with the equal totals and
    // the name check, which needs a word on the line, this pairs each worded line with exactly one
    // command.
    std::uint64_t lastLine = 0;
    for (std::size_t i = 0; i < decoded.commands.size(); ++i) {
        const SimCommand& command = decoded.commands[i];
        NIMBREL_FUZZ_CHECK(command.line > lastLine && command.line <= lines.size(),
                           "command on line %llu after line %llu",
                           static_cast<unsigned long long>(command.line),
                           static_cast<unsigned long long>(lastLine));
        lastLine = command.line;
        const std::string_view word = FirstWord(lines[command.line - 1]);
        // A string_view has no terminating NUL, so the word is printed with its length, which
        // printf takes as an int.
        NIMBREL_FUZZ_CHECK(word == NameOf(command.op), "line %llu starts with \"%.*s\", read as %s",
                           static_cast<unsigned long long>(command.line),
                           static_cast<int>(word.size()), word.data(),
                           std::string(NameOf(command.op)).c_str());
        // The limit is checked whatever the operation is, not only for those that repeat.
        NIMBREL_FUZZ_CHECK(command.count <= SimScript::kMaxCount, "count %u on line %llu",
                           command.count, static_cast<unsigned long long>(command.line));
        // A NaN scale fails the comparison with zero and an infinite one fails isfinite.
        NIMBREL_FUZZ_CHECK(
            command.op != SimOp::Place || (std::isfinite(command.angle) && command.scale > 0.0f &&
                                           std::isfinite(command.scale)),
            "place with angle %g and scale %g on line %llu", static_cast<double>(command.angle),
            static_cast<double>(command.scale), static_cast<unsigned long long>(command.line));
        // The equality works both ways: these three operations must carry a name and the others
        // must have a null pointer.
        const bool takesFile =
            command.op == SimOp::Png || command.op == SimOp::Save || command.op == SimOp::Load;
        NIMBREL_FUZZ_CHECK(takesFile == (command.file != nullptr),
                           "file name on a line without one or missing on a line with one");
    }
    return 0;
}
