#pragma once

// Checks of the engine's invariants at run time. NIMBREL_CHECKS (the CMake option of that name,
// on in the dev and asan presets) turns them on; without it they compile to nothing, and their
// conditions are not evaluated. A failed check is a fault of the engine or of a warp that
// breaks its contract: it prints where and what to standard error and aborts.

#if defined(NIMBREL_CHECKS)
#define NIMBREL_CHECKS_ON 1
#else
#define NIMBREL_CHECKS_ON 0
#endif

namespace nimbrel::detail {

[[noreturn]] void CheckFailed(const char* file, int line, const char* condition, const char* what);

}  // namespace nimbrel::detail

// NIMBREL_ASSERT(condition, what): what, a C string, says what was found.
#if NIMBREL_CHECKS_ON
#define NIMBREL_ASSERT(condition, what) \
    ((condition) ? static_cast<void>(0) \
                 : ::nimbrel::detail::CheckFailed(__FILE__, __LINE__, #condition, (what)))
#else
#define NIMBREL_ASSERT(condition, what) static_cast<void>(0)
#endif
