/*
 * Decides how many particles each step emits, using integers only once the rate is set. SetRate
 * and AddBurst configure the schedule; Advance then combines the rate's carry with the bursts due.
 * Progress is just step and carry, so RestoreProgress resumes a schedule that has the same
 * settings.
 */
#include <nimbrel/engine/emission_schedule.h>

#include <limits>
#include <stdexcept>

namespace nimbrel {

namespace {

constexpr std::uint64_t kOneParticle = std::uint64_t{1} << 32;

bool Fires(const Burst& burst, std::int64_t step) {
    if (step < burst.atStep) {
        return false;
    }
    const std::int64_t since = step - burst.atStep;
    if (burst.every == 0) {
        return since == 0 && burst.times != 0;
    }
    if (since % burst.every != 0) {
        return false;
    }
    // With atStep 10, every 5 and times 3 it fires at 10, 15 and 20; at 25, 15 / 5 = 3 is no
    // longer below 3.
    return burst.times < 0 || since / burst.every < burst.times;
}

}  // namespace

void EmissionSchedule::SetRate(float particlesPerStep) {
    // Written as a negation so that NaN, which fails every comparison, is refused too.
    if (!(particlesPerStep >= 0.0f)) {
        throw std::invalid_argument("nimbrel::EmissionSchedule: the rate is negative or NaN");
    }
    const float held = particlesPerStep > kMaxRate ? kMaxRate : particlesPerStep;
    // Exact in double: a float times a power of two. At most 2^56, so the cast is in range.
    const double units = static_cast<double>(held) * static_cast<double>(kOneParticle);
    rate = held;
    rateUnits = static_cast<std::uint64_t>(units + 0.5);
}

bool EmissionSchedule::AddBurst(const Burst& burst) {
    if (burst.atStep < 0 || burst.count < 0 || burst.every < 0) {
        throw std::invalid_argument(
            "nimbrel::EmissionSchedule: a burst's step, count and repeat are 0 or more");
    }
    if (burstCount == kMaxBursts) {
        return false;
    }
    bursts[burstCount++] = burst;
    return true;
}

void EmissionSchedule::Restart() {
    step = 0;
    carry = 0;
}

void EmissionSchedule::RestoreProgress(std::int64_t stepsDone, std::uint64_t carried) {
    // Checked before either field is assigned, so a throw leaves the progress as it was.
    if (stepsDone < 0 || carried >= kOneParticle) {
        throw std::invalid_argument(
            "nimbrel::EmissionSchedule: a negative step or a carry of a whole particle");
    }
    step = stepsDone;
    carry = carried;
}

std::int32_t EmissionSchedule::Advance() {
    const std::int64_t s = step;
    // Stays at the largest value instead of overflowing.
    if (step < std::numeric_limits<std::int64_t>::max()) {
        ++step;
    }
    // The step has already been counted, but the carry is left alone.
    if (duration >= 0 && s >= duration) {
        return 0;
    }
    // At rate 0.75 the totals are 0.75, 1.5, 1.25 and 1.0 particles, so four steps emit 0, 1, 1,
    // 1.
    const std::uint64_t total = carry + rateUnits;
    carry = total % kOneParticle;
    std::int64_t count = static_cast<std::int64_t>(total / kOneParticle);
    for (std::int32_t b = 0; b < burstCount; ++b) {
        if (Fires(bursts[b], s)) {
            count += bursts[b].count;
        }
    }
    // The sum is kept in 64 bits, where eight of the largest bursts fit, and capped only here.
    const std::int64_t cap = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(count > cap ? cap : count);
}

}  // namespace nimbrel
