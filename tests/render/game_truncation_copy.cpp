// A game's own copy of the library's checked truncation, under the library's name: what a game
// compiled with -ffast-math would bring (the NaN test folded away). This one answers 0 for
// everything, so that any use of it by the library shows in the drawing.

#include <cstdint>
#include <optional>

namespace nimbrel::detail {

inline std::optional<std::int32_t> TruncateToInt32(double) {
    return 0;
}

}  // namespace nimbrel::detail

// Makes the copy emitted into this file's object, as a game's own use of it would.
std::optional<std::int32_t> GameTruncation(double value) {
    return nimbrel::detail::TruncateToInt32(value);
}
