#pragma once

#include <cstdint>

#include <nimbrel/effects/effect_description.h>
#include <nimbrel/effects/scene_assembly.h>

namespace nimbrel {

// The warps that act around a point (point_attractor, vortex) are read alike: position,
// strength and exponent for the constructor, then the ranges and the pointer to follow when
// the file gives them.
template <class Warp>
void BuildCentredWarp(const EffectObject& object, SceneAssembly& assembly) {
    const EffectValue& position = object.Get("position");
    auto& warp =
        assembly.MakeWarp<Warp>(object.name.c_str(), position.numbers[0], position.numbers[1],
                                object.Get("strength").numbers[0],
                                static_cast<std::int32_t>(object.Get("exponent").integers[0]));
    if (const EffectValue* maxRange = object.Find("max_range")) {
        warp.MaxRange() = maxRange->numbers[0];
    }
    if (const EffectValue* minRange = object.Find("min_range")) {
        warp.MinRange() = minRange->numbers[0];
    }
    if (const EffectValue* follow = object.Find("follow_pointer")) {
        assembly.Follow([&warp](Vector2 point) { warp.SetPosition(point); }, *follow);
    }
    // A follower of the pointer, or the attractor of a particle_forces warp, moves in play.
    assembly.OnRestart([&warp, position = warp.Position()] { warp.SetPosition(position); });
}

}  // namespace nimbrel
