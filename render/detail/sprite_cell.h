#pragma once

#include <cstdint>
#include <optional>

#include <nimbrel/engine/vector2.h>

// The sprite cell of a particle's age and heading, shared by every way of drawing it. Internal
// to the drawing library.
namespace nimbrel {

// The sheet column of a particle's age: (age * frameCount) / lifetime, truncated toward zero.
// Worked in 64 bits so no product overflows; a result without a 32-bit integer, like lifetime
// 0, gives no column at all.
std::optional<std::int32_t> SpriteColumn(std::int32_t age, std::int32_t frameCount,
                                         std::int32_t lifetime);

// The sheet row of a heading: row 0 heads right, the rows turn counterclockwise on the screen
// (y grows downward). Nothing for a velocity with a NaN component.
std::optional<std::int32_t> SpriteRow(Vector2 velocity, std::int32_t directionCount);

}  // namespace nimbrel
