#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel {

// What one line of a runner script asks for (tools/nimbrel-sim --help describes each).
enum class SimOp : std::uint8_t {
    Mouse,    // mouse X Y
    Offset,   // offset X Y
    Frame,    // frame [N]
    Emit,     // emit [N]
    Space,    // space [N]
    Tick,     // tick [N]
    Dump,     // dump
    Status,   // status
    Png,      // png FILE
    Restart,  // restart
    Place,    // place X Y [ANGLE [SCALE]]
    Play,     // play
    Stop,     // stop
    Trigger,  // trigger
    Save,     // save FILE
    Load,     // load FILE
    Hash,     // hash
};

// One decoded command. Only the fields of its op are meaningful.
struct SimCommand {
    SimOp op = SimOp::Dump;
    std::int32_t x = 0;                 // Mouse, Offset
    std::int32_t y = 0;                 // Mouse, Offset
    std::uint32_t count = 1;            // Frame, Emit, Space, Tick: 0 to kMaxCount
    const std::string* file = nullptr;  // Png, Save, Load
    float angle = 0.0f;                 // Place (x, y are its origin)
    float scale = 1.0f;                 // Place
    std::uint64_t line = 0;             // 1-based line of the script
};

// A bad line: its 1-based number and what is wrong with it.
struct SimScriptError {
    std::uint64_t line = 0;
    std::string message;
};

// What a script costs to run: every repetition of a command in all. Ticks and frames are counted
// apart; others counts every emit and space repetition and every other line's command once.
struct SimSteps {
    std::uint64_t ticks = 0;
    std::uint64_t frames = 0;
    std::uint64_t others = 0;

    std::uint64_t Total() const;
};

// A whole script, checked: either its commands (when Ok()) or its errors. Commands are stored
// compactly (one byte for a bare command, a few more for its numbers), so scripts of many
// millions of lines fit easily; once a line is bad, no further commands are kept.
class SimScript {
  public:
    static constexpr std::uint32_t kMaxCount = 1000000000;
    // Longer lines are reported as errors and skipped without being held in memory.
    static constexpr std::size_t kMaxLineLength = 4096;
    // The first errors are kept with their messages; ErrorCount() counts them all.
    static constexpr std::size_t kMaxErrorsKept = 100;

    bool Ok() const { return errorCount == 0; }
    std::uint64_t ErrorCount() const { return errorCount; }
    const std::vector<SimScriptError>& Errors() const { return errors; }
    std::uint64_t LineCount() const { return lineCount; }
    std::size_t CommandCount() const { return commandCount; }

    // Calls visit(const SimCommand&) for every command in script order.
    template <class Visitor>
    void ForEachCommand(Visitor&& visit) const;

    // Parses one line (without its line break) as line number lineNumber; used by the readers
    // below, which number lines from 1.
    void AddLine(std::string_view text, std::uint64_t lineNumber);
    // Records a line that was too long to be parsed.
    void AddOverlongLine(std::uint64_t lineNumber);

    // Beyond maxSteps steps in all, commands are counted but no longer held, so that a script
    // that will be refused costs no memory for its commands.
    void SetStepLimit(std::uint64_t maxSteps) { stepLimit = maxSteps; }
    bool BeyondStepLimit() const { return steps.Total() > stepLimit; }
    const SimSteps& Steps() const { return steps; }

  private:
    void AddError(std::uint64_t lineNumber, std::string message);
    void Append(const SimCommand& command);

    // Each command: one byte of op, with kHasOperand set when a count other than 1 follows in
    // `operands`; Mouse and Offset always take two operands, Place four (X, Y and the bits of
    // ANGLE and SCALE), Png, Save and Load one (the file's index in `files`, where a name
    // equal to the last one stored is not stored again).
    // Line numbers are kept as the gaps between commands' lines, one byte when short.
    static constexpr std::uint8_t kHasOperand = 0x80;
    std::vector<std::uint8_t> ops;
    std::vector<std::int32_t> operands;
    std::vector<std::uint8_t> lineGaps;  // 255 marks a gap stored in `longGaps`
    std::vector<std::uint64_t> longGaps;
    std::vector<std::string> files;
    std::uint64_t lastCommandLine = 0;
    std::size_t commandCount = 0;

    SimSteps steps;
    std::uint64_t stepLimit = UINT64_MAX;

    std::vector<SimScriptError> errors;
    std::uint64_t errorCount = 0;
    std::uint64_t lineCount = 0;
};

// The steps of every command read, even those no longer held beyond a step limit.
SimSteps CountSteps(const SimScript& script);

// The text with every byte outside printable ASCII written as \xNN and every backslash doubled,
// as the script's errors show what they quote: a file name reaches the terminal harmless.
std::string EscapedText(std::string_view text);

// Reads and checks a whole script. Lines end with LF (a CR before it is dropped); the last line
// need not end with one.
// Commands beyond maxSteps steps are counted, not held (SimScript::SetStepLimit).
SimScript ParseSimScript(std::istream& input, std::uint64_t maxSteps = UINT64_MAX);
SimScript ParseSimScript(std::string_view text, std::uint64_t maxSteps = UINT64_MAX);

template <class Visitor>
void SimScript::ForEachCommand(Visitor&& visit) const {
    std::size_t operand = 0;
    std::size_t longGap = 0;
    std::uint64_t line = 0;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        SimCommand command;
        command.op = static_cast<SimOp>(ops[i] & ~kHasOperand);
        line += lineGaps[i] == 255 ? longGaps[longGap++] : lineGaps[i];
        command.line = line;
        switch (command.op) {
            case SimOp::Mouse:
            case SimOp::Offset:
                command.x = operands[operand++];
                command.y = operands[operand++];
                break;
            case SimOp::Place:
                command.x = operands[operand++];
                command.y = operands[operand++];
                command.angle = std::bit_cast<float>(operands[operand++]);
                command.scale = std::bit_cast<float>(operands[operand++]);
                break;
            case SimOp::Png:
            case SimOp::Save:
            case SimOp::Load:
                command.file = &files[static_cast<std::size_t>(operands[operand++])];
                break;
            default:
                if ((ops[i] & kHasOperand) != 0) {
                    command.count = static_cast<std::uint32_t>(operands[operand++]);
                }
                break;
        }
        visit(static_cast<const SimCommand&>(command));
    }
}

}  // namespace nimbrel
