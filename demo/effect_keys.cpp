/*
 * Turns key presses into scene changes, preferring what the effect file defines and otherwise
 * using the plain emit or blend toggle of frame.h. The press functions lock the scene themselves,
 * so their caller must not hold the lock, while EffectKeysLine expects it to be held.
 */
#include "demo/effect_keys.h"

#include <memory>
#include <mutex>

#include "demo/frame.h"

namespace nimbrel {

void PressReturn(WaterDemo& demo) {
    {
        const std::lock_guard<std::mutex> lock(demo.SceneLock);
        if (EffectScene* effect = demo.Effect(); effect != nullptr && effect->HasBursts()) {
            effect->Trigger();
            return;
        }
    }
    // Called after the block has released the lock: EmitOnce takes the same non-recursive mutex
    // and would deadlock inside it.
    EmitOnce(demo);
}

void PressSpace(WaterDemo& demo) {
    {
        const std::lock_guard<std::mutex> lock(demo.SceneLock);
        // False means nothing was toggled here, and the press falls through to ToggleBlend.
        if (EffectScene* effect = demo.Effect(); effect != nullptr && effect->ToggleFileBlend()) {
            return;
        }
    }
    ToggleBlend(demo);
}

void PressRestart(WaterDemo& demo) {
    // In place, under the lock: the step must not run meanwhile. Without an effect R does
    // nothing.
    const std::lock_guard<std::mutex> lock(demo.SceneLock);
    if (EffectScene* effect = demo.Effect()) {
        effect->Restart();
    }
}

void PressPause(WaterDemo& demo) {
    const std::lock_guard<std::mutex> lock(demo.SceneLock);
    if (demo.Effect() != nullptr) {
        // Inverting takes a load and a store; the lock keeps two presses from interleaving between
        // them.
        demo.Paused.store(!demo.Paused.load());
    }
}

std::string EffectKeysLine(WaterDemo& demo) {
    const EffectScene* effect = demo.Effect();
    if (effect == nullptr) {
        return {};
    }
    std::string line = effect->HasBursts() ? "Return: bursts" : "Return: emit";
    line += effect->BlendsInFile() ? "  Space: blending (its blending emitters)"
                                   : "  Space: blending (every emitter)";
    line += "  R: restart  P: pause";
    if (demo.Paused.load()) {
        line += "  -- paused";
    }
    return line;
}

}  // namespace nimbrel
