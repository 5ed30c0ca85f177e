#include "demo/water_scene.h"

#include <cstdio>

#include <nimbrel/platform/tick_count.h>

namespace nimbrel {

void WaterDemo::SetupSceneWithoutTimer() {
    FrameGate.SetInterval(kFrameIntervalMs);

    water.PositionX() = 50.0f;
    water.PositionY() = 75.0f;
    water.Speed() = 0.0f;
    water.SpeedSpread() = 0.003f;
    water.EmitCount() = 1;
    water.Lifetime() = 99999;
    // The full circle with both ends: one unit in the last place above the float nearest 2 pi.
    water.SetAngleRange(0.0f, 6.283186f);
    water.SetStartColor(0, 250, 250);
    water.SetEndColor(0, 150, 250);

    attrtIP.MaxRange() = 10.0f;
    repelIP.MaxRange() = 8.0f;
    pfr.Stride() = 1;
    pfa.Stride() = 1;

    // Every force warp comes before the first wall, so registration keeps this order. Nine slots
    // hold the eight warps: no registration can fail.
    water.AddWarp(&absorb1);
    water.AddWarp(&gravity);
    water.AddWarp(&pfa);
    water.AddWarp(&pfr);
    water.AddWarp(&airResistance);
    water.AddWarp(&wall1);
    water.AddWarp(&wall2);
    water.AddWarp(&wall3);
}

void WaterDemo::SetupScene() {
    SetupSceneWithoutTimer();
    SimTimer.SetInterval(kTickIntervalMs);
    SimTimer.ResetAfterCallback() = false;
    SimTimer.Start([this] { SimulationTick(); });
}

std::int32_t WaterDemo::SimulationTick() {
    std::int64_t particleCount = 0;
    {
        const std::lock_guard<std::mutex> lock(SceneLock);
        const std::uint32_t start = TickCount();
        SimStartTick.store(start);
        if (effect) {
            if (!Paused.load()) {
                effect->Step();
            }
        } else {
            water.Step();
        }
        SimDuration.store(TickCount() - start);
        particleCount = effect ? effect->ParticleCount() : water.ParticleCount();
    }
    char line[SharedStatusLine::kCapacity] = {};
    // Durations are unsigned, but the line shows every value as a signed 32-bit number (the
    // conversion is modular), which also bounds the line to 76 characters.
    const int written = std::snprintf(
        line, kStatusLimit, "%ld, X:%d, Y:%d, Sim:%ld, Draw:%ld", static_cast<long>(particleCount),
        static_cast<int>(MouseX.load()), static_cast<int>(MouseY.load()),
        static_cast<long>(static_cast<std::int32_t>(SimDuration.load())),
        static_cast<long>(static_cast<std::int32_t>(DrawDuration.load())));
    StatusLine.Store(line);
    return static_cast<std::int32_t>(written);
}

void WaterDemo::SetJobSystem(JobSystem* jobSystem) {
    const std::lock_guard<std::mutex> lock(SceneLock);
    jobs = jobSystem;
    if (effect) {
        effect->SetJobSystem(jobs);
    }
}

void WaterDemo::PlayEffect(std::unique_ptr<EffectScene> scene) {
    if (scene) {
        scene->SetJobSystem(jobs);
    }
    {
        const std::lock_guard<std::mutex> lock(SceneLock);
        effect.swap(scene);
    }
    // scene now holds what played before; it is released here, outside the lock.
}

}  // namespace nimbrel
