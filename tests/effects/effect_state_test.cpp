// An effect scene's saved state: a fresh scene that restores it steps on exactly as the saved
// one did, through every piece that moves (followers, a child's emission point, an attractor
// driven by particle forces with a rotating phase, schedules, the random source, blending), and
// a state of another effect is refused with nothing applied.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <nimbrel/effects/effect_reader.h>
#include <nimbrel/effects/effect_scene.h>
#include <nimbrel/engine/state_error.h>
#include <nimbrel/engine/warps/sw_particle_forces.h>

namespace nimbrel {
namespace {

constexpr const char* kMoving = R"({
  "nimbrel_effect": 1,
  "warps": [
    {"name": "Pull", "type": "point_attractor", "position": [60, 40], "strength": 0.02,
     "exponent": 1, "max_range": 30, "follow_pointer": {"offset": [3, -2]}},
    {"name": "Near", "type": "point_attractor", "position": [0, 0], "strength": -0.01,
     "exponent": 2, "max_range": 6},
    {"name": "Crowd", "type": "particle_forces", "emitter": "Jet", "attractor": "Near",
     "stride": 3},
    {"name": "Fall", "type": "field", "acceleration": [0, 0.05]}
  ],
  "emitters": [
    {"name": "Jet", "type": "spot", "capacity": 400, "position": [50, 50], "speed": 1.2,
     "speed_spread": 0.4, "emit_count": 2, "lifetime": 45, "lifetime_spread": 7,
     "rate": 1.75, "warps": ["Pull", "Crowd", "Fall"], "child": "Trail",
     "follow_pointer": {"offset": [0, 4]}},
    {"name": "Trail", "type": "spot", "capacity": 900, "speed": 0.3, "speed_spread": 0.3,
     "lifetime": 12, "blend": true, "warps": ["Fall"]}
  ]
})";

// Plays step steps of pointer moves, key presses and ticks from where the scene is.
void Play(EffectScene& scene, int from, int steps) {
    for (int i = from; i < from + steps; ++i) {
        if (i % 7 == 0) {
            scene.FollowPointer(100 + i, 80 - i / 2, 3, 1);
        }
        if (i % 11 == 0) {
            scene.Emit();
        }
        if (i % 17 == 0) {
            scene.ToggleBlend();
        }
        scene.Step();
    }
}

TEST(EffectStateTest, AFreshSceneRestoringTheStateStepsOnAsTheSavedOneDid) {
    EffectScene saving(ReadEffect(kMoving, "moving.json"));
    Play(saving, 0, 41);
    // A rotation that has not come round, so that forgetting it shows.
    const auto& crowd = dynamic_cast<const SW_ParticleForces&>(saving.WarpAt(2));
    ASSERT_NE(0, crowd.Phase());
    const std::vector<std::uint8_t> saved = saving.SaveState();
    Play(saving, 41, 50);
    const std::vector<std::uint8_t> played = saving.SaveState();
    const std::uint64_t playedHash = saving.StateHash();
    ASSERT_GT(saving.EmitterAt(1).ParticleCount(), 0);

    // The scenes own their random sources: the same thread serves both.
    EffectScene scene(ReadEffect(kMoving, "moving.json"));
    scene.RestoreState(saved);
    EXPECT_EQ(saved, scene.SaveState());
    Play(scene, 41, 50);
    EXPECT_EQ(played, scene.SaveState());
    EXPECT_EQ(playedHash, scene.StateHash());
    // The hash is the checksum that ends the saved bytes.
    std::uint64_t checksum = 0;
    for (int i = 7; i >= 0; --i) {
        checksum = (checksum << 8) | played[played.size() - 8 + static_cast<std::size_t>(i)];
    }
    EXPECT_EQ(playedHash, checksum);
}

TEST(EffectStateTest, AnotherEffectsStateIsRefusedWithNothingApplied) {
    std::string other = kMoving;
    other.replace(other.find("\"rate\": 1.75"), 12, "\"rate\": 1.5 ");
    EffectScene scene(ReadEffect(kMoving, "moving.json"));
    EffectScene otherScene(ReadEffect(other, "other.json"));
    Play(scene, 0, 20);
    Play(otherScene, 0, 20);
    const std::vector<std::uint8_t> before = scene.SaveState();
    try {
        scene.RestoreState(otherScene.SaveState());
        ADD_FAILURE() << "another effect's state was accepted";
    } catch (const StateError& error) {
        EXPECT_NE(std::string(error.what()).find("another effect"), std::string::npos)
            << error.what();
    }
    EXPECT_EQ(before, scene.SaveState());
    // The same description read from another file name is the same effect.
    EffectScene again(ReadEffect(kMoving, "elsewhere/moving.json"));
    EXPECT_NO_THROW(again.RestoreState(before));
}

}  // namespace
}  // namespace nimbrel
