/*
 * Writes an effect description as JSON text, assembled by hand so that key order, layout and
 * number format are fixed. WriteEffect puts down the scene-wide keys, then WriteObjects writes the
 * warps and the emitters; for each object InWrittenOrder sorts the fields, and ValueText turns
 * each value into text by the kind its type's table gives. A scene's state fingerprint is a hash
 * of this text, so even a change of spacing or order here makes states saved before be refused.
 */
#include <nimbrel/effects/effect_writer.h>

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

#include <nimbrel/effects/detail/effect_types.h>
#include <nimbrel/effects/detail/float_text.h>
#include <nimbrel/effects/detail/shape_warp_and_look_types.h>

namespace nimbrel {

namespace {

// The library adds the quotes and escapes what JSON needs escaped; it throws when the text is not
// valid UTF-8.
std::string JsonString(const std::string& text) {
    return nlohmann::json(text).dump();
}

// A description holds only the keys of its types' tables (the reader's, or a program's that
// keeps to them); any other is a fault of the program, not of a file.
const KeySpec& SpecOf(const std::vector<KeySpec>& keys, const std::string& key) {
    const auto found = std::find_if(keys.begin(), keys.end(),
                                    [&](const KeySpec& spec) { return spec.name == key; });
    if (found == keys.end()) {
        throw std::logic_error("nimbrel::WriteEffect: no key `" + key + "` in the type's table");
    }
    return *found;
}

// The kind in the spec, not the value, decides which member is read: numbers, integers, colour,
// text, names or fields. Objects and lists of objects call this again for what they hold.
std::string ValueText(const EffectValue& value, const KeySpec& spec) {
    switch (spec.kind) {
        case KeyKind::Float:
            return ShortestFloatText(value.numbers[0]);
        case KeyKind::Integer:
            return std::to_string(value.integers[0]);
        case KeyKind::IntegerPair:
            return "[" + std::to_string(value.integers[0]) + ", " +
                   std::to_string(value.integers[1]) + "]";
        case KeyKind::Boolean:
            return value.integers[0] != 0 ? "true" : "false";
        case KeyKind::Point:
        case KeyKind::FloatPair:
            return "[" + ShortestFloatText(value.numbers[0]) + ", " +
                   ShortestFloatText(value.numbers[1]) + "]";
        case KeyKind::Colour:
            return "[" + std::to_string(value.colour[0]) + ", " + std::to_string(value.colour[1]) +
                   ", " + std::to_string(value.colour[2]) + "]";
        case KeyKind::WarpName:
        case KeyKind::EmitterName:
        case KeyKind::Choice:
        case KeyKind::Text:
            return JsonString(value.text);
        case KeyKind::WarpNames: {
            std::string text = "[";
            for (std::size_t i = 0; i < value.names.size(); ++i) {
                text += (i == 0 ? "" : ", ") + JsonString(value.names[i]);
            }
            return text + "]";
        }
        case KeyKind::Object: {
            std::string text = "{";
            for (std::size_t i = 0; i < value.fields.size(); ++i) {
                const EffectField& field = value.fields[i];
                // A nested key is looked up in the object's own field table, so spec.fields must
                // be set for this kind; an unknown key throws from SpecOf.
                text += (i == 0 ? "" : ", ") + JsonString(field.key) + ": " +
                        ValueText(field.value, SpecOf(*spec.fields, field.key));
            }
            return text + "}";
        }
        case KeyKind::ObjectList: {
            // An element has the same field table as the list, so a copy of the spec with only its
            // kind changed lets the Object case write it. The elements' own keys are not written:
            // two elements give "[{...}, {...}]".
            KeySpec item = spec;
            item.kind = KeyKind::Object;
            std::string text = "[";
            for (std::size_t i = 0; i < value.fields.size(); ++i) {
                text += (i == 0 ? "" : ", ") + ValueText(value.fields[i].value, item);
            }
            return text + "]";
        }
    }
    // Reached only for a kind that none of the cases names.
    return "null";
}

// Gives names.size() when the name is not there; callers compare with the size to tell the two
// apart.
std::size_t IndexIn(const std::vector<std::string_view>& names, std::string_view name) {
    return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
}

// The views do not copy the names, so the names' text must outlive the result. InWrittenOrder
// keeps such lists for the whole run.
std::vector<std::string_view> NamesOf(const std::vector<KeySpec>& keys) {
    std::vector<std::string_view> names;
    for (const KeySpec& key : keys) {
        names.push_back(key.name);
    }
    return names;
}

// The fields in the order the documentation's tables give: for an emitter, the keys of spot,
// then those of its shape, then emission over time and looks; for a warp, its table's.
std::vector<const EffectField*> InWrittenOrder(const EffectObject& object, bool emitter) {
    static const std::vector<std::string_view> spotKeys = NamesOf(SpotKeys());
    static const std::vector<std::string_view> emissionKeys = NamesOf(EmissionAndLookKeys());
    static const std::vector<std::string_view> shapeOrder = {
        "span", "width", "height", "outer_radius", "inner_radius", "arc", "direction"};
    static const std::vector<std::string_view> emissionOrder = {
        "rate", "bursts", "duration", "lifetime_spread", "gradient",
        "size", "alpha",  "shape",    "blend_mode"};
    std::vector<std::pair<std::pair<int, std::size_t>, const EffectField*>> ranked;
    for (std::size_t i = 0; i < object.fields.size(); ++i) {
        const std::string& key = object.fields[i].key;
        // Keys not in the lists keep their table order after the listed ones.
        const auto place = [&](const std::vector<std::string_view>& order) {
            // With the seven names of shapeOrder, "arc" gets 5, while an unlisted key at index 3
            // gets 7 + 3 = 10 and so lands behind every listed one.
            const std::size_t found = IndexIn(order, key);
            return found < order.size() ? found : order.size() + i;
        };
        // Ranks compare by group first, then by place within it. Group 0, with the object's own
        // order, holds all fields of a warp and the spot keys of an emitter; group 1 is the
        // shape's, group 2 emission and looks. A "gradient" field ranked {2, 4} thus follows an
        // "arc" ranked {1, 5}, wherever they stood in the description.
        std::pair<int, std::size_t> rank(0, i);
        if (emitter && IndexIn(emissionKeys, key) < emissionKeys.size()) {
            rank = {2, place(emissionOrder)};
        } else if (emitter && IndexIn(spotKeys, key) == spotKeys.size()) {
            rank = {1, place(shapeOrder)};
        }
        ranked.push_back({rank, &object.fields[i]});
    }
    // Only the ranks are compared, never the pointers, so the order does not depend on where the
    // fields lie in memory. Equal ranks keep the description's order.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<const EffectField*> fields;
    for (const auto& entry : ranked) {
        // These point into object.fields, so the object must stay unchanged while the result is in
        // use.
        fields.push_back(entry.second);
    }
    return fields;
}

void WriteObjects(std::string& text, const char* list, const std::vector<EffectObject>& objects,
                  const std::vector<ObjectTypeSpec>& types) {
    text += "  \"";
    text += list;
    text += "\": [";
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const EffectObject& object = objects[i];
        const ObjectTypeSpec& type = TypeNamed(types, object.type);
        text += i == 0 ? "\n" : ",\n";
        text += "    {\n      \"name\": " + JsonString(object.name) +
                ",\n      \"type\": " + JsonString(object.type);
        // Emitters are recognised by the address of their type table, so the caller must pass
        // EmitterTypes() itself; a copy of it would be ordered like warps.
        for (const EffectField* field : InWrittenOrder(object, &types == &EmitterTypes())) {
            // The comma can lead each field because the name and the type always stand before it.
            text += ",\n      " + JsonString(field->key) + ": " +
                    ValueText(field->value, SpecOf(type.keys, field->key));
        }
        text += "\n    }";
    }
    // Leaves the line open after the bracket, so the caller decides whether a comma follows. An
    // empty list closes at once, as "[]".
    text += objects.empty() ? "]" : "\n  ]";
}

}  // namespace

std::string WriteEffect(const EffectDescription& description) {
    std::string text = "{\n  \"nimbrel_effect\": 1,\n";
    if (description.seed) {
        text += "  \"seed\": " + std::to_string(*description.seed) + ",\n";
    }
    if (description.pictureSize) {
        text += "  \"picture_size\": [" + std::to_string((*description.pictureSize)[0]) + ", " +
                std::to_string((*description.pictureSize)[1]) + "],\n";
    }
    // A negative count means the key is absent; 0 is a value of its own and is written.
    if (description.prewarmSteps >= 0) {
        text += "  \"prewarm_steps\": " + std::to_string(description.prewarmSteps) + ",\n";
    }
    // No warps: the key stays left out, as it is by default.
    if (!description.warps.empty()) {
        WriteObjects(text, "warps", description.warps, WarpTypes());
        text += ",\n";
    }
    // The emitters are written even when there are none. As the closing key they take no comma,
    // which lets every optional part above end in one.
    WriteObjects(text, "emitters", description.emitters, EmitterTypes());
    text += "\n}\n";
    return text;
}

}  // namespace nimbrel
