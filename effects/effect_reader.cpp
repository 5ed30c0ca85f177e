/*
 * Turns the JSON text of an effect into an EffectDescription, or throws EffectError at the first
 * thing wrong. ReadEffectFile loads the bytes and hands them to ReadEffect, which parses them into
 * a JsonTree and runs a Reader over it. The Reader takes the top-level keys first, then collects
 * the names of all warps and emitters, and then reads the objects against the key tables of their
 * types, so a reference may point forward in the file. The step work is checked last, on the
 * finished description.
 */
#include <nimbrel/effects/effect_reader.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>

#include <nimbrel/effects/detail/effect_types.h>
#include <nimbrel/effects/detail/float_text.h>
#include <nimbrel/effects/detail/json_tree.h>
#include <nimbrel/effects/detail/nearest_word.h>
#include <nimbrel/engine/detail/float_mode_guard.h>
#include <nimbrel/platform/regular_file.h>

namespace nimbrel {

namespace {

using Kind = JsonNode::Kind;

// Booleans and numbers are shown by value, as in "got the number 2.5"; strings, arrays and objects
// only by kind, since they can be long.
std::string KindName(const JsonNode& node) {
    switch (node.kind) {
        case Kind::Null:
            return "null";
        case Kind::Boolean:
            return node.boolean ? "true" : "false";
        case Kind::Number:
            return "the number " + node.text;
        case Kind::String:
            return "a string";
        case Kind::Array:
            return "an array";
        case Kind::Object:
            return "an object";
    }
    return "a value";
}

// A JSON pointer's reference token: "~" and "/" escaped, and, so that a message stays one
// printable line, control characters written as \uXXXX.
std::string PointerToken(const std::string& key) {
    std::string token;
    for (const char c : key) {
        // Escaping one character at a time means an escape is never escaped again: the key a/b~c
        // becomes a~1b~0c.
        if (c == '~') {
            token += "~0";
        } else if (c == '/') {
            token += "~1";
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(c));
            token += escape;
        } else {
            token += c;
        }
    }
    return token;
}

// One end of a float range as the documentation writes it.
std::string RangeEnd(double end) {
    // The infinities are handled first, so that only finite ends are narrowed to float and printed
    // as numbers.
    if (end == -std::numeric_limits<double>::infinity()) {
        return "-inf";
    }
    if (end == std::numeric_limits<double>::infinity()) {
        return "inf";
    }
    return ShortestFloatText(static_cast<float>(end));
}

// Control characters as JSON writes them (\u000a), so that a message stays one line; with
// quotes, the quote and the backslash escaped too.
std::string Escaped(std::string_view text, bool quotes) {
    std::string escaped;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(c));
            escaped += escape;
        } else {
            // Without quotes the text goes between backticks, where a quote or a backslash needs
            // no escape.
            if (quotes && (c == '"' || c == '\\')) {
                escaped += '\\';
            }
            escaped += c;
        }
    }
    return escaped;
}

std::string Quoted(const std::string& text) {
    return "\"" + Escaped(text, true) + "\"";
}

// The nearest of the known words; names among them are the file's own and may hold anything.
std::string Suggestion(std::string_view word, const std::vector<std::string_view>& known) {
    // An empty result means no known word is suggested. Otherwise the text starts with its own ";
    // ", so callers append it straight to their message.
    const std::string_view nearest = NearestWord(word, known);
    return nearest.empty() ? std::string() : "; did you mean `" + Escaped(nearest, false) + "`?";
}

// Names of one kind of object (warps or emitters) and their types, first given first.
struct NameTable {
    // Maps each name to its type as the file writes it, or to an empty string when the type is
    // missing or not a string. The views in names point at this map's keys, which stay put as more
    // are added; a copy of the table would still point at the first one's keys.
    std::map<std::string, std::string, std::less<>> types;
    std::vector<std::string_view> names;  // for suggestions
};

// Walks one parsed tree and fills one description. It keeps only references to both, so they must
// outlive it, and since Read appends to the lists and the slot total runs on, a Reader serves for
// a single Read.
class Reader {
  public:
    Reader(const JsonTree& tree, EffectDescription& description)
        : tree(tree), description(description) {}

