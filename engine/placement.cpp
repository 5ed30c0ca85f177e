/*
 * Maps points, velocities and lengths by an effect's turn, scale and origin. The constructor works
 * out sine and cosine once, and the mappings reuse them. Each mapping first tests for the case
 * that changes nothing and returns its argument untouched; otherwise it computes in double and
 * rounds to float at the end. Carry and CarryTurn undo one placement and apply another without
 * rounding to float in between.
 */
#include <nimbrel/engine/placement.h>

#include <bit>
#include <cstdint>

#include <nimbrel/engine/detail/float_mode_guard.h>

namespace nimbrel {

namespace {

struct Wide {
    double x;
    double y;
};

// (c * x - s * y, s * x + c * y), times k.
Wide Turned(double c, double s, double k, double x, double y) {
    return {k * (c * x - s * y), k * (s * x + c * y)};
}

}  // namespace

Placement::Placement(float x, float y, float angle, float scale)
    : x(x), y(y), angle(angle), scale(scale) {
    const SinCos turn = ExactSinCos(static_cast<double>(angle));
    cosine = turn.cos;
    sine = turn.sin;
    // The initialiser list has already set the four numbers SameAs reads. A full turn is not the
    // identity: its angle has other bits than 0, so it goes through the arithmetic.
    identity = SameAs(Placement());
}

bool Placement::SameAs(const Placement& other) const {
    // Comparing bits tells 0.0 from -0.0 and lets a NaN match itself, which == would not. Cosine
    // and sine are left out because they follow from the angle.
    return std::bit_cast<std::uint32_t>(x) == std::bit_cast<std::uint32_t>(other.x) &&
           std::bit_cast<std::uint32_t>(y) == std::bit_cast<std::uint32_t>(other.y) &&
           std::bit_cast<std::uint32_t>(angle) == std::bit_cast<std::uint32_t>(other.angle) &&
           std::bit_cast<std::uint32_t>(scale) == std::bit_cast<std::uint32_t>(other.scale);
}

Vector2 Placement::Map(Vector2 p) const {
    if (identity) {
        return p;
    }
    const detail::FloatModeGuard floatMode;
    const Wide t = Turned(cosine, sine, static_cast<double>(scale), static_cast<double>(p.x),
                          static_cast<double>(p.y));
    return Vector2(static_cast<float>(static_cast<double>(x) + t.x),
                   static_cast<float>(static_cast<double>(y) + t.y));
}

Vector2 Placement::Turn(Vector2 v) const {
    if (identity) {
        return v;
    }
    const detail::FloatModeGuard floatMode;
    const Wide t = Turned(cosine, sine, static_cast<double>(scale), static_cast<double>(v.x),
                          static_cast<double>(v.y));
    return Vector2(static_cast<float>(t.x), static_cast<float>(t.y));
}

Vector2 Placement::TurnAbout(Vector2 centre, Vector2 p) const {
    if (identity || (p.x == centre.x && p.y == centre.y)) {
        return p;
    }
    const detail::FloatModeGuard floatMode;
    const double cx = static_cast<double>(centre.x);
    const double cy = static_cast<double>(centre.y);
    // About centre (10, 0), a quarter turn at scale 2 takes p = (12, 0) with offset (2, 0) to
    // offset (0, 4), so to (10, 4), up to rounding.
    const Wide t = Turned(cosine, sine, static_cast<double>(scale), static_cast<double>(p.x) - cx,
                          static_cast<double>(p.y) - cy);
    return Vector2(static_cast<float>(cx + t.x), static_cast<float>(cy + t.y));
}

float Placement::Length(float d) const {
    if (identity) {
        return d;
    }
    return static_cast<float>(static_cast<double>(scale) * static_cast<double>(d));
}

Vector2 Placement::Carry(const Placement& from, const Placement& to, Vector2 p) {
    if (from.SameAs(to)) {
        return p;
    }
    const detail::FloatModeGuard floatMode;
    const double dx = static_cast<double>(p.x) - static_cast<double>(from.x);
    const double dy = static_cast<double>(p.y) - static_cast<double>(from.y);
    const double kf = static_cast<double>(from.scale);
    // The inverse of Turned: the sine changes sign and the scale divides. With from at (10, 0), a
    // quarter turn and scale 2, p = (10, 4) has offset (0, 4) and comes back as u = (2, 0).
    const double ux = (from.cosine * dx + from.sine * dy) / kf;
    const double uy = (from.cosine * dy - from.sine * dx) / kf;
    const Wide t = Turned(to.cosine, to.sine, static_cast<double>(to.scale), ux, uy);
    return Vector2(static_cast<float>(static_cast<double>(to.x) + t.x),
                   static_cast<float>(static_cast<double>(to.y) + t.y));
}

Vector2 Placement::CarryTurn(const Placement& from, const Placement& to, Vector2 v) {
    if (from.SameAs(to)) {
        return v;
    }
    const detail::FloatModeGuard floatMode;
    const double vx = static_cast<double>(v.x);
    const double vy = static_cast<double>(v.y);
    const double kf = static_cast<double>(from.scale);
    // Undoes only the turn and scale. Subtracting the origin would make a velocity depend on where
    // the effect stands.
    const double ux = (from.cosine * vx + from.sine * vy) / kf;
    const double uy = (from.cosine * vy - from.sine * vx) / kf;
    const Wide t = Turned(to.cosine, to.sine, static_cast<double>(to.scale), ux, uy);
    return Vector2(static_cast<float>(t.x), static_cast<float>(t.y));
}

}  // namespace nimbrel
