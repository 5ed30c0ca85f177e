/*
 * Turns script text into the packed command storage of SimScript, checking each line before
 * anything can run. Both ParseSimScript overloads cut the input into lines for AddLine, or
 * AddOverlongLine when one is too long. AddLine looks the first word up in kOps, checks the number
 * and range of the arguments and hands a finished command to Append, which adds to the step totals
 * and packs the command into parallel arrays. The first error empties that storage and makes
 * Append ignore later commands, yet parsing goes on so that further errors are found as well.
 */
#include "tools/sim_script.h"

#include <array>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <optional>
#include <system_error>

#include <nimbrel/effects/detail/float_text.h>

namespace nimbrel {

namespace {

constexpr std::size_t kMaxWords = 6;  // one more than any command takes, to count extras
// Counted in bytes of the word before escaping, so the quoted text may come out longer.
constexpr std::size_t kMaxQuoted = 40;

// Both argument limits leave out the command's own name. The name must match the script's word
// exactly, case included.
struct OpInfo {
    std::string_view name;
    SimOp op;
    std::size_t minArguments;
    std::size_t maxArguments;
    std::string_view usage;
};

// AddLine indexes words by position, relying on these limits, so maxArguments must stay below
// kMaxWords. A new command also needs a case in the switches of AddLine, Append and
// SimRunner::Execute.
constexpr OpInfo kOps[] = {
    {"mouse", SimOp::Mouse, 2, 2, "mouse X Y"},
    {"offset", SimOp::Offset, 2, 2, "offset X Y"},
    {"frame", SimOp::Frame, 0, 1, "frame [N]"},
    {"emit", SimOp::Emit, 0, 1, "emit [N]"},
    {"space", SimOp::Space, 0, 1, "space [N]"},
    {"tick", SimOp::Tick, 0, 1, "tick [N]"},
    {"dump", SimOp::Dump, 0, 0, "dump"},
    {"status", SimOp::Status, 0, 0, "status"},
    {"png", SimOp::Png, 1, 1, "png FILE"},
    {"restart", SimOp::Restart, 0, 0, "restart"},
    {"place", SimOp::Place, 2, 4, "place X Y [ANGLE [SCALE]]"},
    {"play", SimOp::Play, 0, 0, "play"},
    {"stop", SimOp::Stop, 0, 0, "stop"},
    {"trigger", SimOp::Trigger, 0, 0, "trigger"},
    {"save", SimOp::Save, 1, 1, "save FILE"},
    {"load", SimOp::Load, 1, 1, "load FILE"},
    {"hash", SimOp::Hash, 0, 0, "hash"},
};

// A float written as in effect files: a JSON number, or a C hexadecimal float that is exact.
std::optional<float> ParseEffectFloat(std::string_view word) {
    // Looked for anywhere in the word, so a sign may come first, as in -0x1p-2. The syntax of a
    // hexadecimal word is left to ReadHexFloat; only decimal words are checked here.
    const bool hex =
        word.find("0x") != std::string_view::npos || word.find("0X") != std::string_view::npos;
    if (!hex) {
        // The JSON number syntax: -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
        std::size_t i = 0;
        // Moves i past a run of digits and tells whether there was at least one.
        const auto digits = [&] {
            const std::size_t start = i;
            while (i < word.size() && word[i] >= '0' && word[i] <= '9') {
                ++i;
            }
            return i > start;
        };
        if (i < word.size() && word[i] == '-') {
            ++i;
        }
        // A leading 0 stands alone: for "007" the scan stops after the first digit and the length
        // check below refuses the word. ".5" and "+1" fail in digits(), and "1." fails after the
        // point.
        if (i < word.size() && word[i] == '0') {
            ++i;
        } else if (!digits()) {
            return std::nullopt;
        }
        if (i < word.size() && word[i] == '.') {
            ++i;
            if (!digits()) {
                return std::nullopt;
            }
        }
        if (i < word.size() && (word[i] == 'e' || word[i] == 'E')) {
            ++i;
            if (i < word.size() && (word[i] == '+' || word[i] == '-')) {
                ++i;
            }
            if (!digits()) {
                return std::nullopt;
            }
        }
        if (i != word.size()) {
            return std::nullopt;
        }
    }
    const FloatReading reading = hex ? ReadHexFloat(word) : ReadDecimalFloat(word);
    if (reading.status != FloatReading::Status::Ok) {
        return std::nullopt;
    }
    return reading.value;
}

// Joins the pieces of a message (one allocation, and none of the temporaries that string
// concatenation makes).
std::string Join(std::initializer_list<std::string_view> pieces) {
    // The views may point at temporaries such as std::to_string results. Those live until the end
    // of the calling expression, by which time their text has been copied.
    std::string text;
    for (const std::string_view piece : pieces) {
        text.append(piece);
    }
    return text;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The word in double quotes, cut to a readable length, escaped (and its quotes too), so that a
// message shows exactly what was found.
std::string Quoted(std::string_view word) {
    // The cut comes before escaping, so it cannot split an escape sequence. EscapedText leaves
    // double quotes alone, which is why the loop adds their backslash: a"b is shown as "a\"b".
    const bool cut = word.size() > kMaxQuoted;
    std::string quoted = "\"";
    for (const char c : EscapedText(word.substr(0, kMaxQuoted))) {
        if (c == '"') {
            quoted += '\\';
        }
        quoted += c;
    }
    quoted += cut ? "...\"" : "\"";
    return quoted;
}

// A decimal integer: an optional minus sign and at least one digit, nothing else.
std::optional<std::int64_t> ParseDecimal(std::string_view word, bool& outOfRange) {
    // An empty result has two meanings, and this flag separates them: true for a well-formed
    // integer that does not fit 64 bits, false for a word that is no integer.
    outOfRange = false;
    const std::size_t digitsStart = !word.empty() && word[0] == '-' ? 1 : 0;
    // Catches both the empty word and a lone minus sign.
    if (word.size() == digitsStart) {
        return std::nullopt;
    }
    // from_chars stops at the first character that does not fit, so without this loop a long run
    // of digits ending in a letter would be reported as out of range instead of as no integer.
    for (std::size_t i = digitsStart; i < word.size(); ++i) {
        if (word[i] < '0' || word[i] > '9') {
            return std::nullopt;
        }
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error == std::errc::result_out_of_range) {
        outOfRange = true;
        return std::nullopt;
    }
    if (error != std::errc() || end != word.data() + word.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

// Counts every error but stores only the first kMaxErrorsKept, which bounds the memory a hopeless
// script can take. With errorCount above 0, Append returns at once and the storage cleared here
// stays empty.
void SimScript::AddError(std::uint64_t lineNumber, std::string message) {
    ++errorCount;
    if (errors.size() < kMaxErrorsKept) {
        errors.push_back({lineNumber, std::move(message)});
    }
    // Nothing will run: stop holding commands.
    ops = {};
    operands = {};
    lineGaps = {};
    longGaps = {};
    files = {};
    commandCount = 0;
}

void SimScript::AddOverlongLine(std::uint64_t lineNumber) {
    // An overlong line never reaches AddLine, so it has to be counted here. Taking the larger
    // value keeps lineCount from going backwards.
    lineCount = lineNumber > lineCount ? lineNumber : lineCount;
    AddError(lineNumber,
             Join({"line longer than ", std::to_string(kMaxLineLength), " characters"}));
}

std::uint64_t SimSteps::Total() const {
    // Each part is at most 2^30 a line times 2^64 lines' worth in theory: saturate.
    const std::uint64_t sum = ticks + frames;
    const std::uint64_t all = sum + others;
    // An unsigned sum that wraps is smaller than either addend: ticks at UINT64_MAX plus 1 frame
    // gives 0, which is below ticks, so the result is UINT64_MAX.
    return sum < ticks || all < sum ? UINT64_MAX : all;
}

// Expects commands in script order and, for png, save and load, a file pointer that is valid
// during the call; the name is copied into files.
void SimScript::Append(const SimCommand& command) {
    if (errorCount != 0) {
        return;
    }
    const auto add = [](std::uint64_t& total, std::uint64_t count) {
        // Saturates at UINT64_MAX instead of wrapping, since a wrapped total could fall back under
        // the step limit.
        total = total + count < total ? UINT64_MAX : total + count;
    };
    // A repeated command weighs its count and the others weigh 1: "frame 3" adds 3 to frames,
    // "space 5" adds 5 to others, "dump" adds 1 and "tick 0" adds nothing.
    switch (command.op) {
        case SimOp::Tick:
            add(steps.ticks, command.count);
            break;
        case SimOp::Frame:
            add(steps.frames, command.count);
            break;
        case SimOp::Emit:
        case SimOp::Space:
            add(steps.others, command.count);
            break;
        default:
            add(steps.others, 1);
            break;
    }
    // Past the limit nothing is stored, but the totals above keep growing, so they cover the rest
    // of the script too. This is not recorded as an error; commandCount is 0 after the first
    // clearing, which spares repeating it.
    if (BeyondStepLimit()) {
        if (commandCount != 0) {
            ops = {};
            operands = {};
            lineGaps = {};
            longGaps = {};
            files = {};
            commandCount = 0;
        }
        return;
    }
    std::uint8_t op = static_cast<std::uint8_t>(command.op);
    switch (command.op) {
        case SimOp::Mouse:
        case SimOp::Offset:
            operands.push_back(command.x);
            operands.push_back(command.y);
            break;
        case SimOp::Place:
            operands.push_back(command.x);
            operands.push_back(command.y);
            // Keeps the exact bits of the float in an integer slot: 1.0f is stored as 1065353216
            // (0x3f800000), not as 1.
            operands.push_back(std::bit_cast<std::int32_t>(command.angle));
            operands.push_back(std::bit_cast<std::int32_t>(command.scale));
            break;
        case SimOp::Png:
        case SimOp::Save:
        case SimOp::Load:
            // A name repeated from the command before shares its string: a script of many
            // `png` lines to one file costs a few bytes a line, not a string each.
            if (files.empty() || files.back() != *command.file) {
                files.push_back(*command.file);
            }
            // The operand is an index into files. Only the latest name is compared, so the names
            // a, b, a take three entries with indices 0, 1 and 2.
            operands.push_back(static_cast<std::int32_t>(files.size() - 1));
            break;
        case SimOp::Frame:
        case SimOp::Emit:
        case SimOp::Space:
        case SimOp::Tick:
            // A count of 1 is left out: "tick" and "tick 1" both store a bare op byte, while "tick
            // 5" and "tick 0" set kHasOperand and store the number. SimOp values must therefore
            // leave that bit free.
            if (command.count != 1) {
                op |= kHasOperand;
                operands.push_back(static_cast<std::int32_t>(command.count));
            }
            break;
        case SimOp::Dump:
        case SimOp::Status:
        case SimOp::Hash:
        case SimOp::Restart:
        case SimOp::Play:
        case SimOp::Stop:
        case SimOp::Trigger:
            break;
    }
    ops.push_back(op);
    const std::uint64_t gap = command.line - lastCommandLine;
    if (gap < 255) {
        lineGaps.push_back(static_cast<std::uint8_t>(gap));
    } else {
        // 255 marks that the real distance is the next entry in longGaps. A gap of 254 still fits
        // the byte; 255 itself already goes the long way.
        lineGaps.push_back(255);
        longGaps.push_back(gap);
    }
    lastCommandLine = command.line;
    ++commandCount;
}

// Takes one line without its line ending. Each error returns at once, so a line reports at most
// one.
void SimScript::AddLine(std::string_view text, std::uint64_t lineNumber) {
    lineCount = lineNumber > lineCount ? lineNumber : lineCount;
    // The cut is made even inside a word: "png a#b.png" names the file a. With blanks separating
    // words, a file name can hold neither.
    if (const std::size_t comment = text.find('#'); comment != std::string_view::npos) {
        text = text.substr(0, comment);
    }
    std::array<std::string_view, kMaxWords> words;
    std::size_t wordCount = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsBlank(text[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < text.size() && !IsBlank(text[i])) {
            ++i;
        }
        // Blanks at the end of the line leave an empty run, which is not a word.
        if (i > start) {
            // Extra words are counted but not stored, so the message about too many arguments
            // gives their true number.
            if (wordCount < kMaxWords) {
                words[wordCount] = text.substr(start, i - start);
            }
            ++wordCount;
        }
    }
    // Blank lines and lines with only a comment are valid and store nothing.
    if (wordCount == 0) {
        return;
    }

    const OpInfo* info = nullptr;
    for (const OpInfo& candidate : kOps) {
        if (candidate.name == words[0]) {
            info = &candidate;
        }
    }
    if (info == nullptr) {
        AddError(lineNumber, Join({"unknown command ", Quoted(words[0])}));
        return;
    }
    const std::size_t arguments = wordCount - 1;
    if (arguments < info->minArguments || arguments > info->maxArguments) {
        const std::size_t allowed = info->maxArguments;
        // "At least" is used only for a command whose limits differ: "place 1" needs at least 2
        // arguments, "mouse 1" needs 2 arguments, and "tick 1 2" takes at most 1 argument.
        const bool few = arguments < info->minArguments && allowed != info->minArguments;
        const std::string_view need = allowed == 0                    ? "takes no arguments"
                                      : allowed == info->minArguments ? "needs "
                                      : few                           ? "needs at least "
                                                                      : "takes at most ";
        const std::string number =
            allowed == 0 ? "" : std::to_string(few ? info->minArguments : allowed);
        const std::string_view noun = allowed == 0 ? "" : allowed == 1 ? " argument" : " arguments";
        AddError(lineNumber, Join({"\"", info->name, "\" ", need, number, noun, ", got ",
                                   std::to_string(arguments), " (usage: ", info->usage, ")"}));
        return;
    }

    SimCommand command;
    command.op = info->op;
    command.line = lineNumber;
    // Reads argument `index` as an integer in [low, high], reporting any problem.
    auto number = [&](std::size_t index, const char* what, std::int64_t low,
                      std::int64_t high) -> std::optional<std::int64_t> {
        const std::string_view word = words[index];
        bool outOfRange = false;
        const std::optional<std::int64_t> value = ParseDecimal(word, outOfRange);
        if (!value && !outOfRange) {
            AddError(lineNumber, Join({"\"", info->name, "\": ", what, " ", Quoted(word),
                                       " is not a decimal integer"}));
            return std::nullopt;
        }
        // A missing value here means that the number did not even fit 64 bits; it gets the same
        // message as one outside [low, high].
        if (!value || *value < low || *value > high) {
            AddError(lineNumber,
                     Join({"\"", info->name, "\": ", what, " ", Quoted(word), " is out of range (",
                           std::to_string(low), " to ", std::to_string(high), ")"}));
            return std::nullopt;
        }
        return value;
    };

    // Words 1 and 2 as the command's X and Y, 32-bit signed integers; false once one is refused.
    const auto point = [&] {
        constexpr std::int64_t low = std::numeric_limits<std::int32_t>::min();
        constexpr std::int64_t high = std::numeric_limits<std::int32_t>::max();
        const auto x = number(1, "X", low, high);
        if (!x) {
            return false;
        }
        const auto y = number(2, "Y", low, high);
        if (!y) {
            return false;
        }
        // Written only once both numbers have passed. The range check makes the narrowing casts
        // exact.
        command.x = static_cast<std::int32_t>(*x);
        command.y = static_cast<std::int32_t>(*y);
        return true;
    };

    switch (info->op) {
        case SimOp::Mouse:
        case SimOp::Offset: {
            if (!point()) {
                return;
            }
            break;
        }
        case SimOp::Place: {
            if (!point()) {
                return;
            }
            // An argument that is left out keeps the value SimCommand starts with; the same goes
            // for count below.
            if (arguments >= 3) {
                const std::optional<float> angle = ParseEffectFloat(words[3]);
                if (!angle || !std::isfinite(*angle)) {
                    AddError(lineNumber, Join({"\"place\": ANGLE ", Quoted(words[3]),
                                               " is not a finite float as effect files write "
                                               "one"}));
                    return;
                }
                command.angle = *angle;
            }
            if (arguments == 4) {
                const std::optional<float> scale = ParseEffectFloat(words[4]);
                // Written as a negated comparison, which refuses 0, -0 and negative values.
                if (!scale || !std::isfinite(*scale) || !(*scale > 0.0f)) {
                    AddError(lineNumber, Join({"\"place\": SCALE ", Quoted(words[4]),
                                               " is not a finite float above 0 as effect files "
                                               "write one"}));
                    return;
                }
                command.scale = *scale;
            }
            break;
        }
        case SimOp::Frame:
        case SimOp::Emit:
        case SimOp::Space:
        case SimOp::Tick:
            if (arguments == 1) {
                // 0 is accepted and makes the command do nothing when it runs.
                const auto count = number(1, "count", 0, kMaxCount);
                if (!count) {
                    return;
                }
                command.count = static_cast<std::uint32_t>(*count);
            }
            break;
        case SimOp::Png:
        case SimOp::Save:
        case SimOp::Load: {
            // The system cuts a path at its first NUL: the file would be another.
            if (words[1].find('\0') != std::string_view::npos) {
                AddError(lineNumber, Join({"\"", words[0], "\": file name ", Quoted(words[1]),
                                           " contains a NUL byte"}));
                return;
            }
            // The string lives only to the end of this block, so Append must be called here; after
            // the switch command.file would dangle.
            const std::string file(words[1]);
            command.file = &file;
            Append(command);
            return;
        }
        case SimOp::Dump:
        case SimOp::Status:
        case SimOp::Hash:
        case SimOp::Restart:
        case SimOp::Play:
        case SimOp::Stop:
        case SimOp::Trigger:
            break;
    }
    Append(command);
}

// The limit is set before the first line because Append tests it with every command. A newline at
// the very end opens no further line: "a\nb\n" has two.
SimScript ParseSimScript(std::string_view text, std::uint64_t maxSteps) {
    SimScript script;
    script.SetStepLimit(maxSteps);
    std::uint64_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // One carriage return is dropped before the length is checked, so CRLF and LF scripts get
        // the same limit.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.size() > SimScript::kMaxLineLength) {
            script.AddOverlongLine(lineNumber);
        } else {
            script.AddLine(line, lineNumber);
        }
    }
    return script;
}

// Gives the same lines and numbers as the overload above while holding one chunk and one line of
// the input at a time.
SimScript ParseSimScript(std::istream& input, std::uint64_t maxSteps) {
    SimScript script;
    script.SetStepLimit(maxSteps);
    std::array<char, 1 << 16> chunk;
    // One line being gathered; longer than the limit (plus a CR) it is dropped, not kept.
    std::string line;
    bool overlong = false;
    std::uint64_t lineNumber = 0;
    // Ends the line gathered so far, whether by a newline or by the end of the input, and readies
    // line and overlong for the next.
    auto finishLine = [&] {
        ++lineNumber;
        if (!overlong && !line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (overlong || line.size() > SimScript::kMaxLineLength) {
            script.AddOverlongLine(lineNumber);
        } else {
            script.AddLine(line, lineNumber);
        }
        line.clear();
        overlong = false;
    };
    // True while text has been seen since the last newline. It lets a final line without a newline
    // be parsed, and keeps a final newline from counting as an extra empty line.
    bool lineOpen = false;
    while (input) {
        input.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        // The last read usually comes up short and puts the stream in a failed state, but gcount
        // still gives its bytes; they are handled before the loop tests input again.
        const auto got = static_cast<std::size_t>(input.gcount());
        std::string_view data(chunk.data(), got);
        while (!data.empty()) {
            const std::size_t end = data.find('\n');
            const std::string_view piece = data.substr(0, end);
            lineOpen = true;
            if (!overlong) {
                // The extra 1 leaves room for a carriage return. If that last character is
                // something else, finishLine still finds the line too long.
                if (line.size() + piece.size() > SimScript::kMaxLineLength + 1) {
                    overlong = true;
                    line.clear();
                } else {
                    line.append(piece);
                }
            }
            // The line goes on in the next chunk; its beginning is already in line.
            if (end == std::string_view::npos) {
                break;
            }
            finishLine();
            lineOpen = false;
            data.remove_prefix(end + 1);
        }
    }
    if (lineOpen) {
        finishLine();
    }
    return script;
}

std::string EscapedText(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string escaped;
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up would be negative and the shift below would
        // give a wrong index into kHex.
        const auto byte = static_cast<unsigned char>(c);
        // Doubled so that a backslash in the text cannot be mistaken for the start of an escape. A
        // tab becomes \x09, and each byte of a UTF-8 letter is written separately, as in \xc3\xa9.
        if (byte == '\\') {
            escaped += "\\\\";
        } else if (byte < 0x20 || byte >= 0x7f) {
            escaped += "\\x";
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 0xf];
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// No walk over the commands is needed, as Append has kept the totals. They include commands beyond
// the step limit, but stop growing at the first error.
SimSteps CountSteps(const SimScript& script) {
    return script.Steps();
}

}  // namespace nimbrel