    // The loop takes the top-level keys in the order of the file but only remembers where the two
    // lists are. Warps are then read before emitters whatever the file's order, so that a check
    // run on an emitter finds the picture size, the seed, the prewarm steps and every warp already
    // in the description.
    void Read() {
        const JsonNode& root = tree.Root();
        if (root.kind != Kind::Object) {
            Fail(root.offset, "", "an effect file is a JSON object, not " + KindName(root));
        }
        // "nimbrel_effect" must stay first, because seen[0] is used below to tell whether it was
        // given.
        static const std::vector<std::string_view> topKeys = {
            "nimbrel_effect", "warps",        "emitters",     "$schema",
            "seed",           "picture_size", "prewarm_steps"};
        std::vector<bool> seen(topKeys.size(), false);
        const JsonNode* warps = nullptr;
        const JsonNode* emitters = nullptr;
        for (std::size_t i = 0; i < root.keys.size(); ++i) {
            const std::string& key = root.keys[i];
            const std::string path = "/" + PointerToken(key);
            MatchKey(root, i, path, topKeys, seen);
            const JsonNode& value = root.items[i];
            if (key == "nimbrel_effect") {
                // The full 64-bit range is allowed here so that a version such as 2 or -1 gets the
                // message about versions below, not one about ranges.
                const std::int64_t version = ReadInteger(value, path, INT64_MIN, INT64_MAX);
                if (version != kFormatVersion) {
                    Fail(value.offset, path,
                         "format version " + value.text + " is not known (this reader knows 1)");
                }
            } else if (key == "seed") {
                description.seed =
                    static_cast<std::uint32_t>(ReadInteger(value, path, 0, kMaxSeed));
            } else if (key == "picture_size") {
                if (value.kind != Kind::Array || value.items.size() != 2) {
                    Fail(value.offset, path, "expected [width, height], got " + KindName(value));
                }
                std::array<std::int32_t, 2> size{};
                // Each side is read with its own path, so a bad height is reported at
                // /picture_size/1.
                for (std::size_t k = 0; k < 2; ++k) {
                    size[k] = static_cast<std::int32_t>(
                        ReadInteger(value.items[k], path + "/" + std::to_string(k), 1,
                                    EffectDescription::kLargestSide));
                }
                description.pictureSize = size;
            } else if (key == "prewarm_steps") {
                description.prewarmSteps = ReadInteger(value, path, 0, kMaxPrewarmSteps);
                // The step count is a plain integer, which, unlike an EffectValue, has no room for
                // its position, so that is stored beside it.
                description.prewarmWhere = tree.PositionOf(value.offset, path);
            } else if (key == "$schema") {
                // The value is checked to be a string and then dropped; nothing of it reaches the
                // description.
                if (value.kind != Kind::String) {
                    Fail(value.offset, path, "expected a string, got " + KindName(value));
                }
            } else {
                // MatchKey has already refused unknown keys, so only "warps" and "emitters" get
                // here. A new top-level key needs its own branch above, or its value would be
                // taken for the emitter list.
                if (value.kind != Kind::Array) {
                    Fail(value.offset, path,
                         "expected an array of objects, got " + KindName(value));
                }
                (key == "warps" ? warps : emitters) = &value;
            }
        }
        // A missing key has no place in the file, so the error gives the position of the object
        // that lacks it and the path the key would have had.
        if (!seen[0]) {
            Fail(root.offset, "/nimbrel_effect", "missing required key `nimbrel_effect`");
        }
        if (emitters == nullptr) {
            Fail(root.offset, "/emitters", "missing required key `emitters`");
        }
        // Only emitters must be non-empty; "warps" may be left out or be an empty array.
        if (emitters->items.empty()) {
            Fail(emitters->offset, "/emitters", "an effect needs at least one emitter");
        }
        // References may name objects later in the file: take every name first.
        if (warps != nullptr) {
            CollectNames(*warps, warpNames);
        }
        CollectNames(*emitters, emitterNames);
        if (warps != nullptr) {
            ReadObjects(*warps, "/warps", WarpTypes(), "warp", description.warps);
        }
        ReadObjects(*emitters, "/emitters", EmitterTypes(), "emitter", description.emitters);
    }

