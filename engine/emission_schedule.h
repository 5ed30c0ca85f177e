#pragma once

#include <array>
#include <cstdint>

namespace nimbrel {

// A burst of count particles at step atStep, repeated every `every` steps (0: no repeat), times
// times in all (negative: without end; 0: never). Steps count from 0, the first step of the
// schedule.
struct Burst {
    std::int32_t atStep = 0;
    std::int32_t count = 0;
    std::int32_t every = 0;
    std::int32_t times = 1;
};

// Emission over time, driven by the emitter's step: a steady rate, up to 8 bursts and a
// duration. The step asks Advance once at its start and emits what it answers, so a replay of
// the same steps emits the same particles.
//
// The rule, for schedule step s (0, 1, ...; Restart goes back to 0):
// - when the duration is 0 or more and s >= duration: nothing;
// - otherwise the rate's part: the rate is held in units of 2^-32 particle per step, the float
//   rate times 2^32 rounded to the nearest unit (halves up; exact for every float rate of 2^-9
//   or more), and a carry below one particle is kept between steps: total = carry + units,
//   particles = total / 2^32, carry = total mod 2^32, all in unsigned 64-bit integers. So n
//   steps emit exactly floor(n * units / 2^32) particles, without drift;
// - plus the count of every burst that fires at s: s >= atStep, and s == atStep when every is
//   0, or else (s - atStep) mod every == 0 with (s - atStep) / every < times (times negative:
//   always);
// - the sum is capped at 2^31 - 1. The emitter emits until its pool is full.
class EmissionSchedule {
  public:
    static constexpr std::int32_t kMaxBursts = 8;
    // Largest rate, particles per step; higher rates (+infinity included) are held as this.
    static constexpr float kMaxRate = 16777216.0f;

    // Throws std::invalid_argument for a negative or NaN rate.
    void SetRate(float particlesPerStep);
    float Rate() const { return rate; }
    std::uint64_t RateUnits() const { return rateUnits; }

    // False, changing nothing, when 8 bursts are held. Throws std::invalid_argument for a
    // negative atStep, count or every.
    bool AddBurst(const Burst& burst);
    void ClearBursts() { burstCount = 0; }
    std::int32_t BurstCount() const { return burstCount; }
    const Burst& BurstAt(std::int32_t index) const { return bursts[index]; }

    // Steps during which the schedule emits; negative (the default) for no end.
    std::int32_t& Duration() { return duration; }
    std::int32_t Duration() const { return duration; }

    // Starts over from step 0 with no carry.
    void Restart();
    // Steps asked for so far.
    std::int64_t StepsDone() const { return step; }
    // The rate's part of a particle carried to the next step, in units of 2^-32.
    std::uint64_t Carry() const { return carry; }
    // Puts the schedule where StepsDone and Carry say, as a saved state holds them. Throws
    // std::invalid_argument for a negative step or a carry of a whole particle or more.
    void RestoreProgress(std::int64_t stepsDone, std::uint64_t carry);

    // The particles to emit in the next step; moves on by one step.
    std::int32_t Advance();

  private:
    float rate = 0.0f;
    std::uint64_t rateUnits = 0;
    std::uint64_t carry = 0;
    std::int64_t step = 0;
    std::int32_t duration = -1;
    std::int32_t burstCount = 0;
    std::array<Burst, kMaxBursts> bursts{};
};

}  // namespace nimbrel
