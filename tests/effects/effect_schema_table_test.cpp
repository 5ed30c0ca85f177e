// The JSON Schema is written by hand for editors; this keeps it in step with the loader's table
// of types and keys: the same types, the same keys, the same required ones and integer ranges.

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include <nimbrel/effects/detail/effect_types.h>

namespace nimbrel {
namespace {

using Json = nlohmann::json;

Json LoadSchema() {
    std::ifstream file(std::string(NIMBREL_SOURCE_DIR) + "/effects/effect.schema.json");
    // A file that did not open gives an empty stream, which parse rejects by throwing, as it does
    // malformed JSON; the test then fails on the exception.
    return Json::parse(file);
}

// The schema of a key's value, with a $ref to a shared definition followed.
Json Resolve(const Json& schema, const Json& value) {
    // One step only, and whatever stands beside the $ref is dropped from the result, so
    // ExpectKeyMatches looks for "default" and the float bounds in the property itself.
    if (value.contains("$ref")) {
        const std::string ref = value["$ref"];
        // Cuts the eight characters of the prefix: "#/$defs/float" gives "float". The definition
        // has to exist, because operator[] on a const Json cannot add one.
        return schema["$defs"][ref.substr(std::string("#/$defs/").size())];
    }
    return value;
}

// The value a loader default stands for: the JSON text before any remark in parentheses ("-1
// (no limit)" is -1); none for a default told in words ("none", "the number of warps listed").
Json DefaultValue(std::string_view text) {
    const std::string_view head = text.substr(0, text.find(" ("));
    // The false turns exceptions off: a default told in words, such as none, comes back as a
    // discarded value that the caller tests for.
    return Json::parse(head.begin(), head.end(), nullptr, false);
}

// Compares one key, calling itself for the items of a list and the fields of an object, with where
// growing into a path for the failure message. A failed ASSERT leaves just the current call, so
// the keys around it are still compared.
void ExpectKeyMatches(const Json& schema, const Json& property, const KeySpec& key,
                      const std::string& where) {
    // The editor shows a key left out at its "default", so it must be the loader's.
    const Json expected = DefaultValue(key.defaultText);
    if (expected.is_discarded()) {
        EXPECT_FALSE(property.contains("default")) << where;
    } else {
        // Numbers compare by value, so 1 in the schema matches a loader's 1.0. A missing default
        // reads as null and fails against a number, boolean or string.
        EXPECT_EQ(property.value("default", Json()), expected) << where;
    }
    const Json value = Resolve(schema, property);
    switch (key.kind) {
        case KeyKind::Integer:
            EXPECT_EQ(value.value("type", ""), "integer") << where;
            EXPECT_EQ(value.value("minimum", std::int64_t{0}), key.minimum) << where;
            EXPECT_EQ(value.value("maximum", std::int64_t{0}), key.maximum) << where;
            break;
        case KeyKind::Boolean:
            EXPECT_EQ(value.value("type", ""), "boolean") << where;
            break;
        case KeyKind::Float:
            EXPECT_EQ(property.value("$ref", ""), "#/$defs/float") << where;
            // An infinite limit means the loader sets none, and then no bound is asked of the
            // schema. The fallback of -1e300 is far outside float's range, so a missing "minimum"
            // fails against a limit within it.
            if (key.floatMinimum > -std::numeric_limits<double>::infinity()) {
                EXPECT_EQ(property.value("minimum", -1e300), key.floatMinimum) << where;
            }
            if (key.floatMaximum < std::numeric_limits<double>::infinity()) {
                EXPECT_EQ(property.value("maximum", 1e300), key.floatMaximum) << where;
            }
            break;
        case KeyKind::Point:
        case KeyKind::FloatPair:
            EXPECT_EQ(property.value("$ref", ""), "#/$defs/point") << where;
            break;
        case KeyKind::Colour:
            EXPECT_EQ(property.value("$ref", ""), "#/$defs/colour") << where;
            break;
        case KeyKind::WarpName:
        case KeyKind::EmitterName:
            EXPECT_EQ(property.value("$ref", ""), "#/$defs/name") << where;
            break;
        case KeyKind::WarpNames:
            EXPECT_EQ(value.value("type", ""), "array") << where;
            break;
        case KeyKind::Choice: {
            std::set<std::string> choices(key.choices.begin(), key.choices.end());
            EXPECT_EQ(value["enum"].get<std::set<std::string>>(), choices) << where;
            break;
        }
        case KeyKind::Text:
            EXPECT_EQ(value.value("type", ""), "string") << where;
            break;
        case KeyKind::IntegerPair:
            EXPECT_EQ(value.value("type", ""), "array") << where;
            EXPECT_EQ(value["prefixItems"][0].value("minimum", std::int64_t{0}), key.minimum)
                << where;
            break;
        case KeyKind::ObjectList: {
            ASSERT_EQ(value.value("type", ""), "array") << where;
            // -1 cannot be a length, so a missing minItems or maxItems fails against a limit of
            // zero or more.
            EXPECT_EQ(value.value("minItems", std::int64_t{-1}), key.minimum) << where;
            EXPECT_EQ(value.value("maxItems", std::int64_t{-1}), key.maximum) << where;
            // The items are compared as an object with the same fields. The copy also keeps the
            // list's defaultText, so the default check at the top runs on the items schema too,
            // while the Object case leaves the list's length limits unread.
            KeySpec item = key;
            item.kind = KeyKind::Object;
            ExpectKeyMatches(schema, value["items"], item, where + "/items");
            break;
        }
        case KeyKind::Object: {
            ASSERT_EQ(value.value("type", ""), "object") << where;
            std::set<std::string> names;
            for (const KeySpec& field : *key.fields) {
                names.insert(std::string(field.name));
                // Checked before the recursive call, whose argument is read with operator[] and
                // needs the field present.
                ASSERT_TRUE(value["properties"].contains(field.name)) << where << "/" << field.name;
                ExpectKeyMatches(schema, value["properties"][std::string(field.name)], field,
                                 where + "/" + std::string(field.name));
            }
            std::set<std::string> schemaNames;
            for (const auto& [name, ignored] : value["properties"].items()) {
                schemaNames.insert(name);
            }
            // The loop above finds fields the schema lacks; comparing the sets finds those it has
            // beyond the loader's.
            EXPECT_EQ(schemaNames, names) << where;
            break;
        }
    }
}

void ExpectTypesMatch(const Json& schema, const std::vector<ObjectTypeSpec>& types,
                      const std::string& what) {
    std::set<std::string> typeNames;
    for (const ObjectTypeSpec& type : types) {
        typeNames.insert(std::string(type.name));
        const std::string where = what + " " + std::string(type.name);
        const std::string defName = what + "_" + std::string(type.name);
        ASSERT_TRUE(schema["$defs"].contains(defName)) << where;
        const Json& def = schema["$defs"][defName];
        EXPECT_EQ(def["additionalProperties"], false) << where;
        // Both are expected in every definition and required there, though the loop below adds
        // only what type.keys lists.
        std::set<std::string> keys = {"name", "type"};
        std::set<std::string> required = {"name", "type"};
        for (const KeySpec& key : type.keys) {
            keys.insert(std::string(key.name));
            if (key.required) {
                required.insert(std::string(key.name));
            }
            ASSERT_TRUE(def["properties"].contains(key.name)) << where << ": " << key.name;
            ExpectKeyMatches(schema, def["properties"][std::string(key.name)], key,
                             where + ": " + std::string(key.name));
        }
        std::set<std::string> schemaKeys;
        for (const auto& [name, ignored] : def["properties"].items()) {
            schemaKeys.insert(name);
        }
        EXPECT_EQ(schemaKeys, keys) << where;
        EXPECT_EQ(def["required"].get<std::set<std::string>>(), required) << where;
    }
    // The shared definition named by what lists the type names for "type"; it must offer exactly
    // those in the table.
    EXPECT_EQ(schema["$defs"][what]["properties"]["type"]["enum"].get<std::set<std::string>>(),
              typeNames);
}

TEST(EffectSchema, HasTheLoadersTypesKeysRequiredKeysRangesAndDefaults) {
    const Json schema = LoadSchema();
    // prefixItems, which the integer pairs are checked through, has its tuple meaning from this
    // draft on.
    EXPECT_EQ(schema["$schema"], "https://json-schema.org/draft/2020-12/schema");
    ExpectTypesMatch(schema, WarpTypes(), "warp");
    ExpectTypesMatch(schema, EmitterTypes(), "emitter");
}

}  // namespace
}  // namespace nimbrel