  private:
    // Because this never returns, callers can use a value right after testing it, and the error
    // cases of the switch in ReadFloat need no break.
    [[noreturn]] void Fail(std::size_t offset, const std::string& path,
                           const std::string& message) const {
        throw EffectError(tree.File(), tree.PositionOf(offset, path), message);
    }

    // The index in known of the k-th key of object, marked as seen; an unknown key (with the
    // nearest known one) and a key given twice are errors at the key.
    std::size_t MatchKey(const JsonNode& object, std::size_t k, const std::string& path,
                         const std::vector<std::string_view>& known,
                         std::vector<bool>& seen) const {
        const std::string& key = object.keys[k];
        // The index found serves both known and seen, so the two must have the same length.
        // ReadMembers also uses it to find the key's spec.
        const auto found = std::find(known.begin(), known.end(), key);
        if (found == known.end()) {
            Fail(object.keyOffsets[k], path, "unknown key" + Suggestion(key, known));
        }
        const std::size_t index = static_cast<std::size_t>(found - known.begin());
        if (seen[index]) {
            Fail(object.keyOffsets[k], path, "key `" + key + "` given twice");
        }
        seen[index] = true;
        return index;
    }

    // Runs before the objects are checked, so it reports nothing: items that are not objects, or
    // have no string as a name, are passed over, and ReadObjects fails on them later with the
    // right position.
    static void CollectNames(const JsonNode& list, NameTable& table) {
        for (const JsonNode& object : list.items) {
            if (object.kind != Kind::Object) {
                continue;
            }
            const JsonNode* name = nullptr;
            const JsonNode* type = nullptr;
            for (std::size_t i = 0; i < object.keys.size(); ++i) {
                if (object.keys[i] == "name" && name == nullptr) {
                    name = &object.items[i];
                } else if (object.keys[i] == "type" && type == nullptr) {
                    type = &object.items[i];
                }
            }
            if (name != nullptr && name->kind == Kind::String) {
                // For a name given twice, emplace keeps the first object's type and adds no second
                // suggestion. The repeat becomes an error when ReadObjects reaches it.
                const auto [where, added] = table.types.emplace(
                    name->text, type != nullptr && type->kind == Kind::String ? type->text : "");
                if (added) {
                    table.names.push_back(where->first);
                }
            }
        }
    }

