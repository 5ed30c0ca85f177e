#pragma once

// Every compiler extension and intrinsic the engine uses, in one place, each with a plain C++
// fallback that gives the same results bit for bit. Defining NIMBREL_PLAIN_CXX (the CMake option
// NIMBREL_PLAIN_CXX) builds the engine with the fallbacks only; a test compares the two builds.

#if !defined(NIMBREL_PLAIN_CXX) && (defined(__GNUC__) || defined(__clang__))
#define NIMBREL_GNU_EXTENSIONS 1
#else
#define NIMBREL_GNU_EXTENSIONS 0
#endif

#if !defined(NIMBREL_PLAIN_CXX) && defined(__SSE2__)
#define NIMBREL_SSE2 1
#include <emmintrin.h>
#else
#define NIMBREL_SSE2 0
#endif

// Pointers that do not alias, so that loops over them can be turned into SIMD.
#if NIMBREL_GNU_EXTENSIONS
#define NIMBREL_RESTRICT __restrict
#else
#define NIMBREL_RESTRICT
#endif

// A function kept out of line: every caller runs the very same instructions.
#if NIMBREL_GNU_EXTENSIONS && !defined(__clang__)
#define NIMBREL_ONE_COPY __attribute__((noinline, noclone))
#elif NIMBREL_GNU_EXTENSIONS
#define NIMBREL_ONE_COPY __attribute__((noinline))
#else
#define NIMBREL_ONE_COPY
#endif

// A function always inlined into its callers: for the step's phases, which are functions for
// the reader, not for the machine.
#if NIMBREL_GNU_EXTENSIONS
#define NIMBREL_INLINE inline __attribute__((always_inline))
#else
#define NIMBREL_INLINE inline
#endif

#include <bit>
#include <cstdint>

#include <nimbrel/engine/detail/made_nan.h>

namespace nimbrel::detail {

// a + b, a first. When both hold a NaN, which of the two the sum keeps depends on the order of
// the operands, and a compiler swaps them freely. x86 keeps the first's, made quiet: in x86 code
// one instruction fixes the order; elsewhere the rule is written out.
inline float AddInOrder(float a, float b) {
#if NIMBREL_GNU_EXTENSIONS && defined(__x86_64__)
    asm("addss %1, %0" : "+x"(a) : "xm"(b));
    return a;
#else
    constexpr std::uint32_t kQuiet = 0x00400000u;
    if (a != a) {
        return std::bit_cast<float>(std::bit_cast<std::uint32_t>(a) | kQuiet);
    }
    if (b != b) {
        return std::bit_cast<float>(std::bit_cast<std::uint32_t>(b) | kQuiet);
    }
    return MadeNaN(a + b, a, b);
#endif
}

}  // namespace nimbrel::detail
