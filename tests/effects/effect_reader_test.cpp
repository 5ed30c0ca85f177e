/*
 * Feeds effect JSON through reader, scene and writer, and checks what comes out of each. Refusals
 * are judged by the EffectError they throw: its file, line, column, path and message, taken from a
 * table of bad files or from texts built in the tests. Accepted texts become an EffectDescription,
 * which is either built into an EffectScene to see how names, defaults and repeated warps turn
 * out, or written and read again to compare. The tests share no mutable state, so they may run in
 * any order; the files of the source tree are found through NIMBREL_SOURCE_DIR.
 */
#include <nimbrel/effects/effect_reader.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nimbrel/effects/detail/json_tree.h>
#include <nimbrel/effects/effect_error.h>
#include <nimbrel/effects/effect_scene.h>
#include <nimbrel/effects/effect_writer.h>
#include <nimbrel/engine/spot_emitter.h>

namespace nimbrel {
namespace {

const std::filesystem::path kSource = NIMBREL_SOURCE_DIR;
// Built from kSource, so it must stay below it: globals of one file are initialised in the order
// they are defined.
const std::filesystem::path kBadFiles = kSource / "tests/effects/bad";

// Empty fields between tabs are kept, but getline yields nothing after a final tab: "a\t\tb" gives
// three fields, "a\tb\t" two. A table row therefore can't end in an empty field and still have its
// full count.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream stream(line);
    std::string field;
    while (std::getline(stream, field, '\t')) {
        fields.push_back(field);
    }
    return fields;
}

// Every bad file of the table is refused at its line and column, with its path first in the
// message and the reason in it. The scene is built too, since a sprite sheet is only loaded
// then.
TEST(EffectReader, RefusesEveryBadFileOfTheTableWhereItGoesWrong) {
    std::ifstream table(kBadFiles / "expected.tsv");
    ASSERT_TRUE(table) << "tests/effects/bad/expected.tsv";
    std::string line;
    int cases = 0;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const std::vector<std::string> fields = SplitTabs(line);
        // The columns used are name, line, column, path and a part of the reason; the sixth must
        // be there but isn't compared. Stopping here keeps the indexing below within the vector.
        ASSERT_EQ(fields.size(), 6u) << line;
        const std::string file = (kBadFiles / (fields[0] + ".json")).string();
        // An error outside any key has an empty path, which the table writes as "-".
        const std::string path = fields[3] == "-" ? "" : fields[3];
        ++cases;
        try {
            EffectScene scene(ReadEffectFile(file));
            // ADD_FAILURE, unlike FAIL, doesn't leave the test, so one accepted file doesn't hide
            // the results of the rows after it.
            ADD_FAILURE() << fields[0] << ": accepted";
        } catch (const EffectError& error) {
            EXPECT_EQ(error.File(), file);
            EXPECT_EQ(error.Where().line, std::stoi(fields[1]))
                << fields[0] << ": " << error.what();
            EXPECT_EQ(error.Where().column, std::stoi(fields[2]))
                << fields[0] << ": " << error.what();
            EXPECT_EQ(error.Where().path, path) << fields[0];
            if (!path.empty()) {
                EXPECT_EQ(error.Message().rfind(path + ": ", 0), 0u) << error.Message();
            }
            EXPECT_NE(error.Message().find(fields[4]), std::string::npos)
                << fields[0] << ": expected \"" << fields[4] << "\" in: " << error.Message();
            const std::string whole = error.what();
            // The numbers are put in as the table's own text, so this also pins the format
            // file:line:column: message, with no padding or extra spaces.
            EXPECT_EQ(whole, file + ":" + fields[1] + ":" + fields[2] + ": " + error.Message());
        }
    }
    // Without a lower bound, a table emptied by mistake would pass with no case run.
    EXPECT_GE(cases, 16);
}

TEST(EffectReader, AFileThatCannotBeReadIsReportedAtItsStartWithTheSystemsReason) {
    const std::string missing = (kBadFiles / "no-such-file.json").string();
    try {
        ReadEffectFile(missing);
        FAIL() << "accepted";
    } catch (const EffectError& error) {
        // With no text to point into, the position falls back to 1:1, and the reason is the
        // system's wording for a missing file.
        EXPECT_EQ(std::string(error.what()), missing + ":1:1: No such file or directory");
    }
}