    // Each object goes through the same steps: find its type, read its members against that type's
    // keys, refuse a repeated name, run the type's own check, add to the running totals, and only
    // then join the list. Later steps rely on earlier ones; the type's check, for instance, may
    // call Get for required keys because ReadMembers has made sure of them.
    void ReadObjects(const JsonNode& list, const std::string& listPath,
                     const std::vector<ObjectTypeSpec>& types, const std::string& what,
                     std::vector<EffectObject>& out) {
        std::map<std::string, bool, std::less<>> namesSoFar;
        std::int64_t particlesSoFar = 0;
        for (std::size_t i = 0; i < list.items.size(); ++i) {
            const JsonNode& node = list.items[i];
            const std::string path = listPath + "/" + std::to_string(i);
            if (node.kind != Kind::Object) {
                Fail(node.offset, path, "expected a " + what + " object, got " + KindName(node));
            }
            EffectObject object;
            object.where = tree.PositionOf(node.offset, path);
            // The type says which keys there are.
            const ObjectTypeSpec* type = nullptr;
            // Stops at the first "type", wherever it stands among the keys. A second one is caught
            // by ReadMembers as a key given twice.
            for (std::size_t k = 0; k < node.keys.size() && type == nullptr; ++k) {
                if (node.keys[k] != "type") {
                    continue;
                }
                const JsonNode& value = node.items[k];
                if (value.kind != Kind::String) {
                    Fail(value.offset, path + "/type",
                         "expected a " + what + " type, got " + KindName(value));
                }
                type = FindType(types, value.text);
                if (type == nullptr) {
                    std::vector<std::string_view> typeNames;
                    for (const ObjectTypeSpec& known : types) {
                        typeNames.push_back(known.name);
                    }
                    Fail(value.offset, path + "/type",
                         "unknown " + what + " type " + Quoted(value.text) +
                             Suggestion(value.text, typeNames));
                }
                object.type = value.text;
            }
            if (type == nullptr) {
                Fail(node.offset, path + "/type", "missing required key `type`");
            }
            // Sets object.name as well, and fails if there is none, so the name can be relied on
            // from here on.
            ReadMembers(node, path, type->keys, true, object.fields, &object.name);
            if (namesSoFar.count(object.name) != 0) {
                // The search cannot miss: ReadMembers has found exactly one "name" in this object.
                const std::size_t nameIndex = static_cast<std::size_t>(
                    std::find(node.keys.begin(), node.keys.end(), "name") - node.keys.begin());
                Fail(node.items[nameIndex].offset, path + "/name",
                     "another " + what + " is already named " + Quoted(object.name));
            }
            namesSoFar.emplace(object.name, true);
            // The object is not in its list yet, so the check sees only the earlier objects of the
            // same list in the description.
            if (type->check != nullptr) {
                type->check(object, description);
            }
            // One emitter may hold the whole limit, the scene no more: otherwise a small file of
            // many full emitters would ask for any amount of memory.
            if (const EffectValue* capacity = object.Find("capacity")) {
                // The total is tested after each addition, so the error lands on the capacity that
                // crosses the limit. With three emitters of half the limit each, the second
                // reaches it exactly and passes, and the third is refused.
                particlesSoFar += capacity->integers[0];
                if (particlesSoFar > kMaxParticleCapacity) {
                    throw EffectError(description.file, capacity->where,
                                      "the emitters hold " + std::to_string(particlesSoFar) +
                                          " particles so far, more than " +
                                          std::to_string(kMaxParticleCapacity) + " in all");
                }
            }
            // Warp slots are allocated whether or not anything is listed: 8 bytes each.
            if (what == "emitter") {
                // A given "warp_capacity" counts as it stands, otherwise one slot for each listed
                // name. A capacity of 8 with two warps listed counts 8, the two warps alone count
                // 2, and neither key counts 0.
                const EffectValue* slots = object.Find("warp_capacity");
                const EffectValue* listed = object.Find("warps");
                warpSlotsSoFar += slots != nullptr ? slots->integers[0]
                                  : listed != nullptr
                                      ? static_cast<std::int64_t>(listed->names.size())
                                      : 0;
                if (warpSlotsSoFar > kMaxWarpSlots) {
                    // One of the two pointers is set here: with both null nothing was added, and
                    // the total had already passed this test for the emitter before.
                    throw EffectError(description.file, (slots != nullptr ? slots : listed)->where,
                                      "the emitters hold " + std::to_string(warpSlotsSoFar) +
                                          " warp slots so far, more than " +
                                          std::to_string(kMaxWarpSlots) + " in all");
                }
            }
            out.push_back(std::move(object));
        }
    }

