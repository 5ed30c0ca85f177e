#pragma once

#include <cstdint>
#include <optional>

#include <nimbrel/engine/vector2.h>

// What a particle looks like when drawn, shared by every way of drawing it: the colour of its
// age and the sprite cell of its age and heading. Internal to the drawing library.
namespace nimbrel {

// One colour component at age on the ramp from start to end over lifetime. Age and lifetime go
// through float before the double product and quotient; an undefined quotient (lifetime 0) or
// one without a 32-bit integer leaves the start value. The sum wraps modulo 256.
std::uint8_t RampComponent(std::uint8_t start, std::uint8_t end, std::int32_t age,
                           std::int32_t lifetime);

// The sheet column of a particle's age: (age * frameCount) / lifetime, truncated toward zero.
// Worked in 64 bits so no product overflows; a result without a 32-bit integer, like lifetime
// 0, gives no column at all.
std::optional<std::int32_t> SpriteColumn(std::int32_t age, std::int32_t frameCount,
                                         std::int32_t lifetime);

// The sheet row of a heading: row 0 heads right, the rows turn counterclockwise on the screen
// (y grows downward). Nothing for a velocity with a NaN component.
std::optional<std::int32_t> SpriteRow(Vector2 velocity, std::int32_t directionCount);

}  // namespace nimbrel
