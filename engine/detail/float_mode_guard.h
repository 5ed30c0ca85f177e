#pragma once

#include <cfloat>
#include <cstdint>

// The engine's rules are written for plain IEEE single precision: every float operation rounds
// to a 32-bit float, to nearest. Excess precision (the x87 unit without SSE) breaks that.
#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
// clang-format off
#error "Nimbrel needs float arithmetic in plain single precision (FLT_EVAL_METHOD 0): on 32-bit x86, build with -msse2 -mfpmath=sse"
// clang-format on
#endif
#if defined(__FAST_MATH__)
#error "Nimbrel's sources must not be compiled with -ffast-math: its results would change"
#endif

namespace nimbrel::detail {

// For its lifetime, the floating-point modes the engine's rules assume: round to nearest,
// subnormals kept (no flush-to-zero, no denormals-are-zero), every exception masked. The
// caller's modes come back on destruction. A caller in those modes already pays one read of
// the control register; one in other modes (a program linked with -ffast-math runs with
// flush-to-zero) pays a write on entry and one on exit. x86 (MXCSR) and aarch64 (FPCR) have
// such modes; elsewhere the guard does nothing.
//
// Every engine entry point that computes (Step, Emit, drawing, the colour query, filling
// vertices) holds one; nested guards find the modes set and write nothing.
class FloatModeGuard {
  public:
    FloatModeGuard() noexcept;
    ~FloatModeGuard();
    FloatModeGuard(const FloatModeGuard&) = delete;
    FloatModeGuard& operator=(const FloatModeGuard&) = delete;

  private:
    std::uint64_t saved = 0;
    bool changed = false;
};

}  // namespace nimbrel::detail
