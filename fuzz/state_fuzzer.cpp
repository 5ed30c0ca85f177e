// Saved states from anywhere: RestoreState on the Water scene, an effect scene and a lone emitter.
// The first byte picks the target and whether the rest is taken as a whole state as it stands
// (to search the frame's checks) or as a payload that gets a right frame around it (mark,
// version, kind, fingerprint, size and checksum, so that mutations reach the payload's own
// checks). A state is either refused with a StateError, leaving the target's state as it was,
// or applied, and then saving gives back exactly the bytes restored, and the target steps on.

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include <nimbrel/effects/effect_reader.h>
#include <nimbrel/effects/effect_scene.h>
#include <nimbrel/engine/spot_emitter.h>
#include <nimbrel/engine/state_error.h>
#include <nimbrel/engine/state_hash.h>
#include "demo/water_scene.h"
#include "fuzz/fuzz_check.h"

namespace {

constexpr const char* kEffect = R"({
  "nimbrel_effect": 1,
  "warps": [
    {"name": "Pull", "type": "point_attractor", "position": [60, 40], "strength": 0.02,
     "exponent": 1, "max_range": 30, "follow_pointer": {"offset": [3, -2]}},
    {"name": "Near", "type": "point_attractor", "position": [0, 0], "strength": -0.01,
     "exponent": 2, "max_range": 6},
    {"name": "Crowd", "type": "particle_forces", "emitter": "Jet", "attractor": "Near",
     "stride": 2},
    {"name": "Floor", "type": "deflector_line", "start": [0, 90], "end": [120, 95], "bounce": 0.5}
  ],
  "emitters": [
    {"name": "Jet", "type": "spot", "capacity": 60, "position": [50, 50], "speed": 1.2,
     "speed_spread": 0.4, "emit_count": 2, "lifetime": 45, "lifetime_spread": 7,
     "rate": 0.75, "warps": ["Pull", "Crowd", "Floor"], "child": "Trail",
     "follow_pointer": {"offset": [0, 4]}},
    {"name": "Trail", "type": "spot", "capacity": 90, "lifetime": 12, "blend": true}
  ]
})";

// A state of the target's kind and fingerprint, the frame's fields taken from its own state.
std::vector<std::uint8_t> Framed(const std::vector<std::uint8_t>& own,
                                 std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> bytes(own.begin(), own.begin() + 24);
    for (int i = 0; i < 8; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(std::uint64_t{payload.size()} >> (8 * i)));
    }
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    const std::uint64_t checksum = nimbrel::StateHash64(bytes);
    for (int i = 0; i < 8; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(checksum >> (8 * i)));
    }
    return bytes;
}

template <class Target, class StepOn>
void Check(Target& target, std::span<const std::uint8_t> input, bool asIs, StepOn stepOn) {
    const std::vector<std::uint8_t> before = target.SaveState();
    const std::vector<std::uint8_t> state =
        asIs ? std::vector<std::uint8_t>(input.begin(), input.end()) : Framed(before, input);
    try {
        target.RestoreState(state);
    } catch (const nimbrel::StateError& error) {
        NIMBREL_FUZZ_CHECK(error.what()[0] != '\0', "a refusal without a reason");
        NIMBREL_FUZZ_CHECK(target.SaveState() == before, "a refused state changed the target: %s",
                           error.what());
        return;
    }
    NIMBREL_FUZZ_CHECK(target.SaveState() == state,
                       "the restored state saves to other bytes (%zu restored)", state.size());
    stepOn();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::uint8_t choice = data[0];
    const std::span<const std::uint8_t> input(data + 1, size - 1);
    const bool asIs = (choice & 0x80) != 0;
    switch (choice % 3) {
        case 0: {
            nimbrel::WaterDemo demo;
            demo.SetupSceneWithoutTimer();
            Check(demo, input, asIs, [&] {
                for (int i = 0; i < 2; ++i) {
                    demo.SimulationTick();
                }
            });
            break;
        }
        case 1: {
            nimbrel::EffectScene scene(nimbrel::ReadEffect(kEffect, "state.json"));
            Check(scene, input, asIs, [&] {
                for (int i = 0; i < 3; ++i) {
                    scene.Step();
                }
            });
            break;
        }
        default: {
            nimbrel::SpotEmitter emitter("lone", 40, 1);
            emitter.Lifetime() = 20;
            emitter.LifetimeSpread() = 5;
            emitter.Schedule().SetRate(0.5f);
            Check(emitter, input, asIs, [&] {
                for (int i = 0; i < 3; ++i) {
                    emitter.Step();
                }
            });
            break;
        }
    }
    return 0;
}
