#pragma once

#include <bit>
#include <cstdint>

namespace nimbrel::detail {

// The engine's NaN: an operation on operands none of which is NaN that makes a NaN (inf - inf,
// 0 * inf, inf / inf, ...) gives 0xFFC00000, x86's default NaN, on every machine; a NaN made
// from a NaN operand carries that operand's NaN, as every processor carries it. aarch64 (and
// WebAssembly on it) makes 0x7FC00000 where x86 makes 0xFFC00000: the rule is written out
// there. Branch-free, so that SIMD loops keep their form.
constexpr std::uint32_t kMadeNaN = 0xFFC00000u;

#if !defined(NIMBREL_PLAIN_CXX) && (defined(__x86_64__) || defined(__i386__)) && !defined(__wasm__)
#define NIMBREL_MADE_NAN_BY_HARDWARE 1
#else
#define NIMBREL_MADE_NAN_BY_HARDWARE 0
#endif

// The written-out rule: result, made from operands of which none was NaN when ordered is set.
inline float MadeNaNWrittenOut(float result, bool ordered) {
    const std::uint32_t made = ((result != result) & ordered) ? ~0u : 0u;
    return std::bit_cast<float>((std::bit_cast<std::uint32_t>(result) & ~made) | (kMadeNaN & made));
}

// result, of an operation on a and b, under the rule.
inline float MadeNaN(float result, float a, float b) {
#if NIMBREL_MADE_NAN_BY_HARDWARE
    (void)a;
    (void)b;
    return result;
#else
    return MadeNaNWrittenOut(result, (a == a) & (b == b));
#endif
}

// The same for an operation on four operands (the dot product's).
inline float MadeNaN(float result, float a, float b, float c, float d) {
#if NIMBREL_MADE_NAN_BY_HARDWARE
    (void)a;
    (void)b;
    (void)c;
    (void)d;
    return result;
#else
    return MadeNaNWrittenOut(result, (a == a) & (b == b) & (c == c) & (d == d));
#endif
}

}  // namespace nimbrel::detail