    // Reads the members of an object against keys (plus "name" and "type" for a warp or an
    // emitter), in document order, into fields in table order.
    void ReadMembers(const JsonNode& node, const std::string& path,
                     const std::vector<KeySpec>& keys, bool named, std::vector<EffectField>& fields,
                     std::string* name) {
        // Positions in known are the indexes used throughout. When named is true, "name" and
        // "type" take 0 and 1 and the table's keys start at 2, so keys[3] has index 5; otherwise
        // the two numberings agree.
        std::vector<std::string_view> known;
        if (named) {
            known = {"name", "type"};
        }
        for (const KeySpec& key : keys) {
            known.push_back(key.name);
        }
        std::vector<bool> seen(known.size(), false);
        std::vector<std::pair<std::size_t, EffectField>> given;
        for (std::size_t k = 0; k < node.keys.size(); ++k) {
            const std::string& key = node.keys[k];
            const std::string keyPath = path + "/" + PointerToken(key);
            const std::size_t index = MatchKey(node, k, keyPath, known, seen);
            const JsonNode& value = node.items[k];
            // ReadObjects has already read the type, since it chose the keys; here it only had to
            // be marked as seen.
            if (named && key == "type") {
                continue;
            }
            if (named && key == "name") {
                *name = ReadName(value, keyPath);
                continue;
            }
            // Takes off the two places of "name" and "type" to get back to the key table.
            const KeySpec& spec = keys[index - (named ? 2 : 0)];
            EffectField field;
            field.key = key;
            field.value = ReadValue(value, keyPath, spec);
            given.emplace_back(index, std::move(field));
        }
        // Walks in table order, so when several required keys are missing the first in the table
        // is reported. For a named object, "name" and "type" are required whatever the table says.
        for (std::size_t index = 0; index < known.size(); ++index) {
            const bool required =
                named ? (index < 2 || keys[index - 2].required) : keys[index].required;
            if (required && !seen[index]) {
                Fail(node.offset, path + "/" + std::string(known[index]),
                     "missing required key `" + std::string(known[index]) + "`");
            }
        }
        // Keys given as indexes 4, 2 are stored as 2, 4. Equality compares fields in order, so two
        // files that differ only in the order of their keys give equal objects. No index occurs
        // twice, as MatchKey refuses repeats, so the sort need not be stable.
        std::sort(given.begin(), given.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [index, field] : given) {
            fields.push_back(std::move(field));
        }
    }

    // The length is counted in bytes, so a name in a script of three-byte characters reaches the
    // limit after a third as many characters. U+0000 is refused because names are handed on as C
    // strings (MakeSpotLike), which would end at it.
    std::string ReadName(const JsonNode& value, const std::string& path) const {
        if (value.kind != Kind::String) {
            Fail(value.offset, path, "expected a name (a string), got " + KindName(value));
        }
        if (value.text.empty() || value.text.size() > kMaxNameBytes) {
            Fail(value.offset, path,
                 "a name is 1 to " + std::to_string(kMaxNameBytes) + " bytes long, not " +
                     std::to_string(value.text.size()));
        }
        if (value.text.find('\0') != std::string::npos) {
            Fail(value.offset, path, "a name cannot contain U+0000");
        }
        return value.text;
    }

