#pragma once

#include <string_view>

namespace nimbrel {

// The script nimbrel-sim plays without one: a short pour into the cup, ending with water.png.
extern const std::string_view kDefaultSimScript;

}  // namespace nimbrel
