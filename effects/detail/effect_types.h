#pragma once

#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include <nimbrel/effects/effect_description.h>

namespace nimbrel {

class SceneAssembly;

// What a key holds in an effect file.
enum class KeyKind : std::uint8_t {
    Float,        // a float: a JSON number, or a string with an exact hexadecimal float
    Integer,      // a JSON number without fraction or exponent, in [minimum, maximum]
    IntegerPair,  // [a, b], each an Integer in [minimum, maximum]
    Boolean,      // true or false
    Point,        // [x, y] of floats
    FloatPair,    // [first, second] of floats (an angle range)
    Colour,       // [red, green, blue], integers 0 to 255
    WarpName,     // the name of a warp of the file, of type refersTo unless that is empty
    EmitterName,  // the name of an emitter of the file, of type refersTo unless that is empty
    WarpNames,    // an array of WarpName
    Choice,       // one of the strings of choices
    Text,         // any string without U+0000 (a path)
    Object,       // an object with the keys of fields
    ObjectList,   // an array of [minimum, maximum] objects, each with the keys of fields
};

// One key that an object of some type may have: its name, its kind, whether it must be given,
// and its range or its choices. defaultText says, for the documentation and the schema, what
// leaving it out means.
// Written as Key("capacity", KeyKind::Integer).Required().Range(0, 16777216).
struct KeySpec {
    std::string_view name;
    KeyKind kind = KeyKind::Float;
    bool required = false;
    std::int64_t minimum = std::numeric_limits<std::int32_t>::min();
    std::int64_t maximum = std::numeric_limits<std::int32_t>::max();
    // For a Float: the closed range its value must lie in.
    double floatMinimum = -std::numeric_limits<double>::infinity();
    double floatMaximum = std::numeric_limits<double>::infinity();
    std::string_view refersTo;
    std::vector<std::string_view> choices;
    const std::vector<KeySpec>* fields = nullptr;
    std::string_view defaultText;

    KeySpec Required() const {
        KeySpec key = *this;
        key.required = true;
        return key;
    }
    KeySpec Range(std::int64_t low, std::int64_t high) const {
        KeySpec key = *this;
        key.minimum = low;
        key.maximum = high;
        return key;
    }
    KeySpec FloatRange(double low, double high) const {
        KeySpec key = *this;
        key.floatMinimum = low;
        key.floatMaximum = high;
        return key;
    }
    KeySpec RefersTo(std::string_view type) const {
        KeySpec key = *this;
        key.refersTo = type;
        return key;
    }
    KeySpec Choices(std::vector<std::string_view> words) const {
        KeySpec key = *this;
        key.choices = std::move(words);
        return key;
    }
    KeySpec Fields(const std::vector<KeySpec>& keys) const {
        KeySpec key = *this;
        key.fields = &keys;
        return key;
    }
    KeySpec Default(std::string_view text) const {
        KeySpec key = *this;
        key.defaultText = text;
        return key;
    }
};

inline KeySpec Key(std::string_view name, KeyKind kind) {
    KeySpec key;
    key.name = name;
    key.kind = kind;
    return key;
}

// When a warp type is built: most before every emitter, in file order; a warp that needs an
// emitter to exist (particle_forces) after all of them, in file order among such warps.
enum class BuildPhase : std::uint8_t { BeforeEmitters, AfterEmitters };

// One type of warp or emitter: its name (the "type" value), its keys besides "name" and "type",
// in the order the writer saves them, a check of what the keys cannot say alone (null for
// none; it throws EffectError at the value in error, naming description.file), and the
// function that builds it.
//
// Adding a type is adding an entry to WarpTypes() or EmitterTypes(): the reader, the writer
// and the scene take it from there.
struct ObjectTypeSpec {
    using CheckFunction = void (*)(const EffectObject& object,
                                   const EffectDescription& description);
    using BuildFunction = void (*)(const EffectObject& object, SceneAssembly& assembly);

    ObjectTypeSpec(std::string_view name, std::vector<KeySpec> keys, BuildFunction build,
                   CheckFunction check = nullptr, BuildPhase phase = BuildPhase::BeforeEmitters)
        : name(name), keys(std::move(keys)), phase(phase), check(check), build(build) {}

    std::string_view name;
    std::vector<KeySpec> keys;
    BuildPhase phase;
    CheckFunction check;
    BuildFunction build;
};

// The types of the format, in the order the documentation lists them.
const std::vector<ObjectTypeSpec>& WarpTypes();
const std::vector<ObjectTypeSpec>& EmitterTypes();

// The type named name among types, or null.
const ObjectTypeSpec* FindType(const std::vector<ObjectTypeSpec>& types, std::string_view name);
// The same for a name the reader has checked: throws std::logic_error when there is none.
const ObjectTypeSpec& TypeNamed(const std::vector<ObjectTypeSpec>& types, std::string_view name);

// Limits of the format.
inline constexpr std::int64_t kMaxParticleCapacity = 16'777'216;
inline constexpr std::int64_t kMaxWarpCapacity = 4096;
// All emitters' warp slots together (8 MiB of them).
inline constexpr std::int64_t kMaxWarpSlots = 1'048'576;
inline constexpr std::size_t kMaxNameBytes = 63;
inline constexpr std::int64_t kFormatVersion = 1;
// Largest "seed", at the top level and of an emitter: seeds are 32-bit.
inline constexpr std::int64_t kMaxSeed = 4294967295;
// "prewarm_steps" runs from 0 to this: steps are paid for when the file is opened.
inline constexpr std::int64_t kMaxPrewarmSteps = 100000;

}  // namespace nimbrel
