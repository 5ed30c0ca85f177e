#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nimbrel/effects/effect_error.h>

namespace nimbrel {

struct EffectField;

// One checked value of an effect file. Which members hold it depends on the key's kind
// (effects/effect_types.h): a float in numbers[0], a point or a [min, max] pair in numbers,
// an integer or a boolean in integers[0], a pair of integers in integers, a colour in colour, a
// name or a choice in text, a list of names in names, an object's keys in fields.
struct EffectValue {
    std::array<float, 2> numbers{};
    std::array<std::int64_t, 2> integers{};
    std::array<std::uint8_t, 3> colour{};
    std::string text;
    std::vector<std::string> names;
    std::vector<EffectField> fields;
    // Where the file gave it; for errors found while the scene is built (a sprite sheet that
    // cannot be loaded). Not part of the value: equality ignores it.
    SourcePosition where;

    // Floats compare bit for bit, so -0.0 differs from 0.0.
    bool operator==(const EffectValue& other) const;
};

// A key given in the file, with its value. Fields are kept in the order of the type's key table.
struct EffectField {
    std::string key;
    EffectValue value;

    bool operator==(const EffectField& other) const = default;
};

// A warp or an emitter of the file: its name, its type, and the keys given for it (keys left
// out take the class's defaults when the scene is built).
struct EffectObject {
    std::string name;
    std::string type;
    std::vector<EffectField> fields;
    SourcePosition where;  // of the object; not part of the value

    // The value given for key, or null.
    const EffectValue* Find(const std::string& key) const;
    // The value of a key the reader makes sure of (a required key, or one the build function
    // has checked is there); throws std::logic_error, naming the object and the key, when
    // there is none, which is a fault of the type table rather than of the file.
    const EffectValue& Get(const std::string& key) const;
    bool operator==(const EffectObject& other) const {
        return name == other.name && type == other.type && fields == other.fields;
    }
};

// A whole effect file, checked: every key known, every value in range, every name unique and
// every reference resolved. Building a scene from it can then fail only by a sprite sheet that
// cannot be loaded or memory that runs out.
struct EffectDescription {
    // The picture the effect is made for, from the file's "picture_size"; 1024 by 768 when it
    // says none.
    static constexpr std::int32_t kDefaultWidth = 1024;
    static constexpr std::int32_t kDefaultHeight = 768;
    static constexpr std::int32_t kLargestSide = 4096;
    std::optional<std::array<std::int32_t, 2>> pictureSize;

    std::int32_t PictureWidth() const { return pictureSize ? (*pictureSize)[0] : kDefaultWidth; }
    std::int32_t PictureHeight() const { return pictureSize ? (*pictureSize)[1] : kDefaultHeight; }

    std::vector<EffectObject> warps;
    std::vector<EffectObject> emitters;
    // The top-level "seed": where the scene's random source starts (RandomSource::StateOfSeed);
    // none for the default state 1.
    std::optional<std::uint32_t> seed;
    // "prewarm_steps": steps the scene takes as it is built; -1 when the file does not say.
    std::int64_t prewarmSteps = -1;
    SourcePosition prewarmWhere;  // of its value; not part of the value
    // Named in messages about the file.
    std::string file;

    const EffectObject* FindWarp(const std::string& name) const;
    const EffectObject* FindEmitter(const std::string& name) const;
    bool operator==(const EffectDescription& other) const {
        return pictureSize == other.pictureSize && warps == other.warps &&
               emitters == other.emitters && prewarmSteps == other.prewarmSteps &&
               seed == other.seed;
    }
};

}  // namespace nimbrel
