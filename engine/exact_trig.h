#pragma once

namespace nimbrel {

// Sine and cosine that give the same bits on every build and every C library, for the rules
// that turn things (placing an effect, turning a sprite): only IEEE double additions,
// subtractions, multiplications and one fmod, each rounded to nearest, never fused.
//
// The rule, for a finite angle a (radians):
// 1. When |a| > 2^20, a = fmod(a, kTwoPi) first (fmod is exact).
// 2. k = the integer nearest a * (2 / pi) (halves away from zero): k = trunc(a * kTwoOverPi
//    + (a < 0 ? -0.5 : 0.5)), |k| <= 2^20 + 1.
// 3. r = (a - k * kPiOver2High) - k * kPiOver2Low: kPiOver2High has 33 significant bits, so
//    k * kPiOver2High is exact; |r| <= pi / 4 plus a rounding.
// 4. With z = r * r:
//      sin r = r + (r * z) * (S1 + z * (S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)))))
//      cos r = (1 - 0.5 * z) + (z * z) * (C1 + z * (C2 + z * (C3 + z * (C4 + z * (C5 + z * C6)))))
//    evaluated left to right as written, the coefficients below.
// 5. By k mod 4 = 0, 1, 2, 3: (sin a, cos a) = (sin r, cos r), (cos r, -sin r),
//    (-sin r, -cos r), (-cos r, sin r).
// So ExactSin(0) = 0 and ExactCos(0) = 1 exactly, and both lie within 1e-15 of the true values
// for |a| <= 2^20; past that the reduction by the double nearest 2 pi drifts (the same bits
// still, no longer close). A NaN or infinite angle gives NaN for both.
struct SinCos {
    double sin;
    double cos;
};

SinCos ExactSinCos(double angle);
inline double ExactSin(double angle) {
    return ExactSinCos(angle).sin;
}
inline double ExactCos(double angle) {
    return ExactSinCos(angle).cos;
}

// The same for a float angle: the double results, each rounded once to the nearest float.
struct SinCosF {
    float sin;
    float cos;
};
SinCosF ExactSinCosF(float angle);

namespace exact_trig {
inline constexpr double kTwoPi = 6.28318530717958623200e+00;
inline constexpr double kTwoOverPi = 6.36619772367581382433e-01;
inline constexpr double kPiOver2High = 1.57079632673412561417e+00;
inline constexpr double kPiOver2Low = 6.07710050650619224932e-11;
inline constexpr double S1 = -1.66666666666666324348e-01;
inline constexpr double S2 = 8.33333333332248946124e-03;
inline constexpr double S3 = -1.98412698298579493134e-04;
inline constexpr double S4 = 2.75573137070700676789e-06;
inline constexpr double S5 = -2.50507602534068634195e-08;
inline constexpr double S6 = 1.58969099521155010221e-10;
inline constexpr double C1 = 4.16666666666666019037e-02;
inline constexpr double C2 = -1.38888888888741095749e-03;
inline constexpr double C3 = 2.48015872894767294178e-05;
inline constexpr double C4 = -2.75573143513906633035e-07;
inline constexpr double C5 = 2.08757232129817482790e-09;
inline constexpr double C6 = -1.13596475577881948265e-11;
}  // namespace exact_trig

}  // namespace nimbrel
