#pragma once

#include <string>

#include <nimbrel/effects/effect_description.h>

namespace nimbrel {

// The effect file of description: every key that was given, in the order of the type's key
// table, each float in the shortest text that reads back to it exactly (std::to_chars), so
// that reading the result gives an equal description, bit for bit.
std::string WriteEffect(const EffectDescription& description);

}  // namespace nimbrel
