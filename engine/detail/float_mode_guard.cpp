#include <nimbrel/engine/detail/float_mode_guard.h>

// WebAssembly has one floating-point mode, the engine's (round to nearest, subnormals kept), and
// Emscripten's SSE headers have no MXCSR: its build takes the last branch, which does nothing.
#if defined(__x86_64__) || (defined(__SSE__) && !defined(__EMSCRIPTEN__))
#include <xmmintrin.h>
#endif

namespace nimbrel::detail {

namespace {

#if defined(__x86_64__) || (defined(__SSE__) && !defined(__EMSCRIPTEN__))
// MXCSR: bits 0-5 are the sticky exception flags, which say what happened and select nothing;
// 0x1F80 masks every exception, rounds to nearest and keeps subnormals.
constexpr std::uint64_t kFlagBits = 0x3F;
constexpr std::uint64_t kEngineMode = 0x1F80;
std::uint64_t ReadMode() {
    return _mm_getcsr();
}
void WriteMode(std::uint64_t mode) {
    _mm_setcsr(static_cast<unsigned>(mode));
}
#elif defined(__aarch64__)
// FPCR holds only controls: 0 rounds to nearest, keeps subnormals and NaN payloads, and traps
// nothing.
constexpr std::uint64_t kFlagBits = 0;
constexpr std::uint64_t kEngineMode = 0;
std::uint64_t ReadMode() {
    std::uint64_t mode = 0;
    __asm__ volatile("mrs %0, fpcr" : "=r"(mode));
    return mode;
}
void WriteMode(std::uint64_t mode) {
    __asm__ volatile("msr fpcr, %0" : : "r"(mode));
}
#else
constexpr std::uint64_t kFlagBits = 0;
constexpr std::uint64_t kEngineMode = 0;
std::uint64_t ReadMode() {
    return kEngineMode;
}
void WriteMode(std::uint64_t) {}
#endif

}  // namespace

FloatModeGuard::FloatModeGuard() noexcept : saved(ReadMode()) {
    if ((saved & ~kFlagBits) != kEngineMode) {
        changed = true;
        WriteMode(kEngineMode | (saved & kFlagBits));
    }
}

FloatModeGuard::~FloatModeGuard() {
    if (changed) {
        // The exceptions raised meanwhile stay raised, as they would without the guard.
        WriteMode(saved | (ReadMode() & kFlagBits));
    }
}

}  // namespace nimbrel::detail
