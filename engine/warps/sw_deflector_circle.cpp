/*
 * Bounces particles off a circle by solving a quadratic for the moment their path meets it. MoveTo
 * stores the circle and promises a box outside which paths miss; Apply tests that box, then finds
 * the crossing and mirrors the velocity there. The box must never be smaller than the circle, or
 * real crossings would be skipped, so its edges are rounded outward.
 */
#include <nimbrel/engine/detail/vector2_arithmetic.h>
#include <nimbrel/engine/warps/sw_deflector_circle.h>

#include <cmath>
#include <limits>

#include <nimbrel/engine/detail/float_mode_guard.h>

namespace nimbrel {

namespace {

// value rounded to a float no greater (Down) or no smaller (Up) than it.
float Down(double value) {
    // The cast may land above value: 0.1 becomes a float slightly greater than 0.1, and the step
    // to the next lower float corrects that.
    const auto rounded = static_cast<float>(value);
    return static_cast<double>(rounded) > value
               ? std::nextafter(rounded, -std::numeric_limits<float>::infinity())
               : rounded;
}

float Up(double value) {
    const auto rounded = static_cast<float>(value);
    return static_cast<double>(rounded) < value
               ? std::nextafter(rounded, std::numeric_limits<float>::infinity())
               : rounded;
}

}  // namespace

SW_DeflectorCircle::SW_DeflectorCircle(const char* name, float x, float y, float radius,
                                       float bounce)
    : SpaceWarp(name, WarpKind::Collision), bounce(bounce) {
    DeclareReach(Reach::OwnParticle);
    MoveTo(x, y, radius);
}

void SW_DeflectorCircle::MoveTo(float x, float y, float newRadius) {
    center = Vector2(x, y);
    radius = newRadius;
    const double cx = static_cast<double>(x);
    const double cy = static_cast<double>(y);
    const double r = static_cast<double>(radius);
    // NaN fails r >= 0.0, so a NaN radius leaves the wall unboxed as well.
    const bool boxed = std::isfinite(cx) && std::isfinite(cy) && r >= 0.0 && std::isfinite(r);
    // Unboxed walls (NaN or infinite settings, a negative radius) promise nothing.
    if (boxed) {
        PromiseMisses(Down(cx - r), Down(cy - r), Up(cx + r), Up(cy + r));
    } else {
        PromiseNothing();
    }
}

WarpResult SW_DeflectorCircle::Apply(Particle& particle) {
    const Vector2 v = particle.velocity;
    // The box test first, exactly as the step may make it instead of calling.
    const Vector2 next(particle.position.x + v.x, particle.position.y + v.y);
    if (PathMisses(particle.position, next)) {
        return WarpResult::NoContact;
    }
    const double vx = static_cast<double>(v.x);
    const double vy = static_cast<double>(v.y);
    const double dx = static_cast<double>(particle.position.x) - static_cast<double>(center.x);
    const double dy = static_cast<double>(particle.position.y) - static_cast<double>(center.y);
    const double r = static_cast<double>(radius);
    const double a = vx * vx + vy * vy;
    const double b = 2.0 * (dx * vx + dy * vy);
    const double q = dx * dx + dy * dy - r * r;
    // Written as a negation so that NaN leaves here too; past this point the divisions by 2a
    // cannot divide by zero.
    if (!(a > 0.0)) {
        return WarpResult::NoContact;
    }
    const double discriminant = b * b - 4.0 * a * q;
    double t = 0.0;
    if (q >= 0.0) {
        if (!(b < 0.0 && discriminant >= 0.0)) {
            return WarpResult::NoContact;
        }
        // Radius 5 about the origin, p = (10, 0), v = (-8, 0): a = 64, b = -160, q = 75,
        // discriminant 6400, so t = 80 / 128 = 0.625 and the hit is at (5, 0).
        t = (-b - std::sqrt(discriminant)) / (2.0 * a);
    } else if (discriminant >= 0.0) {
        // Inside, q < 0 gives the roots opposite signs; the larger one is the exit ahead, the
        // other lies behind the particle.
        t = (-b + std::sqrt(discriminant)) / (2.0 * a);
    } else {
        return WarpResult::NoContact;  // only through rounding; NaN lands here too
    }
    if (!(t <= 1.0)) {
        return WarpResult::NoContact;
    }
    namespace va = vector_arithmetic;
    const Vector2 n =
        va::Normalized(Vector2(static_cast<float>(dx + t * vx), static_cast<float>(dy + t * vy)));
    const Vector2 d(-n.y, n.x);
    const Vector2 along = va::Scale(d, va::Dot(v, d));
    // This is along minus v, which flips the part of v across the tangent: in the example above
    // (-8, 0) becomes (8, 0) before bounce scales it.
    const Vector2 back = va::SubtractFrom(v, along);
    particle.velocity = va::Scale(va::Add(along, back), bounce);
    return WarpResult::Contact;
}

}  // namespace nimbrel
