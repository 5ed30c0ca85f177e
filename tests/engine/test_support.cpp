/*
 * Backs exact float checks and scripted engine steps for the tests. The comparisons decide on raw
 * bits and build text only on failure. The draw helpers replay a separate generator, so counting
 * consumes nothing from the thread's own source.
 */
#include "tests/engine/test_support.h"

#include <algorithm>
#include <cstdio>

#include <nimbrel/engine/random_range.h>

namespace nimbrel::test {

namespace {

// Nine significant digits tell any two finite floats apart; the bits also separate NaNs, which
// print alike.
std::string Describe(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9g (bits 0x%08x)", static_cast<double>(value), Bits(value));
    return text;
}

}  // namespace

::testing::AssertionResult SameFloat(const char* expectedText, const char* actualText,
                                     float expected, float actual) {
    if (Bits(expected) == Bits(actual)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << actualText << ": expected " << expectedText << " = "
                                         << Describe(expected) << ", got " << Describe(actual);
}

::testing::AssertionResult SameVector(const char* expectedText, const char* actualText,
                                      const Vector2& expected, const Vector2& actual) {
    if (Bits(expected.x) == Bits(actual.x) && Bits(expected.y) == Bits(actual.y)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << actualText << ": expected " << expectedText << " = (" << Describe(expected.x) << ", "
           << Describe(expected.y) << "), got (" << Describe(actual.x) << ", " << Describe(actual.y)
           << ")";
}

std::vector<std::int32_t> FreshDraws(int count) {
    RandomSource source;
    std::vector<std::int32_t> draws;
    for (int i = 0; i < count; ++i) {
        draws.push_back(source.NextDraw());
    }
    return draws;
}

int DrawsMadeBy(const std::function<void()>& work) {
    constexpr int kMaxDraws = 100000;
    RandomSource walk;
    // Start the copy where the thread's source stands, before work advances it.
    walk.SetState(ThreadRandomSource().State());
    work();
    const std::uint32_t after = ThreadRandomSource().State();
    // Step the copy until it reaches the final state: no draws gives 0, and exactly 100000 still
    // counts.
    for (int draws = 0; draws <= kMaxDraws; ++draws) {
        if (walk.State() == after) {
            return draws;
        }
        walk.NextDraw();
    }
    return -1;
}

WarpResult ScriptedWarp::Apply(Particle& particle) {
    // Recorded before onApply and push can change it.
    seenVelocities.push_back(particle.velocity);
    if (journal != nullptr) {
        journal->push_back(Name());
    }
    if (onApply) {
        onApply(particle);
    }
    // Added to whatever velocity onApply left.
    particle.velocity = particle.velocity.Add(push);
    WarpResult result = WarpResult::Applied;
    if (!script.empty()) {
        // With a script of two results, calls 0, 1, 2 pick entries 0, 1, 1; an empty script keeps
        // Applied.
        result =
            script[static_cast<std::size_t>(calls) < script.size() ? static_cast<std::size_t>(calls)
                                                                   : script.size() - 1];
    }
    ++calls;
    return result;
}

}  // namespace nimbrel::test