    // Reads one value by the kind its spec names and fills only the members of EffectValue which
    // that kind uses. Elements of arrays get their index added to the path, so an error points at
    // the element and not at the whole array.
    EffectValue ReadValue(const JsonNode& node, const std::string& path, const KeySpec& spec) {
        EffectValue value;
        value.where = tree.PositionOf(node.offset, path);
        switch (spec.kind) {
            case KeyKind::Float:
                value.numbers[0] = ReadFloat(node, path);
                // Written as a negated test so that a NaN, for which both comparisons are false,
                // would be refused too.
                if (!(value.numbers[0] >= spec.floatMinimum &&
                      value.numbers[0] <= spec.floatMaximum)) {
                    Fail(node.offset, path,
                         ShortestFloatText(value.numbers[0]) + " is out of range (" +
                             RangeEnd(spec.floatMinimum) + " to " + RangeEnd(spec.floatMaximum) +
                             ")");
                }
                break;
            case KeyKind::Integer:
                value.integers[0] = ReadInteger(node, path, spec.minimum, spec.maximum);
                break;
            case KeyKind::IntegerPair: {
                const std::vector<JsonNode>& items =
                    ReadArray(node, path, 2, "[a, b], an array of two integers");
                // Both integers are held to the same range, and their order is not looked at.
                for (std::size_t i = 0; i < 2; ++i) {
                    value.integers[i] = ReadInteger(items[i], path + "/" + std::to_string(i),
                                                    spec.minimum, spec.maximum);
                }
                break;
            }
            case KeyKind::Boolean:
                if (node.kind != Kind::Boolean) {
                    Fail(node.offset, path, "expected true or false, got " + KindName(node));
                }
                value.integers[0] = node.boolean ? 1 : 0;
                break;
            case KeyKind::Point:
            case KeyKind::FloatPair: {
                const std::vector<JsonNode>& items = ReadArray(
                    node, path, 2,
                    spec.kind == KeyKind::Point ? "[x, y], an array of two floats"
                                                : "[first, second], an array of two floats");
                // Here each element only has to read as a float; floatMinimum and floatMaximum are
                // applied to single floats.
                for (std::size_t i = 0; i < 2; ++i) {
                    value.numbers[i] = ReadFloat(items[i], path + "/" + std::to_string(i));
                }
                break;
            }
            case KeyKind::Colour: {
                const std::vector<JsonNode>& items = ReadArray(
                    node, path, 3, "[red, green, blue], an array of three integers 0 to 255");
                for (std::size_t i = 0; i < 3; ++i) {
                    // The range 0 to 255 is what makes the cast to a byte lossless.
                    value.colour[i] = static_cast<std::uint8_t>(
                        ReadInteger(items[i], path + "/" + std::to_string(i), 0, 255));
                }
                break;
            }
            case KeyKind::WarpName:
                // The table was filled before any object was read, so the name may belong to an
                // object further down the file.
                value.text = ReadReference(node, path, warpNames, "warp", spec.refersTo);
                break;
            case KeyKind::EmitterName:
                value.text = ReadReference(node, path, emitterNames, "emitter", spec.refersTo);
                break;
            case KeyKind::WarpNames:
                if (node.kind != Kind::Array) {
                    Fail(node.offset, path,
                         "expected an array of warp names, got " + KindName(node));
                }
                // Names are kept in the order given, repeats included, and an empty array gives an
                // empty list. ReadObjects counts each entry as one warp slot when there is no
                // "warp_capacity".
                for (std::size_t i = 0; i < node.items.size(); ++i) {
                    value.names.push_back(ReadReference(node.items[i],
                                                        path + "/" + std::to_string(i), warpNames,
                                                        "warp", spec.refersTo));
                }
                break;
            case KeyKind::Choice: {
                std::string choices;
                // The list of choices is built before the tests, since both messages below show
                // it.
                for (const std::string_view choice : spec.choices) {
                    choices += (choices.empty() ? "\"" : ", \"") + std::string(choice) + "\"";
                }
                if (node.kind != Kind::String) {
                    Fail(node.offset, path,
                         "expected one of " + choices + ", got " + KindName(node));
                }
                if (std::find(spec.choices.begin(), spec.choices.end(), node.text) ==
                    spec.choices.end()) {
                    Fail(node.offset, path,
                         Quoted(node.text) + " is not one of " + choices +
                             Suggestion(node.text, spec.choices));
                }
                value.text = node.text;
                break;
            }
            case KeyKind::Text:
                if (node.kind != Kind::String) {
                    Fail(node.offset, path, "expected a string, got " + KindName(node));
                }
                if (node.text.find('\0') != std::string::npos) {
                    Fail(node.offset, path, "a path cannot contain U+0000");
                }
                value.text = node.text;
                break;
            case KeyKind::Object:
                if (node.kind != Kind::Object) {
                    Fail(node.offset, path, "expected an object, got " + KindName(node));
                }
                // Nested objects have no name or type of their own, so those words are ordinary
                // keys here, known only if the table lists them. Their fields are put in table
                // order like those of the outer object.
                ReadMembers(node, path, *spec.fields, false, value.fields, nullptr);
                break;
            case KeyKind::ObjectList: {
                const std::string shape = "an array of " + std::to_string(spec.minimum) + " to " +
                                          std::to_string(spec.maximum) + " objects";
                if (node.kind != Kind::Array) {
                    Fail(node.offset, path, "expected " + shape + ", got " + KindName(node));
                }
                // For a list, minimum and maximum bound the number of items, not a value. With 2
                // and 8, a single object gives "expected an array of 2 to 8 objects, got 1 item".
                const auto count = static_cast<std::int64_t>(node.items.size());
                if (count < spec.minimum || count > spec.maximum) {
                    Fail(node.offset, path,
                         "expected " + shape + ", got " + std::to_string(count) +
                             (count == 1 ? " item" : " items"));
                }
                // Item i is kept as the field named i, holding the item's own keys.
                for (std::size_t i = 0; i < node.items.size(); ++i) {
                    const JsonNode& item = node.items[i];
                    const std::string itemPath = path + "/" + std::to_string(i);
                    if (item.kind != Kind::Object) {
                        Fail(item.offset, itemPath, "expected an object, got " + KindName(item));
                    }
                    // The fields follow the order of the array and are not sorted by key, so item
                    // 10 comes after item 9 and not after item 1.
                    EffectField field;
                    field.key = std::to_string(i);
                    field.value.where = tree.PositionOf(item.offset, itemPath);
                    ReadMembers(item, itemPath, *spec.fields, false, field.value.fields, nullptr);
                    value.fields.push_back(std::move(field));
                }
                break;
            }
        }
        return value;
    }

