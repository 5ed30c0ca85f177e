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

}  // namespace
}  // namespace nimbrel
