// The line deflector and its two geometric tests on arbitrary floats. PointInBox is checked
// against a plain integer model of the truncated box; SegmentsCross and Apply against what they
// promise: a crossing only inside both truncated boxes, and a particle whose position and age
// never change and whose velocity changes only on Contact.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>

#include <nimbrel/engine/detail/segments_cross.h>
#include <nimbrel/engine/particle.h>
#include <nimbrel/engine/warps/sw_deflector_line.h>
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/truncation_model.h"

namespace {

using nimbrel::Particle;
using nimbrel::Vector2;

// Corners may come in either order and the edges count as inside. Each coordinate is truncated
// before comparing, so a point at x = 2.9 is inside a box from 0.0 to 2.1: both truncate to 2 and
// 2 <= 2 holds. If even one of the six values has no truncated form, the answer is false.
bool PointInBoxModel(float px, float py, float ax, float ay, float bx, float by) {
    const auto x = TruncatedModel(px), y = TruncatedModel(py);
    const auto a = TruncatedModel(ax), b = TruncatedModel(bx);
    const auto c = TruncatedModel(ay), d = TruncatedModel(by);
    if (!x || !y || !a || !b || !c || !d) {
        return false;
    }
    return std::min(*a, *b) <= *x && *x <= std::max(*a, *b) && std::min(*c, *d) <= *y &&
           *y <= std::max(*c, *d);
}

bool SameBits(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

bool SameBits(const Vector2& a, const Vector2& b) {
    return SameBits(a.x, b.x) && SameBits(a.y, b.y);
}

// Widening to double keeps the length finite for any finite components; in float, two values near
// the maximum would give infinity.
double Norm(const Vector2& v) {
    return std::hypot(static_cast<double>(v.x), static_cast<double>(v.y));
}

void CheckPointInBox(float px, float py, float ax, float ay, float bx, float by) {
    const bool got = nimbrel::PointInBox(px, py, ax, ay, bx, by);
    const bool expected = PointInBoxModel(px, py, ax, ay, bx, by);
    NIMBREL_FUZZ_CHECK(got == expected, "PointInBox(%a, %a, %a, %a, %a, %a): expected %d, got %d",
                       px, py, ax, ay, bx, by, expected, got);
}

void CheckSegmentsCross(const float s[8]) {
    // The marker values make a write to the crossing detectable in the case below where none is
    // allowed.
    const Vector2 untouched(12345.0f, -54321.0f);
    Vector2 crossing = untouched;
    const bool withPoint =
        nimbrel::SegmentsCross(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], &crossing);
    const bool withoutPoint =
        nimbrel::SegmentsCross(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], nullptr);
    NIMBREL_FUZZ_CHECK(withPoint == withoutPoint, "SegmentsCross depends on its out pointer");
    // Two vertical lines never cross and leave the crossing alone.
    if (s[0] - s[2] == 0.0f && s[4] - s[6] == 0.0f) {
        // The case is picked by a zero difference, so two equal infinite x values, whose
        // difference is NaN, do not count as vertical here.
        NIMBREL_FUZZ_CHECK(!withPoint && SameBits(crossing, untouched),
                           "two vertical lines crossed or wrote a point");
    }
    if (withPoint) {
        NIMBREL_FUZZ_CHECK(PointInBoxModel(crossing.x, crossing.y, s[0], s[1], s[2], s[3]) &&
                               PointInBoxModel(crossing.x, crossing.y, s[4], s[5], s[6], s[7]),
                           "crossing (%a, %a) outside a truncated box", crossing.x, crossing.y);
    }
}

