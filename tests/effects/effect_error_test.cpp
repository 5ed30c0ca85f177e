#include <nimbrel/effects/effect_error.h>

#include <gtest/gtest.h>

#include <string>

#include <nimbrel/effects/effect_reader.h>
#include <nimbrel/effects/effect_scene.h>

namespace nimbrel {
namespace {

// A sheet path holding an erase sequence could replace the error with a forged line on the
// terminal: every control character of a printed line is written out.
TEST(EffectErrorLine, WritesControlCharactersOut) {
    const std::string text =
        "{\"nimbrel_effect\": 1, \"emitters\": [{\"name\": \"A\", \"type\": \"spot\", "
        "\"capacity\": 1, \"lifetime\": 1, \"sprites\": {\"sheet\": "
        "\"x\\r\\u001b[2K\\u0085\\u007fall effects valid\", \"cell\": [1, 1]}}]}";
    try {
        const EffectScene scene(ReadEffect(text, "dir\x1b]0;title\x07/e.json"));
        FAIL() << "accepted";
    } catch (const EffectError& error) {
        const std::string line = error.what();
        EXPECT_EQ(line.find_first_of("\r\x1b\x7f\x07"), std::string::npos) << line;
        EXPECT_EQ(line.find("\xc2\x85"), std::string::npos) << line;
        EXPECT_EQ(line.rfind("dir\\x1b]0;title\\x07/e.json:1:", 0), 0u) << line;
        EXPECT_NE(line.find("dir\\x1b]0;title\\x07/x\\x0d\\x1b[2K\\u0085\\x7fall effects valid"),
                  std::string::npos)
            << line;
        EXPECT_EQ(error.File(), "dir\x1b]0;title\x07/e.json");
    }
    EXPECT_EQ(PrintableText("caf\xc3\xa9 \\ \xe2\x80\x94"), "caf\xc3\xa9 \\ \xe2\x80\x94");
}

// A key as long as the file gave an error line as long: lines are cut, never inside a
// character.
TEST(EffectErrorLine, IsCutToAShortLine) {
    const std::string key(500000, 'k');
    const std::string text = "{\"nimbrel_effect\": 1, \"" + key + "\": 1}";
    try {
        ReadEffect(text, "long.json");
        FAIL() << "accepted";
    } catch (const EffectError& error) {
        EXPECT_EQ(error.Message().size(), 403u);
        EXPECT_EQ(error.Message().substr(0, 3), "/kk");
        EXPECT_EQ(error.Message().substr(400), "...");
        EXPECT_EQ(error.Where().path, "/" + key);
    }
    const EffectError cut("f.json", SourcePosition{}, std::string(399, 'a') + "\xc3\xa9\xc3\xa9");
    EXPECT_EQ(cut.Message(), std::string(399, 'a') + "...");
}

// The characters before offset on its line, counted the plain way.
std::int32_t PlainColumn(const std::string& text, std::size_t offset) {
    std::size_t from = text.rfind('\n', offset == 0 ? 0 : offset - 1);
    from = from == std::string::npos || from >= offset ? 0 : from + 1;
    if (from == 0 && text.rfind("\xEF\xBB\xBF", 0) == 0) {
        from = 3;
    }
    std::int32_t column = 1;
    for (std::size_t i = from; i < offset; ++i) {
        column += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    }
    return column;
}

// Positions on a long line, with characters of several bytes across the marks, are those of a
// plain count from the line's start (which took seconds on a 1 MiB line).
TEST(EffectErrorLine, PositionsOnALongLineAreCountedExactly) {
    for (const char* start : {"", "\xEF\xBB\xBF", "\n\n"}) {
        for (const int emitters : {0, 1, 37, 2000}) {
            std::string text = std::string(start) + R"({"nimbrel_effect": 1, "emitters": [)";
            for (int i = 0; i < emitters; ++i) {
                text += R"({"name": "\u00c4\u20ac)" + std::to_string(i) + "\xC3\x84\xE2\x82\xAC" +
                        R"(", "type": "spot", "capacity": 1, "lifetime": 1}, )";
            }
            text += R"({"name": "Z", "type": "spot", "capacity": 1, "lifetime": -1}]})";
            const std::size_t offset = text.find("-1");
            try {
                ReadEffect(text, "line.json");
                FAIL() << "accepted";
            } catch (const EffectError& error) {
                EXPECT_EQ(error.Where().line, std::string(start) == "\n\n" ? 3 : 1);
                EXPECT_EQ(error.Where().column, PlainColumn(text, offset))
                    << emitters << " emitters after \"" << start << "\"";
            }
        }
    }
}

// The JSON library's input stopped at a NUL byte and took what came before it as the document.
TEST(EffectErrorLine, ANulByteIsASyntaxErrorWhereItIs) {
    const std::string good = R"({"nimbrel_effect": 1, "emitters": [{"name": "A", "type": "spot",
        "capacity": 1, "lifetime": 1}]})";
    for (const std::string& text : {good + std::string("\0garbage", 8),
                                    std::string(R"({"nimbrel_effect": 1,)") + '\0' + "}"}) {
        try {
            ReadEffect(text, "nul.json");
            FAIL() << "accepted";
        } catch (const EffectError& error) {
            EXPECT_EQ(error.Where().column, PlainColumn(text, text.find('\0')));
            EXPECT_NE(error.Message().find("a NUL byte"), std::string::npos) << error.what();
        }
    }
}

}  // namespace
}  // namespace nimbrel
