#include <nimbrel/engine/warps/sw_deflector_line.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include <nimbrel/engine/detail/float_mode_guard.h>
#include <nimbrel/engine/detail/segments_cross.h>
#include <nimbrel/engine/detail/vector2_arithmetic.h>

namespace nimbrel {

namespace {

// Integers up to this size are floats, and so are their neighbours.
constexpr float kExactIntegers = 16777215.0f;
constexpr float kNoBound = std::numeric_limits<float>::quiet_NaN();

// A wall coordinate truncated toward zero as the crossing test truncates it, or nothing beyond
// the integers that floats hold exactly.
std::optional<std::int32_t> Pixel(float value) {
    if (!(value >= -kExactIntegers && value <= kExactIntegers)) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

// The bounds beyond which a coordinate truncates outside the pixels low to high: with t(a)
// truncation toward zero, t(a) < low exactly when a < low for low >= 1, and when a <= low - 1
// for low <= 0 (then a < 0 and t(a) is a rounded up); t(a) > high exactly when a >= high + 1
// for high >= 0, and when a > high for high < 0. Each is a float comparison with a bound
// that is an integer or the float just above one.
float BelowBound(std::optional<std::int32_t> low) {
    if (!low) {
        return kNoBound;
    }
    return *low >= 1 ? static_cast<float>(*low)
                     : std::nextafter(static_cast<float>(*low - 1), kExactIntegers);
}

float BeyondBound(std::optional<std::int32_t> high) {
    if (!high) {
        return kNoBound;
    }
    return *high >= 0 ? static_cast<float>(*high + 1)
                      : std::nextafter(static_cast<float>(*high), kExactIntegers);
}

}  // namespace

SW_DeflectorLine::SW_DeflectorLine(const char* name, float startX, float startY, float endX,
                                   float endY, float bounce)
    : SpaceWarp(name, WarpKind::Collision), bounce(bounce) {
    DeclareReach(Reach::OwnParticle);
    MoveTo(startX, startY, endX, endY);
}

void SW_DeflectorLine::MoveTo(float startX, float startY, float endX, float endY) {
    const detail::FloatModeGuard floatMode;
    start = Vector2(startX, startY);
    end = Vector2(endX, endY);
    namespace va = vector_arithmetic;
    direction = end.x < start.x ? va::Normalized(va::SubtractFrom(end, start))
                                : va::Normalized(va::SubtractFrom(start, end));
    // A crossing's point, truncated, lies in the path's truncated box and in the wall's, so the
    // path's ends must not both truncate to one side of the wall's box: where they do, the
    // crossing test is false. These bounds say where they do (see BelowBound), exactly.
    PromiseMisses(
        BelowBound(Pixel(std::min(start.x, end.x))), BelowBound(Pixel(std::min(start.y, end.y))),
        BeyondBound(Pixel(std::max(start.x, end.x))), BeyondBound(Pixel(std::max(start.y, end.y))));
}

WarpResult SW_DeflectorLine::Apply(Particle& particle) {
    const Vector2 v = particle.velocity;
    namespace va = vector_arithmetic;
    const Vector2 next = va::Add(particle.position, v);
    // Most paths end here, without the crossing test's divisions.
    if (PathMisses(particle.position, next) ||
        !SegmentsCross(particle.position.x, particle.position.y, next.x, next.y, start.x, start.y,
                       end.x, end.y, nullptr)) {
        return WarpResult::NoContact;
    }
    // v mirrored about the wall's line, 2 (v.d) d - v, in the order that fixes its roundings.
    const Vector2 along = va::Scale(direction, va::Dot(v, direction));
    const Vector2 back = va::SubtractFrom(v, along);
    particle.velocity = va::Scale(va::Add(along, back), bounce);
    return WarpResult::Contact;
}

}  // namespace nimbrel