// Text or a file past the size limit is refused at its start, before it is parsed, whatever it
// holds (here an array nested far deeper than any stack would take, were it parsed).
TEST(EffectReader, RefusesWhatIsTooLargeBeforeParsingIt) {
    // One byte past the limit, the smallest size that must be refused: 1048577 bytes against the
    // 1048576 named in the message.
    const std::string huge(JsonTree::kMaxBytes + 1, '[');
    for (const bool fromFile : {false, true}) {
        // The process id keeps test processes running at the same time from writing or removing
        // each other's file.
        const std::string file = fromFile
                                     ? (std::filesystem::temp_directory_path() /
                                        ("nimbrel_huge_" + std::to_string(::getpid()) + ".json"))
                                           .string()
                                     : "huge.json";
        try {
            if (fromFile) {
                // The stream is a temporary, destroyed at the end of this statement, so the file
                // is flushed and closed before ReadEffectFile opens it.
                std::ofstream(file, std::ios::binary) << huge;
                ReadEffectFile(file);
            } else {
                ReadEffect(huge, file);
            }
            // FAIL would return from here and leave the large file behind in the temporary
            // directory.
            ADD_FAILURE() << "accepted";
        } catch (const EffectError& error) {
            EXPECT_EQ(std::string(error.what()),
                      file + ":1:1: the file is larger than 1048576 bytes");
        }
        if (fromFile) {
            std::filesystem::remove(file);
        }
    }
}

EffectDescription Read(const std::string& text) {
    return ReadEffect(text, "test.json");
}

// The JSON library quotes what it could not read; a number of thousands of digits must still
// give a short line, with the library's reason and without its exception name.
TEST(EffectReader, AnOverlongNumberOrLiteralGivesAShortMessage) {
    // With the 1 put before them these make a number of 3001 digits, far past the largest double
    // (about 1.8e308), so the parser reports an overflow.
    const std::string digits(3000, '9');
    const struct {
        std::string text;
        std::string reason;
    } cases[] = {
        {"{\"nimbrel_effect\": 1, \"warps\": [{\"name\": \"g\", \"type\": \"field\", "
         "\"acceleration\": [1" +
             digits + ", 0]}], \"emitters\": []}",
         "number overflow parsing '1999999999"},
        {"{\"nimbrel_effect\": 1, \"emitters\": [tru" + std::string(3000, 'e') + "]}",
         "invalid literal"},
    };
    for (const auto& c : cases) {
        try {
            ReadEffect(c.text, "long.json");
            ADD_FAILURE() << "accepted";
        } catch (const EffectError& error) {
            const std::string whole = error.what();
            // The bound covers the whole line, file name and position included, while either input
            // alone is over 3000 characters long.
            EXPECT_LT(whole.size(), 160u) << whole;
            EXPECT_NE(whole.find(c.reason), std::string::npos) << whole;
            EXPECT_EQ(whole.find("json.exception"), std::string::npos) << whole;
        }
    }
}

// Compares floats by representation: == holds for 0.0f and -0.0f, whose bits differ in the sign.
std::uint32_t Bits(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

TEST(EffectReader, ReferencesMayComeLaterAndAWarpListedTwiceIsRegisteredTwice) {
    // "Pull" names an emitter and "Spout" a child defined after them; $schema is ignored.
    const EffectDescription description = Read(R"({
        "$schema": "../effects/effect.schema.json",
        "nimbrel_effect": 1,
        "warps": [
            {"name": "Pull", "type": "particle_forces", "emitter": "Spout", "attractor": "Near"},
            {"name": "Near", "type": "point_attractor", "position": [0, 0], "strength": 1,
             "exponent": 2, "max_range": -0}
        ],
        "emitters": [
            {"name": "Spout", "type": "spot", "capacity": 4, "lifetime": 3,
             "warps": ["Pull", "Pull"], "child": "Sparks"},
            {"name": "Sparks", "type": "spot", "capacity": 4, "lifetime": 3, "child": "Sparks"}
        ]
    })");
    // -0 keeps its sign.
    EXPECT_EQ(Bits(description.warps[1].Find("max_range")->numbers[0]), Bits(-0.0f));
    EffectScene scene(description);
    Emitter& spout = *scene.FindEmitter("Spout");
    // The warp capacity defaults to the number of warps listed.
    EXPECT_EQ(spout.WarpCapacity(), 2);
    EXPECT_EQ(spout.WarpCount(), 2);
    EXPECT_EQ(spout.WarpAt(0), scene.FindWarp("Pull"));
    EXPECT_EQ(spout.WarpAt(1), scene.FindWarp("Pull"));
    // Sparks names itself as its child, so links must be resolved after the emitters exist; both
    // sides are compared as Emitter pointers.
    EXPECT_EQ(static_cast<Emitter*>(spout.Child()), scene.FindEmitter("Sparks"));
    EXPECT_EQ(static_cast<Emitter*>(scene.FindEmitter("Sparks")->Child()),
              scene.FindEmitter("Sparks"));
}

