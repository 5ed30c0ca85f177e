#include <nimbrel/effects/effect_writer.h>

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include <nimbrel/effects/effect_types.h>
#include <nimbrel/effects/float_text.h>

namespace nimbrel {

namespace {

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
                text += (i == 0 ? "" : ", ") + JsonString(field.key) + ": " +
                        ValueText(field.value, SpecOf(*spec.fields, field.key));
            }
            return text + "}";
        }
        case KeyKind::ObjectList: {
            KeySpec item = spec;
            item.kind = KeyKind::Object;
            std::string text = "[";
            for (std::size_t i = 0; i < value.fields.size(); ++i) {
                text += (i == 0 ? "" : ", ") + ValueText(value.fields[i].value, item);
            }
            return text + "]";
        }
    }
    return "null";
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
        for (const EffectField& field : object.fields) {
            text += ",\n      " + JsonString(field.key) + ": " +
                    ValueText(field.value, SpecOf(type.keys, field.key));
        }
        text += "\n    }";
    }
    text += objects.empty() ? "]" : "\n  ]";
}

}  // namespace

std::string WriteEffect(const EffectDescription& description) {
    std::string text = "{\n  \"nimbrel_effect\": 1,\n";
    if (description.seed) {
        text += "  \"seed\": " + std::to_string(*description.seed) + ",\n";
    }
    WriteObjects(text, "warps", description.warps, WarpTypes());
    text += ",\n";
    WriteObjects(text, "emitters", description.emitters, EmitterTypes());
    text += "\n}\n";
    return text;
}

}  // namespace nimbrel
