#pragma once

#include <string>

#include "demo/water_scene.h"

namespace nimbrel {

// The demo's keys as a player of effects. With the built-in scene they are Water's own: Return
// emits, Space toggles blending, R and P do nothing. With an effect file:
// - Return fires the effect's bursts (EffectScene::Trigger) when it has any, and emits
//   (EffectScene::Emit) otherwise, as for water.json;
// - Space toggles blending on the emitters the file makes blend (blend true, or a blend mode),
//   and leaves the others alone; an effect where none blends toggles every emitter, as Water;
// - R restarts the effect in place (EffectScene::Restart): the scene as just built (its own
//   random source afresh), where it was placed;
// - P pauses the simulation and resumes it; the frames go on.
// The script commands keep their own meanings (emit and space act on every emitter); these are
// for the window. Each takes the scene lock as it needs it.
void PressReturn(WaterDemo& demo);
void PressSpace(WaterDemo& demo);
void PressRestart(WaterDemo& demo);
void PressPause(WaterDemo& demo);

// The line the window shows at its bottom while an effect plays: what the keys do for
// it and whether it is paused. Empty for the built-in scene. Hold the scene lock.
std::string EffectKeysLine(WaterDemo& demo);

}  // namespace nimbrel