// The expected values come from a SpotEmitter constructed directly, not from numbers copied here,
// so changing a default in the constructor doesn't break the test.
TEST(EffectReader, KeysLeftOutKeepTheConstructorsValues) {
    EffectScene scene(Read(R"({"nimbrel_effect": 1, "emitters": [
        {"name": "Spout", "type": "spot", "capacity": 7, "lifetime": 9}]})"));
    // The cast is unchecked and relies on the type "spot" in the text above.
    const auto& spout = static_cast<const SpotEmitter&>(scene.EmitterAt(0));
    const SpotEmitter plain("plain", 7, 0);
    EXPECT_EQ(spout.ParticleCapacity(), 7);
    EXPECT_EQ(spout.WarpCapacity(), 0);
    EXPECT_EQ(spout.Lifetime(), 9);
    EXPECT_EQ(Bits(spout.AngleMax()), Bits(plain.AngleMax()));
    EXPECT_EQ(Bits(spout.AngleMin()), Bits(plain.AngleMin()));
    EXPECT_EQ(spout.Blend(), plain.Blend());
    EXPECT_EQ(spout.StartColor(), plain.StartColor());
    EXPECT_EQ(spout.GetNeighbourSearch(), NeighbourSearch::Indexed);
    EXPECT_EQ(spout.Child(), nullptr);
}

// Load, save, load: the same description, bit for bit, and saving again gives the same text.
TEST(EffectReader, APictureSizeIsTwoSidesOf1To4096AndSavesBack) {
    // Head and tail are valid JSON when joined, and leave room between them for one more key
    // followed by a comma.
    const std::string head = R"({"nimbrel_effect": 1, )";
    const std::string tail =
        R"("emitters": [{"name": "A", "type": "spot", "capacity": 1, "lifetime": 1}]})";
    const EffectDescription none = ReadEffect(head + tail, "none.json");
    EXPECT_EQ(1024, none.PictureWidth());
    EXPECT_EQ(768, none.PictureHeight());
    const EffectDescription wide =
        ReadEffect(head + R"("picture_size": [1280, 720], )" + tail, "wide.json");
    EXPECT_EQ(1280, wide.PictureWidth());
    EXPECT_EQ(720, wide.PictureHeight());
    EXPECT_EQ(wide, ReadEffect(WriteEffect(wide), "wide.json"));
    // The default size isn't written out, so an effect that never gave one doesn't gain the key by
    // being saved.
    EXPECT_EQ(std::string::npos, WriteEffect(none).find("picture_size"));
    // In turn: a side below 1, a side above 4096, one side missing, a number in place of the
    // array, and a fraction.
    for (const char* bad : {"[0, 720]", "[1280, 4097]", "[1280]", "1280", "[1280, 720.5]"}) {
        EXPECT_THROW(ReadEffect(head + R"("picture_size": )" + bad + ", " + tail, "bad.json"),
                     EffectError)
            << bad;
    }
}

TEST(EffectReader, EveryShippedEffectSavesAndLoadsBackUnchanged) {
    int effects = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kSource / "effects")) {
        // The extension is what follows the last dot, so effect.schema.json has ".json" too and
        // must be told apart by its name.
        if (entry.path().extension() != ".json" ||
            entry.path().filename().string().find(".schema.") != std::string::npos) {
            continue;
        }
        ++effects;
        const std::string file = entry.path().string();
        const EffectDescription first = ReadEffectFile(file);
        const std::string saved = WriteEffect(first);
        // Read under the same file name, so that a difference can only come from the saved text.
        const EffectDescription second = ReadEffect(saved, file);
        EXPECT_TRUE(second == first) << file << " saved as:\n" << saved;
        // Comparing descriptions wouldn't notice a writer whose text changes from one save to the
        // next; comparing the two texts does.
        EXPECT_EQ(WriteEffect(second), saved) << file;
    }
    EXPECT_GE(effects, 1);
}

}  // namespace
}  // namespace nimbrel
