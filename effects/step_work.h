#pragma once

#include <cstdint>

#include <nimbrel/effects/effect_description.h>

namespace nimbrel {

// The most work one step of a scene can ask for, in units of about 5 ns of one core, worked out
// from its description alone. Each emitter E of capacity C(E) adds
//   C(E) * (9 + the sum of its listed warps' costs + 1 with a child + 9 for each of on_death
//   and on_hit) + 8 * C(child) with a child + 8 * C(target) for each event's target
// (a step emits, at 8 a particle, and visits, at 1, at most C(E) particles; a child is fired at
// each and fills at most its own pool). A listed warp costs, per particle: ceil(C(source) /
// stride) for particle_forces (every source may be in range), 10 for deflector_line (up to
// three collision passes, each a segment test), 5 for turbulence, 4 for vortex, 3 for
// deflector_circle, 1 for field, speed_multiplier, point_attractor, drag and the kill zones.
// Every particle is counted as live and every source as in range: the bound holds whatever the
// particles do.
std::int64_t StepWork(const EffectObject& emitter, const EffectDescription& description);

// About a second of one core per step (measured worst: deflector lines hit by every particle).
inline constexpr std::int64_t kMaxStepWork = 200'000'000;

// prewarm_steps may cost this many bounded steps in all: about 10 seconds of one core.
inline constexpr std::int64_t kPrewarmSteps = 10;
// Throws EffectError, at the emitter that passes it, when the scene's step work (the sum of
// StepWork over its emitters) exceeds maxStepWork, and at prewarm_steps when that many steps
// of it exceed kPrewarmSteps times maxStepWork.
void CheckStepWork(const EffectDescription& description, std::int64_t maxStepWork);

}  // namespace nimbrel
