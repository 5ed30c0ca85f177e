#pragma once

#include <cstdio>
#include <cstdlib>

// A broken invariant is a finding: say which one and where, then abort so that libFuzzer keeps
// the input as a crash.
#define NIMBREL_FUZZ_CHECK(condition, ...)                                              \
    do {                                                                                \
        if (!(condition)) {                                                             \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n  ", __FILE__, __LINE__, \
                         #condition);                                                   \
            std::fprintf(stderr, __VA_ARGS__);                                          \
            std::fprintf(stderr, "\n");                                                 \
            std::abort();                                                               \
        }                                                                               \
    } while (false)
