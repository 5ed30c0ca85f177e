#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include <nimbrel/effects/effect_scene.h>
#include <nimbrel/engine/random_source.h>
#include <nimbrel/engine/spot_emitter.h>
#include <nimbrel/engine/warps/sw_deflector_line.h>
#include <nimbrel/engine/warps/sw_field.h>
#include <nimbrel/engine/warps/sw_particle_forces.h>
#include <nimbrel/engine/warps/sw_point_attractor.h>
#include <nimbrel/engine/warps/sw_speed_multiplier.h>
#include "demo/interval_timer.h"
#include "demo/shared_status_line.h"
#include "demo/timer_thread.h"

namespace nimbrel {

// The "Water" scene and the state that the demo's two threads share: a spot emitter under the
// mouse, a repulsor at the mouse, gravity, air resistance, attraction and repulsion between
// particles, and a cup of three walls (a fourth, "Wall4", closing its top, is built but never
// registered). Coordinates are client pixels, y growing downward.
//
// The demo program keeps one instance for its whole life; the headless runner and the tests make
// their own. The members are built in the order below, and the timer thread is declared last so
// that it is stopped and waited for before anything it uses is destroyed.
//
// An effect file's scene can be played instead of the built-in objects (PlayEffect); the
// tick, the frame and the keys then act on it, and the built-in objects stand still.
//
// Threads: the timer thread runs SimulationTick; everything else belongs to the main thread.
// SceneLock keeps the step apart from the main thread's drawing of `water`, its emission and
// the moves of `absorb1` (demo/frame.h takes it for those). The small shared values are atomic
// and the status line is passed whole.
class JobSystem;

class WaterDemo {
  public:
    static constexpr std::int32_t kParticleCapacity = 1200;
    static constexpr std::int32_t kWarpCapacity = 9;
    static constexpr std::uint32_t kFrameIntervalMs = 60;
    static constexpr std::uint32_t kTickIntervalMs = 60;
    // snprintf's size limit for the status line, NUL included (one less than the buffer).
    static constexpr std::size_t kStatusLimit = 127;

    WaterDemo() { water.SetRandomSource(&random); }
    WaterDemo(const WaterDemo&) = delete;
    WaterDemo& operator=(const WaterDemo&) = delete;
    ~WaterDemo() = default;

    // Everything of the setup but the timer thread: the frame gate's interval, the emitter's
    // settings, the attractors' ranges, the strides and the registration of the eight warps.
    // Then SimulationTick advances the scene exactly as the timer thread would.
    void SetupSceneWithoutTimer();
    // The whole setup: SetupSceneWithoutTimer, then SimTimer started with SimulationTick every
    // 60 ms. The first tick may be running when it returns. Call once.
    void SetupScene();

    // One simulation step of `water` (or of every emitter of the effect), timed, then the
    // status line "COUNT, X:MOUSEX, Y:MOUSEY, Sim:MS, Draw:MS" stored in StatusLine, COUNT
    // being the live particles of all emitters. Returns the number of characters of the line.
    // The durations print as signed 32-bit numbers.
    std::int32_t SimulationTick();

    // Plays scene from now on, from its start, in place of what played before (under
    // SceneLock; the scene played before is released after it); null returns to the built-in
    // objects, as they were left.
    void PlayEffect(std::unique_ptr<EffectScene> scene);
    // The job system every effect played from now on (and the one playing) steps and draws with
    // (EffectScene::SetJobSystem); null, the default, for none. Not owned.
    void SetJobSystem(JobSystem* jobSystem);
    // The effect being played, or null for the built-in objects. Hold SceneLock while using it
    // once the timer thread runs.
    EffectScene* Effect() { return effect.get(); }

    // --- Saved state (docs/state-format.md) ---
    // The demo's state, under SceneLock: the pointer (MouseX, MouseY), the status line, the
    // random source, the built-in objects' moving state ("Water"'s particles, schedule and blend
    // flag, its emission point, the attractors' positions, the particle forces' phases) and,
    // while an effect plays, that scene's state. Its fingerprint says which effect plays, so a
    // state saved while another (or none) played is refused.
    std::vector<std::uint8_t> SaveState();
    // Replaces the demo's state by the saved one, under SceneLock. Throws StateError, changing
    // nothing, for bytes that are truncated, corrupt, of another version or another scene.
    void RestoreState(std::span<const std::uint8_t> bytes);
    // The checksum that SaveState's bytes end with, without writing them.
    std::uint64_t StateHash();

    // The scene's random source, at the default state when built: every draw of `water`.
    RandomSource random;
    // The scene, in construction order.
    SpotEmitter water{"Water", kParticleCapacity, kWarpCapacity};
    SW_PointAttractor absorb1{"Absorb1", 200.0f, 100.0f, -1.0f, 4};
    SW_PointAttractor repelIP{"Repel_IP", 200.0f, 100.0f, -0.03f, 2};
    SW_PointAttractor attrtIP{"Attrt_IP", 200.0f, 100.0f, 0.003f, 1};
    SW_Field gravity{"Gravity", 0.0f, 0.3f};
    SW_SpeedMultiplier airResistance{"AirResistance", 0.98f};
    SW_ParticleForces pfr{"PFR", water, repelIP};
    SW_ParticleForces pfa{"PFA", water, attrtIP};
    SW_DeflectorLine wall1{"Wall1", 0.0f, 50.0f, 25.0f, 150.0f, 0.6f};
    SW_DeflectorLine wall2{"Wall2", 25.0f, 150.0f, 75.0f, 150.0f, 0.6f};
    SW_DeflectorLine wall3{"Wall3", 75.0f, 150.0f, 100.0f, 50.0f, 0.6f};
    SW_DeflectorLine wall4{"Wall4", 100.0f, 50.0f, 0.0f, 50.0f, 0.6f};

    // Paces the main thread's frames; main thread only.
    IntervalTimer FrameGate;
    // The last cursor position in screen coordinates, written on mouse movement.
    std::atomic<std::int32_t> MouseX{100};
    std::atomic<std::int32_t> MouseY{100};
    // Tick counts (ms) at the start of the last step and of the last drawing of a frame, and how
    // long each took (ms, 0 until the first one). Differences are taken modulo 2^32.
    std::atomic<std::uint32_t> SimStartTick{0};
    std::atomic<std::uint32_t> SimDuration{0};
    std::atomic<std::uint32_t> DrawStartTick{0};
    std::atomic<std::uint32_t> DrawDuration{0};
    // Empty until the first tick.
    SharedStatusLine StatusLine;
    // Why the effect file being watched does not load, shown under the status line; empty when
    // it does. Main thread only.
    std::string EffectErrorLine;
    // Main thread only: the window shows what the keys do for an effect (EffectKeysLine) at its
    // bottom; the headless runner leaves it off, so its pictures are the format's.
    bool ShowEffectKeys = false;
    // An effect's steps wait while set (the P key); the built-in scene is never paused.
    std::atomic<bool> Paused{false};
    // Held by the step, and by the main thread while it draws `water`, emits into it or moves
    // `absorb1`.
    std::mutex SceneLock;

    // Last: destroyed first, which stops its thread and waits for it.
    TimerThread SimTimer;

  private:
    std::uint64_t StateFingerprint() const;
    template <class Writer>
    void WriteStatePayload(Writer& writer) const;

    // Destroyed after the timer thread has ended.
    std::unique_ptr<EffectScene> effect;
    JobSystem* jobs = nullptr;  // handed to every effect played
};

}  // namespace nimbrel
