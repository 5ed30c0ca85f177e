#pragma once

#include <cstdint>

#include <nimbrel/effects/detail/scene_assembly.h>
#include <nimbrel/effects/effect_description.h>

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
        assembly.Follow([&warp](Vector2 point) { warp.SetPosition(point); },
                        [&warp] { return warp.Position(); }, *follow);
        return;
    }
    const Vector2 filePosition(position.numbers[0], position.numbers[1]);
    const float maxRange = warp.MaxRange();
    const float minRange = warp.MinRange();
    assembly.OnPlace([&warp, filePosition, maxRange, minRange](const Placement& placement) {
        warp.SetPosition(placement.Map(filePosition));
        // A negative range is no limit, whatever the scale.
        warp.MaxRange() = maxRange >= 0.0f ? placement.Length(maxRange) : maxRange;
        warp.MinRange() = minRange >= 0.0f ? placement.Length(minRange) : minRange;
    });
}

}  // namespace nimbrel