    // The result refers to the node's own items and so lives as long as the tree. The exact count
    // is what lets callers index it without a further test.
    const std::vector<JsonNode>& ReadArray(const JsonNode& node, const std::string& path,
                                           std::size_t count, const char* shape) const {
        if (node.kind != Kind::Array) {
            Fail(node.offset, path, std::string("expected ") + shape + ", got " + KindName(node));
        }
        if (node.items.size() != count) {
            Fail(node.offset, path,
                 std::string("expected ") + shape + ", got " + std::to_string(node.items.size()) +
                     (node.items.size() == 1 ? " item" : " items"));
        }
        return node.items;
    }

    // A JSON number is read as decimal text and a JSON string as a hexadecimal float, which JSON
    // has no number syntax for.
    float ReadFloat(const JsonNode& node, const std::string& path) const {
        FloatReading reading;
        if (node.kind == Kind::Number) {
            reading = ReadDecimalFloat(node.text);
        } else if (node.kind == Kind::String) {
            reading = ReadHexFloat(node.text);
            // Handled apart from the switch below to show what such a string should look like; the
            // NotANumber case there is then left for JSON numbers.
            if (reading.status == FloatReading::Status::NotANumber) {
                Fail(node.offset, path,
                     "expected a float, got the string " + Quoted(node.text) +
                         " (a string holds a hexadecimal float such as \"0x1.8p3\")");
            }
        } else {
            Fail(node.offset, path, "expected a float, got " + KindName(node));
        }
        // A string is shown in quotes, so the message tells "0x1p200" given as text from a number.
        const std::string shown = node.kind == Kind::String ? Quoted(node.text) : node.text;
        switch (reading.status) {
            case FloatReading::Status::Ok:
                break;
            case FloatReading::Status::Overflow:
                Fail(node.offset, path, shown + " is outside the float range");
            case FloatReading::Status::Inexact:
                Fail(node.offset, path, shown + " is not exactly a float");
            case FloatReading::Status::NotANumber:
                Fail(node.offset, path, "expected a float, got " + shown);
        }
        return reading.value;
    }

    std::int64_t ReadInteger(const JsonNode& node, const std::string& path, std::int64_t minimum,
                             std::int64_t maximum) const {
        if (node.kind != Kind::Number) {
            Fail(node.offset, path, "expected an integer, got " + KindName(node));
        }
        // Tested before the conversion, which would stop at the point or the exponent. Both 1.0
        // and 1e3 are refused, though their values are whole.
        if (node.text.find_first_of(".eE") != std::string::npos) {
            Fail(node.offset, path,
                 "expected an integer (no fraction or exponent), got " + node.text);
        }
        const std::string range =
            " is out of range (" + std::to_string(minimum) + " to " + std::to_string(maximum) + ")";
        std::int64_t value = 0;
        const char* first = node.text.data();
        const char* last = first + node.text.size();
        // from_chars does not depend on the locale and does not throw; it reports failure in ec
        // and where it stopped in ptr.
        const std::from_chars_result result = std::from_chars(first, last, value);
        // A number too big for 64 bits, such as 99999999999999999999, gets the same range message
        // as one that fits but lies outside the limits.
        if (result.ec == std::errc::result_out_of_range) {
            Fail(node.offset, path, node.text + range);
        }
        // A stop short of the end means something other than digits followed, so the number read
        // so far is not accepted.
        if (result.ec != std::errc{} || result.ptr != last) {
            Fail(node.offset, path, "expected an integer, got " + node.text);
        }
        if (value < minimum || value > maximum) {
            Fail(node.offset, path, node.text + range);
        }
        return value;
    }

