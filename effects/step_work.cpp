/*
 * Works out, from the description alone, an upper bound on what one step can cost, and refuses a
 * scene that goes past its limit. A table built once per check holds the capacity of each emitter
 * name and the per-particle cost of each warp name, so that costing an emitter takes lookups
 * instead of searches. The check adds up the emitters in description order, then holds the total
 * times the prewarm steps against a second, larger bound. Sums and products stop at a ceiling
 * instead of overflowing, so a huge capacity still compares as too much.
 */
#include <nimbrel/effects/step_work.h>

#include <algorithm>
#include <map>
#include <string>

namespace nimbrel {

namespace {

// Sums saturate: a bound far past any limit needs no exact value.
constexpr std::int64_t kSaturated = INT64_MAX / 4;

// A warp type not in the table (not measured yet) counts as the dearest measured one.
constexpr std::int64_t kUnmeasuredWarpCost = 10;
constexpr std::int64_t kEmissionCost = 8;
constexpr std::int64_t kVisitCost = 1;

// With both operands at most kSaturated, the raw sum is at most half of INT64_MAX, so it cannot
// overflow before it is capped.
std::int64_t Add(std::int64_t a, std::int64_t b) {
    return std::min(a + b, kSaturated);
}

// For factors of zero or more. The division tests the product before it is formed, since signed
// overflow would be undefined; a zero factor skips it.
std::int64_t Multiply(std::int64_t a, std::int64_t b) {
    if (a != 0 && b > kSaturated / a) {
        return kSaturated;
    }
    return std::min(a * b, kSaturated);
}

// An emitter without the key counts as capacity 0. A value that is present must hold at least one
// integer.
std::int64_t CapacityOf(const EffectObject& emitter) {
    const EffectValue* capacity = emitter.Find("capacity");
    return capacity != nullptr ? capacity->integers[0] : 0;
}

// The capacities of the emitters and the visits per particle of the warps, by name, looked up
// once: a large file lists many names.
class WorkTable {
  public:
    explicit WorkTable(const EffectDescription& description) {
        for (const EffectObject& emitter : description.emitters) {
            capacities.emplace(emitter.name, CapacityOf(emitter));
        }
        // The warps come second because the cost of particle_forces reads the capacities filled
        // above. In both maps the first of two equal names stays.
        for (const EffectObject& warp : description.warps) {
            warpVisits.emplace(warp.name, Visits(warp));
        }
    }

    std::int64_t Capacity(const std::string& emitter) const {
        const auto found = capacities.find(emitter);
        return found != capacities.end() ? found->second : 0;
    }

    // For example, capacity 100 with a drag and a vortex and a child of capacity 50: 8 + 1 + 1 + 4
    // + 1 = 15 per particle, so 100 * 15 + 50 * 8 = 1900 units.
    std::int64_t StepWork(const EffectObject& emitter) const {
        std::int64_t perParticle = kEmissionCost + kVisitCost;
        if (const EffectValue* warps = emitter.Find("warps")) {
            for (const std::string& name : warps->names) {
                const auto found = warpVisits.find(name);
                perParticle = Add(perParticle,
                                  found != warpVisits.end() ? found->second : kUnmeasuredWarpCost);
            }
        }
        // Holds units, not a count: pools that others fill are added once, outside the product
        // with this emitter's own capacity.
        std::int64_t childParticles = 0;
        if (const EffectValue* child = emitter.Find("child")) {
            perParticle = Add(perParticle, kVisitCost);
            childParticles = Multiply(Capacity(child->text), kEmissionCost);
        }
        // An event records its particle and sets off one batch, which fills at most the
        // target's pool (a batch into a full pool stops at its first particle).
        for (const char* key : {"on_death", "on_hit"}) {
            if (const EffectValue* event = emitter.Find(key)) {
                perParticle = Add(perParticle, kVisitCost + kEmissionCost);
                for (const EffectField& field : event->fields) {
                    // Other fields of the event cost nothing; an event that names no known emitter
                    // still pays its share per particle.
                    if (field.key == "emitter") {
                        childParticles = Add(childParticles,
                                             Multiply(Capacity(field.value.text), kEmissionCost));
                    }
                }
            }
        }
        return Add(Multiply(CapacityOf(emitter), perParticle), childParticles);
    }

  private:
    std::int64_t Visits(const EffectObject& warp) const {
        static const std::map<std::string, std::int64_t, std::less<>> kCosts = {
            {"field", 1},
            {"speed_multiplier", 1},
            {"point_attractor", 1},
            {"drag", 1},
            {"kill_box", 1},
            {"kill_circle", 1},
            {"vortex", 4},
            {"turbulence", 5},
            {"deflector_circle", 3},
            {"deflector_line", 10},
        };
        // Handled ahead of the table because its cost follows from the source's pool, not from the
        // type alone.
        if (warp.type == "particle_forces") {
            const EffectValue* source = warp.Find("emitter");
            const std::int64_t sources = source != nullptr ? Capacity(source->text) : 0;
            const EffectValue* strideValue = warp.Find("stride");
            // A stride below 1 counts as 1, which also keeps the division below from dividing by
            // zero.
            const std::int64_t stride =
                strideValue != nullptr ? std::max<std::int64_t>(strideValue->integers[0], 1) : 1;
            // Rounds up: 100 sources at stride 3 give 102 / 3 = 34 visits.
            return (sources + stride - 1) / stride;
        }
        const auto found = kCosts.find(warp.type);
        return found != kCosts.end() ? found->second : kUnmeasuredWarpCost;
    }

    std::map<std::string, std::int64_t, std::less<>> capacities;
    std::map<std::string, std::int64_t, std::less<>> warpVisits;
};

}  // namespace

// Builds the whole table for a single emitter; a loop over emitters should share one table, as
// CheckStepWork does.
std::int64_t StepWork(const EffectObject& emitter, const EffectDescription& description) {
    return WorkTable(description).StepWork(emitter);
}

void CheckStepWork(const EffectDescription& description, std::int64_t maxStepWork) {
    const WorkTable table(description);
    std::int64_t work = 0;
    for (const EffectObject& emitter : description.emitters) {
        work = Add(work, table.StepWork(emitter));
        // Tested after each emitter, so that the error points at the one that takes the running
        // sum past the bound. A sum equal to the bound passes.
        if (work > maxStepWork) {
            // At the ceiling the true sum is no longer known, so the message gives only a lower
            // limit.
            const std::string shown = work >= kSaturated ? "more than " + std::to_string(kSaturated)
                                                         : std::to_string(work);
            throw EffectError(description.file, emitter.where,
                              "a step may cost " + shown +
                                  " units with the emitters so far, more than the "
                                  "bound of " +
                                  std::to_string(maxStepWork) +
                                  " (see the step cost in docs/effect-files.md)");
        }
    }
    // The steps of prewarm_steps are paid for when the scene is built.
    const std::int64_t warming =
        Multiply(work, std::max<std::int64_t>(description.prewarmSteps, 0));
    // At kMaxStepWork this is 2,000,000,000 units: a scene of 50,000,000 units a step may prewarm
    // 40 steps. A negative step count warms nothing.
    const std::int64_t warmingBound = Multiply(maxStepWork, kPrewarmSteps);
    if (warming > warmingBound) {
        throw EffectError(description.file, description.prewarmWhere,
                          std::to_string(description.prewarmSteps) + " steps of " +
                              std::to_string(work) + " units may cost more than the bound of " +
                              std::to_string(warmingBound) +
                              " for prewarm_steps (see the step cost in docs/effect-files.md)");
    }
}

}  // namespace nimbrel
