#include <nimbrel/effects/effect_writer.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nimbrel/effects/effect_reader.h>

namespace nimbrel {
namespace {

// The keys of the written text in the order they appear.
std::vector<std::string> KeysIn(const std::string& text, const std::vector<std::string>& keys) {
    std::vector<std::pair<std::size_t, std::string>> found;
    for (const std::string& key : keys) {
        const std::size_t at = text.find("\"" + key + "\":");
        EXPECT_NE(at, std::string::npos) << key << " missing from\n" << text;
        found.push_back({at, key});
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> order;
    for (const auto& [at, key] : found) {
        order.push_back(key);
    }
    return order;
}

// The documented order: spot's keys, then the shape's (outer_radius before inner_radius), then
// emission over time (rate before lifetime_spread) and looks, whatever order the file used.
TEST(EffectWriter, WritesKeysInTheDocumentedOrder) {
    const std::string text = R"({"nimbrel_effect": 1, "emitters": [{"name": "R", "type": "ring",
        "blend_mode": "add", "lifetime_spread": 3, "direction": "outward", "rate": 2,
        "inner_radius": 1, "arc": [0, 1], "outer_radius": 5, "capacity": 10, "lifetime": 4,
        "speed": 1}]})";
    const std::string written = WriteEffect(ReadEffect(text, "order.json"));
    const std::vector<std::string> expected = {
        "capacity", "speed",     "lifetime", "outer_radius",    "inner_radius",
        "arc",      "direction", "rate",     "lifetime_spread", "blend_mode"};
    EXPECT_EQ(KeysIn(written, expected), expected) << written;
    EXPECT_EQ(ReadEffect(written, "again.json"), ReadEffect(text, "order.json"));
}

// Keys that were left out stay left out: no "warps" for a file without warps.
TEST(EffectWriter, LeavesOutTheWarpsOfAFileWithoutThem) {
    const std::string text = R"({"nimbrel_effect": 1, "emitters": [{"name": "A", "type": "spot",
        "capacity": 1, "lifetime": 1}]})";
    const std::string written = WriteEffect(ReadEffect(text, "none.json"));
    EXPECT_EQ(written.find("\"warps\""), std::string::npos) << written;
    EXPECT_EQ(ReadEffect(written, "again.json"), ReadEffect(text, "none.json"));
}

}  // namespace
}  // namespace nimbrel
