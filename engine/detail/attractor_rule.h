#pragma once

#include <cstdint>

#include <nimbrel/engine/particle.h>
#include <nimbrel/engine/vector2.h>
#include <nimbrel/engine/warps/sw_point_attractor.h>

namespace nimbrel::detail {

struct PairGeometry;

// The point attractor's rule, from its settings as values: what SW_PointAttractor::Apply does,
// and what SW_ParticleForces does with an attractor placed on each of many points in turn,
// without placing it. One copy of the rule, so that both give the same velocity bit for bit.

// The velocity change that an attractor at point makes on a particle at p; false, leaving
// change alone, when p lies outside the distance band. It does not depend on the velocity, so
// the changes of many points can be worked out before they are added up in order.
bool AttractorChange(const AttractorSettings& settings, Vector2 p, Vector2 point, Vector2& change);

// Adds changes 0 to count - 1 to velocity, in order, each sum rounded to float.
Vector2 AddChanges(Vector2 velocity, const float* changeX, const float* changeY,
                   std::int32_t count);

// Gives particle what Apply would with the attractor placed on each of the count points in
// turn: bit for bit the same velocity.
void ApplyFromEach(const AttractorSettings& settings, Particle& particle, const Vector2* points,
                   std::int32_t count);
// Gives each of particles[0] to particles[count - 1] what Apply of an attractor at point would:
// bit for bit the same velocity, the changes of many particles worked out at once.
void ApplyToEachParticle(const AttractorSettings& settings, Vector2 point, Particle* particles,
                         std::int32_t count);
// Particles up to which TurnChanges works at once.
constexpr std::int32_t kTurnChunk = 64;
// For particles at (x[k], y[k]), k < n <= kTurnChunk, around a vortex at point with these
// settings: the distance to the point and, where the vortex acts, the velocity change that
// SW_Vortex::Apply adds, in SIMD lanes: the attractor's geometry turned a quarter (the tangent
// (-u.y, u.x) of the direction u from the point) and the strength not negated. Bit for bit
// Apply's change unless the distance is NaN (Apply measures it twice).
void TurnChanges(const AttractorSettings& settings, Vector2 point, const float* x, const float* y,
                 std::int32_t n, float* distance, float* changeX, float* changeY);
// The same from the count points' measured geometry around the particle, which attractors
// acting on it from the same points can share.
void ApplyMeasured(const AttractorSettings& settings, Particle& particle, const PairGeometry& pairs,
                   std::int32_t count);

}  // namespace nimbrel::detail
