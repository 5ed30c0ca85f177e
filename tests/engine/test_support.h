#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <nimbrel/engine/particle.h>
#include <nimbrel/engine/space_warp.h>
#include <nimbrel/engine/vector2.h>

namespace nimbrel::test {

inline std::uint32_t Bits(float value) {
    return std::bit_cast<std::uint32_t>(value);
}
inline float FromBits(std::uint32_t bits) {
    return std::bit_cast<float>(bits);
}

// Exact comparison by bit pattern: tells -0 from 0, and a NaN matches a NaN of the same bits.
::testing::AssertionResult SameFloat(const char* expectedText, const char* actualText,
                                     float expected, float actual);
::testing::AssertionResult SameVector(const char* expectedText, const char* actualText,
                                      const Vector2& expected, const Vector2& actual);

#define EXPECT_SAME_FLOAT(expected, actual) \
    EXPECT_PRED_FORMAT2(::nimbrel::test::SameFloat, expected, actual)
#define EXPECT_SAME_VECTOR(expected, actual) \
    EXPECT_PRED_FORMAT2(::nimbrel::test::SameVector, expected, actual)

// Runs work on a new thread and returns what work returned: for tests of what belongs to a
// thread, its floating-point environment and its own random source (ThreadRandomSource, at the
// default state on a new thread). Emitters draw from a RandomSource given to them instead.
template <class Work>
auto OnFreshThread(Work work) -> decltype(work()) {
    using Result = decltype(work());
    if constexpr (std::is_void_v<Result>) {
        std::thread(work).join();
    } else {
        Result result{};
        std::thread([&] { result = work(); }).join();
        return result;
    }
}

// The first count draws of a source at the default state (those of a fresh thread too).
std::vector<std::int32_t> FreshDraws(int count);

// How many random draws work makes from the calling thread's source (what emitters given no
// source draw from), counted exactly from its state before and after. -1 beyond 100000.
int DrawsMadeBy(const std::function<void()>& work);

// A warp for driving the step: returns the results of its script in order (the last one repeats
// once the script runs out), adds push to the velocity on every call, counts its calls and keeps
// the velocity it was given each time. If journal is set, appends its label to it on every call.
class ScriptedWarp final : public SpaceWarp {
  public:
    ScriptedWarp(const char* label, bool collision, std::vector<WarpResult> script = {})
        : SpaceWarp(label, collision ? WarpKind::Collision : WarpKind::Force),
          script(std::move(script)) {}

    WarpResult Apply(Particle& particle) override;

    // Forgets the calls made so far, so that the script starts over.
    void Restart() {
        calls = 0;
        seenVelocities.clear();
    }

    std::vector<WarpResult> script;
    Vector2 push;
    std::vector<std::string>* journal = nullptr;
    std::function<void(Particle&)> onApply;
    int calls = 0;
    std::vector<Vector2> seenVelocities;
};

}  // namespace nimbrel::test