    // An empty refersTo accepts an object of whatever type. Otherwise the type collected for the
    // name must match exactly.
    std::string ReadReference(const JsonNode& node, const std::string& path, const NameTable& table,
                              const std::string& what, std::string_view refersTo) const {
        if (node.kind != Kind::String) {
            Fail(node.offset, path, "expected the name of a " + what + ", got " + KindName(node));
        }
        const auto found = table.types.find(node.text);
        if (found == table.types.end()) {
            Fail(node.offset, path,
                 "no " + what + " is named " + Quoted(node.text) +
                     Suggestion(node.text, table.names));
        }
        // The collected type may not have been checked yet: when an object refers to a later one,
        // the text can be an unknown type or empty, which is why the message has a wording for no
        // type.
        if (!refersTo.empty() && found->second != refersTo) {
            Fail(node.offset, path,
                 what + " " + Quoted(node.text) + " is a " +
                     (found->second.empty() ? std::string("warp of no type") : found->second) +
                     ", not a " + std::string(refersTo));
        }
        return node.text;
    }

    const JsonTree& tree;
    EffectDescription& description;
    NameTable warpNames;
    NameTable emitterNames;
    // Kept in the Reader and so carried on from one ReadObjects call to the next, while the
    // particle total starts afresh in each; only emitters add to it.
    std::int64_t warpSlotsSoFar = 0;
};

}  // namespace

// Either the whole description is returned or an EffectError leaves the caller with nothing half
// read. The text is taken by value so that it can be moved into the tree.
EffectDescription ReadEffect(std::string text, const std::string& file,
                             const EffectLimits& limits) {
    // Decimal text reads into the nearest float only in the default rounding.
    const detail::FloatModeGuard floatMode;
    const JsonTree tree(std::move(text), file);
    EffectDescription description;
    // Must be set before Read, because the errors about too many particles or warp slots take the
    // file name from the description.
    description.file = file;
    // Names and texts are copied into the description as strings, so it does not depend on the
    // tree, which ends with this function.
    Reader(tree, description).Read();
    CheckStepWork(description, limits.maxStepWork);
    return description;
}

EffectDescription ReadEffectFile(const std::string& path, const EffectLimits& limits) {
    // Trouble with the file itself has no place in its text, so the default position is used and
    // users see "FILE:1:1: " and the reason.
    const auto cannotRead = [&](const std::string& reason) {
        return EffectError(path, SourcePosition{}, reason);
    };
    const RegularFile file(path);
    if (!file.IsOpen()) {
        throw cannotRead(file.Failure());
    }
    std::string text;
    char buffer[65536];
    // read may return fewer bytes than asked for, so the loop goes on until it returns 0 at the
    // end of the file. A call interrupted by a signal is simply made again.
    for (;;) {
        const ssize_t got = read(file.Descriptor(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throw cannotRead(std::strerror(errno));
        }
        if (got == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
        // Tested after each piece rather than once at the end, so that at most one buffer, 65536
        // bytes, is held beyond the limit however long the file is. A file of exactly kMaxBytes
        // passes.
        if (text.size() > JsonTree::kMaxBytes) {
            throw cannotRead("the file is larger than " + std::to_string(JsonTree::kMaxBytes) +
                             " bytes");
        }
    }
    return ReadEffect(std::move(text), path, limits);
}

}  // namespace nimbrel