void CheckApply(FuzzedDataProvider& in) {
    using nimbrel::fuzz::ConsumeFloat;
    const float startX = ConsumeFloat(in), startY = ConsumeFloat(in);
    const float endX = ConsumeFloat(in), endY = ConsumeFloat(in);
    const float bounce = ConsumeFloat(in);
    nimbrel::SW_DeflectorLine wall("Wall", startX, startY, endX, endY, bounce);
    const Vector2 direction = wall.Direction();
    // Written as a negated less-than so that a zero or NaN x passes.
    NIMBREL_FUZZ_CHECK(!(direction.x < 0.0f), "direction (%a, %a) points toward smaller x",
                       direction.x, direction.y);

    Particle particle;
    particle.position = Vector2(ConsumeFloat(in), ConsumeFloat(in));
    particle.velocity = Vector2(ConsumeFloat(in), ConsumeFloat(in));
    particle.age = in.ConsumeIntegral<std::int32_t>();
    // A few passes, as the step runs them, each on the velocity the previous one left.
    const int passes = in.ConsumeIntegralInRange(1, 3);
    for (int pass = 0; pass < passes; ++pass) {
        const Particle before = particle;
        // The position stays fixed across passes, so every path starts at the same point and only
        // its end moves with the velocity. The sum may overflow to infinity.
        const float nextX = before.position.x + before.velocity.x;
        const float nextY = before.position.y + before.velocity.y;
        Vector2 crossing;
        // Computed before Apply, from the velocity Apply is about to see, and used below as the
        // reference for its result.
        const bool crosses = nimbrel::SegmentsCross(before.position.x, before.position.y, nextX,
                                                    nextY, startX, startY, endX, endY, &crossing);
        const nimbrel::WarpResult result = wall.Apply(particle);

        NIMBREL_FUZZ_CHECK(
            SameBits(particle.position, before.position) && particle.age == before.age,
            "Apply moved or aged the particle");
        if (result == nimbrel::WarpResult::NoContact) {
            NIMBREL_FUZZ_CHECK(!crosses, "NoContact although the path crosses the wall");
            NIMBREL_FUZZ_CHECK(SameBits(particle.velocity, before.velocity),
                               "NoContact changed the velocity");
            // Nothing has changed, so the remaining passes repeat the same input and must satisfy
            // the same checks.
            continue;
        }
        NIMBREL_FUZZ_CHECK(result == nimbrel::WarpResult::Contact, "Apply returned %d",
                           static_cast<int>(result));
        NIMBREL_FUZZ_CHECK(crosses, "Contact although the path misses the wall");
        NIMBREL_FUZZ_CHECK(PointInBoxModel(crossing.x, crossing.y, before.position.x,
                                           before.position.y, nextX, nextY) &&
                               PointInBoxModel(crossing.x, crossing.y, startX, startY, endX, endY),
                           "Contact at (%a, %a), outside a truncated box", crossing.x, crossing.y);

        // Mirroring keeps the speed; the bounce scales it. Checked where no rounding to
        // infinity or to the denormals can blur it.
        const double speed = Norm(before.velocity);
        const double directionLength = Norm(direction);
        // A reflection about a direction keeps the length only if that direction has unit length,
        // so other lengths skip the speed check. A NaN length fails both comparisons and skips it
        // too.
        const bool unitOrZero = directionLength == 0.0 || std::fabs(directionLength - 1.0) < 1e-6;
        // The absolute value is needed because bounce may be negative: bounce -0.5 at speed 4
        // gives an expected speed of 2.
        const double expected = std::fabs(static_cast<double>(bounce)) * speed;
        if (unitOrZero && speed > 1e-20 && speed < 1e20 && expected > 1e-20 && expected < 1e20) {
            const double got = Norm(particle.velocity);
            // The tolerance is relative, so an expected speed of 2 allows an error of 0.00002.
            NIMBREL_FUZZ_CHECK(std::fabs(got - expected) <= 1e-5 * expected,
                               "bounced speed: expected %.9g, got %.9g", expected, got);
        }
    }
}

}  // namespace

// The same eight floats feed the first two checks, the point test using only six of them;
// CheckApply draws its own values from what is left, so changing the order of reads changes what a
// saved input means.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    using nimbrel::fuzz::ConsumeFloat;
    float s[8];
    for (float& value : s) {
        value = ConsumeFloat(in);
    }
    CheckPointInBox(s[0], s[1], s[2], s[3], s[4], s[5]);
    CheckSegmentsCross(s);
    CheckApply(in);
    return 0;
}
