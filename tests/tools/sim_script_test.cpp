/*
 * Feeds small text scripts to ParseSimScript and checks what the resulting SimScript reports. Good
 * scripts are read back through ForEachCommand and compared by operation, arguments and source
 * line, while bad ones must be refused with a line number and an exact message. Further cases push
 * on the limits: line length, number of messages kept, number of steps and sheer input size.
 * CountSteps has to give the right total even when the commands themselves are no longer held.
 */
#include "tools/sim_script.h"

#include <gtest/gtest.h>

#include <array>

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel {
namespace {

// Copies the commands out in visiting order so that tests can index them. The file members of the
// copies are still pointers, so keep the script in scope for as long as they are followed.
std::vector<SimCommand> Commands(const SimScript& script) {
    std::vector<SimCommand> commands;
    script.ForEachCommand([&](const SimCommand& command) { commands.push_back(command); });
    return commands;
}

TEST(SimScriptTest, ReadsEveryCommandWithDefaultsCommentsAndBlanks) {
    const std::string text =
        "# a comment line\n"
        "mouse -2147483648 2147483647\n"
        "\n"
        "  \toffset\t8   30  # trailing comment\n"
        "frame\n"
        "frame 0\n"
        "emit 1000000000\n"
        "space 3\n"
        "tick#no space before the comment\n"
        "dump\r\n"
        "status\n"
        "png out/water.png";  // no final line break
    const SimScript script = ParseSimScript(text);
    ASSERT_TRUE(script.Ok()) << script.Errors().front().message;
    EXPECT_EQ(script.LineCount(), 12u);
    const std::vector<SimCommand> commands = Commands(script);
    ASSERT_EQ(commands.size(), 10u);
    struct Expected {
        SimOp op;
        std::int32_t x, y;
        std::uint32_t count;
        std::uint64_t line;
    };
    // The smallest X is written as a subtraction because 2147483648 alone does not fit a 32-bit
    // int. An omitted count is expected to read as 1, whereas an explicit "frame 0" must stay 0.
    const Expected expected[] = {
        {SimOp::Mouse, -2147483647 - 1, 2147483647, 1, 2},
        {SimOp::Offset, 8, 30, 1, 4},
        {SimOp::Frame, 0, 0, 1, 5},
        {SimOp::Frame, 0, 0, 0, 6},
        {SimOp::Emit, 0, 0, 1000000000, 7},
        {SimOp::Space, 0, 0, 3, 8},
        {SimOp::Tick, 0, 0, 1, 9},
        {SimOp::Dump, 0, 0, 1, 10},
        {SimOp::Status, 0, 0, 1, 11},
        {SimOp::Png, 0, 0, 1, 12},
    };
    for (std::size_t i = 0; i < commands.size(); ++i) {
        SCOPED_TRACE("command " + std::to_string(i));
        EXPECT_EQ(commands[i].op, expected[i].op);
        EXPECT_EQ(commands[i].line, expected[i].line);
        // Only the fields an operation uses are compared. The counts in the mouse, offset and png
        // rows, and the zero coordinates elsewhere, are fillers that no check reads.
        if (expected[i].op == SimOp::Mouse || expected[i].op == SimOp::Offset) {
            EXPECT_EQ(commands[i].x, expected[i].x);
            EXPECT_EQ(commands[i].y, expected[i].y);
        } else if (expected[i].op != SimOp::Png) {
            EXPECT_EQ(commands[i].count, expected[i].count);
        }
    }
    ASSERT_NE(commands[9].file, nullptr);
    EXPECT_EQ(*commands[9].file, "out/water.png");
}

TEST(SimScriptTest, FileNamesComeBackInOrderAndARepeatSharesItsString) {
    const SimScript script =
        ParseSimScript("png a.png\npng a.png\nsave s\nload s\npng a.png\npng b.png\n");
    const std::vector<SimCommand> commands = Commands(script);
    const std::vector<std::string> expected = {"a.png", "a.png", "s", "s", "a.png", "b.png"};
    ASSERT_EQ(commands.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_NE(commands[i].file, nullptr);
        EXPECT_EQ(*commands[i].file, expected[i]) << i;
    }
    // These compare addresses, not text. A name shares its string only with the file command just
    // before it, even across save and load; "s" comes between commands 1 and 4, so the later
    // "a.png" has a string of its own.
    EXPECT_EQ(commands[0].file, commands[1].file);
    EXPECT_EQ(commands[2].file, commands[3].file);
    EXPECT_NE(commands[1].file, commands[4].file);
}

TEST(SimScriptTest, ReportsEachBadLineWithItsNumber) {
    using namespace std::string_view_literals;
    struct Case {
        std::string_view line;
        const char* message;
    };
    // The argument count is judged before the values, so "mouse 1,2" is one argument too few and
    // not a bad number. A well-formed integer outside the limits is "out of range" even with
    // twenty digits, too many for 64 bits, while a lone "-" is no integer at all. The NUL case
    // needs the sv suffix: built from a plain literal, the view would end at the NUL and leave the
    // valid command "png a".
    const Case cases[] = {
        {"jump", "unknown command \"jump\""},
        {"Tick", "unknown command \"Tick\""},
        {"tick\x01", "unknown command \"tick\\x01\""},
        {"mouse 1", "\"mouse\" needs 2 arguments, got 1 (usage: mouse X Y)"},
        {"offset 1 2 3", "\"offset\" needs 2 arguments, got 3 (usage: offset X Y)"},
        {"frame 1 2", "\"frame\" takes at most 1 argument, got 2 (usage: frame [N])"},
        {"dump now", "\"dump\" takes no arguments, got 1 (usage: dump)"},
        {"status 1", "\"status\" takes no arguments, got 1 (usage: status)"},
        {"png", "\"png\" needs 1 argument, got 0 (usage: png FILE)"},
        {"png a b", "\"png\" needs 1 argument, got 2 (usage: png FILE)"},
        {"tick 1000000001", "\"tick\": count \"1000000001\" is out of range (0 to 1000000000)"},
        {"emit -1", "\"emit\": count \"-1\" is out of range (0 to 1000000000)"},
        {"space 99999999999999999999",
         "\"space\": count \"99999999999999999999\" is out of range (0 to 1000000000)"},
        {"tick 5x", "\"tick\": count \"5x\" is not a decimal integer"},
        {"tick +5", "\"tick\": count \"+5\" is not a decimal integer"},
        {"tick 1e3", "\"tick\": count \"1e3\" is not a decimal integer"},
        {"frame -", "\"frame\": count \"-\" is not a decimal integer"},
        {"mouse 2147483648 0",
         "\"mouse\": X \"2147483648\" is out of range (-2147483648 to 2147483647)"},
        {"mouse 0 -2147483649",
         "\"mouse\": Y \"-2147483649\" is out of range (-2147483648 to 2147483647)"},
        {"offset 0x10 0", "\"offset\": X \"0x10\" is not a decimal integer"},
        {"mouse 1,2", "\"mouse\" needs 2 arguments, got 1 (usage: mouse X Y)"},
        {"png a\0b.png"sv, "\"png\": file name \"a\\x00b.png\" contains a NUL byte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The bad line is the third; the good lines around it must not hide it.
        const SimScript script = ParseSimScript("tick\n\n" + std::string(c.line) + "\ndump\n");
        EXPECT_FALSE(script.Ok());
        // Fatal on a mismatch, because the next two checks index the first error.
        ASSERT_EQ(script.ErrorCount(), 1u);
        EXPECT_EQ(script.Errors()[0].line, 3u);
        EXPECT_EQ(script.Errors()[0].message, c.message);
        EXPECT_EQ(script.CommandCount(), 0u) << "a bad script keeps no commands";
    }
}

TEST(SimScriptTest, CollectsEveryErrorButKeepsOnlyTheFirstMessages) {
    std::string text;
    for (int i = 0; i < 250; ++i) {
        text += "tick\nbad\n";
    }
    const SimScript script = ParseSimScript(text);
    EXPECT_EQ(script.ErrorCount(), 250u);
    ASSERT_EQ(script.Errors().size(), SimScript::kMaxErrorsKept);
    EXPECT_EQ(script.Errors()[0].line, 2u);
    EXPECT_EQ(script.Errors()[99].line, 200u);
}

TEST(SimScriptTest, OverlongLinesAreErrorsFromBothReaders) {
    const std::string longWord(SimScript::kMaxLineLength + 1, 'x');
    const std::string fits = "png " + std::string(SimScript::kMaxLineLength - 4, 'y');
    const std::string text = "tick\n" + fits + "\r\n" + longWord + "\ntick\n";
    std::istringstream stream(text);
    // Both parses finish before the loop body first runs, and the stream is read only once.
    for (const SimScript& script : {ParseSimScript(text), ParseSimScript(stream)}) {
        ASSERT_EQ(script.ErrorCount(), 1u);
        EXPECT_EQ(script.Errors()[0].line, 3u);
        EXPECT_EQ(script.Errors()[0].message, "line longer than 4096 characters");
    }
}

// Millions of lines, read through a stream in chunks, with lines split across chunk ends and
// long gaps between commands: every command comes back with its line number.
TEST(SimScriptTest, ReadsMillionsOfLinesFromAStream) {
    const std::uint64_t kTicks = 2000000;
    std::string text;
    // Five bytes for each "tick\n", with 2000 spare for the 1000 line breaks and the final "emit
    // 7".
    text.reserve(kTicks * 5 + 2000);
    for (std::uint64_t i = 0; i < kTicks; ++i) {
        text += "tick\n";
    }
    text += std::string(1000, '\n');  // a gap longer than a byte can count
    text += "emit 7";
    std::istringstream stream(text);
    const SimScript script = ParseSimScript(stream);
    ASSERT_TRUE(script.Ok());
    EXPECT_EQ(script.CommandCount(), kTicks + 1);
    // The ticks, 1000 empty lines and the unterminated "emit 7" line add up to kTicks + 1001,
    // which is also the line number expected of the emit.
    EXPECT_EQ(script.LineCount(), kTicks + 1001);
    std::uint64_t ticks = 0;
    std::uint64_t expectedLine = 1;
    bool linesInOrder = true;
    SimCommand last;
    script.ForEachCommand([&](const SimCommand& command) {
        if (command.op == SimOp::Tick) {
            ++ticks;
            // After the first mismatch the && skips the increment and the flag stays false, so a
            // single check after the loop covers all two million lines.
            linesInOrder = linesInOrder && command.line == expectedLine++;
        }
        last = command;
    });
    EXPECT_EQ(ticks, kTicks);
    EXPECT_TRUE(linesInOrder);
    EXPECT_EQ(last.op, SimOp::Emit);
    EXPECT_EQ(last.count, 7u);
    EXPECT_EQ(last.line, kTicks + 1001);
}

// Having no commands is not an error: the empty text, bare line breaks, and lines of only a
// comment or white space all parse as Ok.
TEST(SimScriptTest, EmptyAndCommentOnlyScriptsHaveNoCommands) {
    for (const char* text : {"", "\n\n", "# only\n   \t\n#\n"}) {
        SCOPED_TRACE(text);
        const SimScript script = ParseSimScript(text);
        EXPECT_TRUE(script.Ok());
        EXPECT_EQ(script.CommandCount(), 0u);
    }
}

// Every repetition counts a step; past the limit commands are counted and no longer held, and
// a bad line after it is still reported.
TEST(SimScriptTest, StepsCountEveryCommandAndTheLimitStopsHoldingThem) {
    const std::string text = "mouse 1 2\nemit 5\ntick 3\nframe 2\nspace 0\npng a.png\ndump\n";
    const SimScript all = ParseSimScript(text);
    // The others are mouse 1, emit 5, space 0, png 1 and dump 1, which make 8. With 3 ticks and 2
    // frames the total is 13. A count of 0 adds no step but is still one of the seven commands.
    const SimSteps steps = CountSteps(all);
    EXPECT_EQ((std::array{steps.ticks, steps.frames, steps.others, steps.Total()}),
              (std::array<std::uint64_t, 4>{3, 2, 8, 13}));
    EXPECT_FALSE(all.BeyondStepLimit());
    EXPECT_EQ(all.CommandCount(), 7u);

    // The limit is inclusive: 13 steps under a limit of 13 are all kept.
    const SimScript exact = ParseSimScript(text, 13);
    EXPECT_FALSE(exact.BeyondStepLimit());
    EXPECT_EQ(exact.CommandCount(), 7u);

    // One more png makes 14 steps. Going past the limit is not a parse error, so Ok stays true;
    // the script drops even the commands that came before the limit, yet CountSteps still gives
    // the full 14.
    const SimScript beyond = ParseSimScript(text + "png b.png\n", 13);
    EXPECT_TRUE(beyond.BeyondStepLimit());
    EXPECT_TRUE(beyond.Ok());
    EXPECT_EQ(beyond.CommandCount(), 0u);
    EXPECT_EQ(CountSteps(beyond).Total(), 14u);

    EXPECT_FALSE(ParseSimScript(text + "png b.png\njump\n", 13).Ok());
}

}  // namespace
}  // namespace nimbrel
