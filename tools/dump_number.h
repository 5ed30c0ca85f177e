#pragma once

#include <string>

namespace nimbrel {

// Appends value as printf's "%.9g" prints the double of the same value: nine significant digits,
// enough to read back every float exactly. The float is widened by its bits, with integer
// arithmetic, not by the hardware: a program linked with -ffast-math runs with
// denormals-are-zero, under which a widened subnormal would print as a zero.
void AppendDumpNumber(std::string& text, float value);

}  // namespace nimbrel
