/*
 * Equality and name lookup for a checked effect file. Lookups are linear scans that return
 * pointers into the vectors they search, so a result is good only while that vector stays
 * unchanged. Find reports a missing key as null, and Get builds on it for keys that have to be
 * there.
 */
#include <nimbrel/effects/effect_description.h>

#include <bit>
#include <stdexcept>

namespace nimbrel {

// A NaN equals another of the same bits, which a plain float comparison would deny. Comparing
// fields comes back here for each nested value, so whole trees are compared.
bool EffectValue::operator==(const EffectValue& other) const {
    return std::bit_cast<std::uint32_t>(numbers[0]) ==
               std::bit_cast<std::uint32_t>(other.numbers[0]) &&
           std::bit_cast<std::uint32_t>(numbers[1]) ==
               std::bit_cast<std::uint32_t>(other.numbers[1]) &&
           integers == other.integers && colour == other.colour && text == other.text &&
           names == other.names && fields == other.fields;
}

const EffectValue* EffectObject::Find(const std::string& key) const {
    for (const EffectField& field : fields) {
        if (field.key == key) {
            return &field.value;
        }
    }
    return nullptr;
}

const EffectValue& EffectObject::Get(const std::string& key) const {
    if (const EffectValue* value = Find(key)) {
        return *value;
    }
    throw std::logic_error("nimbrel: the " + type + " \"" + name + "\" has no key `" + key + "`");
}

namespace {

// The first match wins; a checked description has no second.
const EffectObject* FindNamed(const std::vector<EffectObject>& objects, const std::string& name) {
    for (const EffectObject& object : objects) {
        if (object.name == name) {
            return &object;
        }
    }
    return nullptr;
}

}  // namespace

const EffectObject* EffectDescription::FindWarp(const std::string& name) const {
    return FindNamed(warps, name);
}

const EffectObject* EffectDescription::FindEmitter(const std::string& name) const {
    return FindNamed(emitters, name);
}

}  // namespace nimbrel
