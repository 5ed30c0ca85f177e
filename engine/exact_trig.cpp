/*
 * Computes sine and cosine by reducing the angle to a remainder around the nearest multiple of pi
 * / 2, evaluating two polynomials there and picking and signing them by quadrant.
 */
#include <nimbrel/engine/exact_trig.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include <nimbrel/engine/detail/float_mode_guard.h>

namespace nimbrel {

SinCos ExactSinCos(double angle) {
    using namespace exact_trig;
    const detail::FloatModeGuard floatMode;
    // Infinity minus itself is NaN, so this one test catches infinities as well as NaN.
    if (!(angle - angle == 0.0)) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return {nan, nan};
    }
    double a = angle;
    if (a > 1048576.0 || a < -1048576.0) {
        a = std::fmod(a, kTwoPi);
    }
    // |a| <= 2^20, so the sum lies well inside the 64-bit range before it is truncated.
    const std::int64_t k = static_cast<std::int64_t>(a * kTwoOverPi + (a < 0.0 ? -0.5 : 0.5));
    const double kd = static_cast<double>(k);
    const double r = (a - kd * kPiOver2High) - kd * kPiOver2Low;
    const double z = r * r;
    const double s = r + (r * z) * (S1 + z * (S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)))));
    const double c =
        (1.0 - 0.5 * z) + (z * z) * (C1 + z * (C2 + z * (C3 + z * (C4 + z * (C5 + z * C6)))));
    // The mask also works for negative k: -1 gives 3. For angle 3.0, k is 2 and r about -0.1416,
    // so the sine is -s, about 0.1411.
    switch (k & 3) {
        case 0:
            return {s, c};
        case 1:
            return {c, -s};
        case 2:
            return {-s, -c};
        default:
            return {-c, s};
    }
}

SinCosF ExactSinCosF(float angle) {
    const SinCos both = ExactSinCos(static_cast<double>(angle));
    return {static_cast<float>(both.sin), static_cast<float>(both.cos)};
}

}  // namespace nimbrel
