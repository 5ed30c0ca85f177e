/*
 * Reports a failed check on standard error, then aborts; the flush comes first because abort need
 * not flush streams.
 */
#include <nimbrel/engine/detail/checks.h>

#include <cstdio>
#include <cstdlib>

namespace nimbrel::detail {

void CheckFailed(const char* file, int line, const char* condition, const char* what) {
    std::fprintf(stderr, "nimbrel: check failed at %s:%d: %s (%s)\n", file, line, what, condition);
    std::fflush(stderr);
    std::abort();
}

}  // namespace nimbrel::detail
