#pragma once

#include <cstdint>
#include <vector>

#include <nimbrel/effects/detail/effect_types.h>
#include <nimbrel/effects/detail/scene_assembly.h>
#include <nimbrel/engine/spot_emitter.h>

namespace nimbrel {

// The spot emitter's keys, which every emitter type has, and what they set.
std::vector<KeySpec> SpotKeys();
std::int32_t WarpSlotsOf(const EffectObject& object);
void CheckSpotKeys(const EffectObject& object, const EffectDescription& description);
void ApplySpotKeys(const EffectObject& object, SceneAssembly& assembly, SpotEmitter& emitter);

// Makes the current emitter as an EmitterType (a SpotEmitter or one derived from it) with the
// spot emitter's keys applied.
template <class EmitterType>
EmitterType& MakeSpotLike(const EffectObject& object, SceneAssembly& assembly) {
    auto& emitter = assembly.MakeEmitter<EmitterType>(
        object.name.c_str(), static_cast<std::int32_t>(object.Get("capacity").integers[0]),
        WarpSlotsOf(object));
    ApplySpotKeys(object, assembly, emitter);
    return emitter;
}

// Emission over time (rate, bursts, duration, lifetime_spread) and looks (gradient, size,
// alpha, shape, blend_mode, and the figure looks and variation of particle_figure.h and
// particle_variation.h): keys of every emitter type, part of SpotKeys.
std::vector<KeySpec> EmissionAndLookKeys();
// Stops in order; throws EffectError at the stop that comes too early.
void CheckEmissionAndLook(const EffectObject& object, const EffectDescription& description);
void ApplyEmissionAndLook(const EffectObject& object, Emitter& emitter);

// The warp types vortex, turbulence, drag, kill_box, kill_circle and deflector_circle, and the
// emitter types line, rect and ring, appended to the format's tables.
void AppendExtendedWarpTypes(std::vector<ObjectTypeSpec>& types);
void AppendShapedEmitterTypes(std::vector<ObjectTypeSpec>& types);

}  // namespace nimbrel
