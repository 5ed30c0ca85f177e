// A scene owns its random source: the same effect built twice on one thread plays the same
// particles, whatever the thread drew before; a seed chooses another sequence, an emitter's own
// seed a sequence of its own; Restart puts the scene back as built.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nimbrel/effects/effect_error.h>
#include <nimbrel/effects/effect_reader.h>
#include <nimbrel/effects/effect_scene.h>
#include <nimbrel/effects/effect_writer.h>
#include <nimbrel/engine/random_range.h>
#include <nimbrel/engine/random_source.h>
#include <nimbrel/engine/spot_emitter.h>
#include <nimbrel/engine/warps/sw_particle_forces.h>
#include <nimbrel/engine/warps/sw_point_attractor.h>

namespace nimbrel {
namespace {

std::string ShippedEffect(const std::string& name) {
    return std::string(NIMBREL_SOURCE_DIR) + "/effects/" + name;
}

// Every emitter's particles, record by record, as raw bytes: equal only when bit for bit.
std::vector<unsigned char> Particles(const EffectScene& scene) {
    std::vector<unsigned char> bytes;
    for (std::int32_t e = 0; e < scene.EmitterCount(); ++e) {
        const Emitter& emitter = scene.EmitterAt(e);
        const auto* first = reinterpret_cast<const unsigned char*>(emitter.Particles());
        bytes.insert(bytes.end(), first, first + sizeof(Particle) * emitter.ParticleCount());
        // A mark closes each emitter's records, so the split counts as well as the bytes: two
        // records then one differs from one then two, even if the three records are the same.
        bytes.push_back(0xee);
    }
    return bytes;
}

// 100 steps with an emission every tenth, as a script plays them.
std::vector<unsigned char> Play(EffectScene& scene) {
    // Emissions fall on steps 0, 10, up to 90, ten in all, each before the step it belongs to.
    // Nothing is reset first: play goes on from the scene's present particles and random state, so
    // comparable runs need a fresh or restarted scene.
    for (int step = 0; step < 100; ++step) {
        if (step % 10 == 0) {
            scene.Emit();
        }
        scene.Step();
    }
    return Particles(scene);
}

// Everything a script can do to a scene: the pointer moving, Return, Space and ticks. Returns
// the particles and what else the inputs change (blend flags, the positions of the emitters),
// after each twentieth step.
std::vector<unsigned char> PlayEverything(EffectScene& scene) {
    std::vector<unsigned char> seen;
    for (int step = 0; step < 120; ++step) {
        // The path depends on the step number alone, so two plays get identical input: x runs from
        // 300 to 657, y stays within 200 to 249.
        scene.FollowPointer(300 + 3 * step, 200 + (step * 7) % 50, 8, 28);
        if (step % 9 == 0) {
            scene.Emit();
        }
        // True at steps 7, 32, 57, 82 and 107. Five toggles are an odd number, so the blend ends
        // up opposite to where it began, which the restart test relies on.
        if (step % 25 == 7) {
            scene.ToggleBlend();
        }
        scene.Step();
        // Snapshots after steps 19, 39, up to 119, six in all, catch a difference that has died
        // out again by the end.
        if (step % 20 == 19) {
            const std::vector<unsigned char> now = Particles(scene);
            seen.insert(seen.end(), now.begin(), now.end());
            for (std::int32_t e = 0; e < scene.EmitterCount(); ++e) {
                seen.push_back(scene.EmitterAt(e).Blend() ? 1 : 0);
            }
        }
    }
    return seen;
}

// Takes the description by value, so the caller's own stays unseeded and can be used again for the
// unseeded scene.
EffectDescription WithSeed(EffectDescription description, std::uint32_t seed) {
    description.seed = seed;
    return description;
}

// Two emitters; the first with a seed of its own when ownSeed is set, the second optional.
std::string TwoEmitters(bool ownSeed, bool second) {
    std::string text = R"({"nimbrel_effect": 1, "emitters": [
      {"name": "A", "type": "ring", "capacity": 500, "lifetime": 60, "outer_radius": 20,
       "speed": 1, "speed_spread": 0.5, "lifetime_spread": 10, "rate": 3)";
    // The text so far leaves A's object open; either branch closes it, the first after adding the
    // seed.
    text += ownSeed ? R"(, "seed": 77})" : "}";
    if (second) {
        text += R"(, {"name": "B", "type": "spot", "capacity": 500, "lifetime": 40, "speed": 2,
                     "speed_spread": 1, "emit_count": 4})";
    }
    return text + "]}";
}

// Pins the generator with literal draws. The order matters, since each NextDraw moves the state
// on, and a changed value here would mean that unseeded effects play differently.
TEST(RandomSource, StartsAtStateOneWithTheGeneratorsFirstDraws) {
    RandomSource source;
    EXPECT_EQ(source.State(), 1u);
    EXPECT_EQ(source.NextDraw(), 41);
    EXPECT_EQ(source.NextDraw(), 18467);
    EXPECT_EQ(source.NextDraw(), 6334);
}

TEST(EffectSceneRandom, TheSameEffectBuiltTwiceOnOneThreadPlaysTheSameParticles) {
    const EffectDescription description = ReadEffectFile(ShippedEffect("fountain.json"));
    EffectScene first(description);
    const std::vector<unsigned char> once = Play(first);
    ASSERT_GT(first.ParticleCount(), 0);
    // The thread's own source has moved on meanwhile; the scene's does not care.
    NextRandomDraw();
    EffectScene second(description);
    EXPECT_EQ(Play(second), once);
}

TEST(RandomSource, ASeedMapsToAStateByTheDocumentedMix) {
    EXPECT_EQ(RandomSource::StateOfSeed(0), 0u);
    // Seed and state are different things: seed 1 doesn't give state 1, the state of a default
    // source.
    EXPECT_EQ(RandomSource::StateOfSeed(1), 0x688990c0u);
    EXPECT_EQ(RandomSource::StateOfSeed(42), 0x172733c2u);
    // The one seed used here that lands on kDefaultState; the scene test below uses it to get the
    // unseeded sequence from a seeded effect.
    EXPECT_EQ(RandomSource::StateOfSeed(3333435854u), RandomSource::kDefaultState);
    // A 64-bit seed folds to 32 bits first: low half XOR high half.
    EXPECT_EQ(RandomSource::StateOfSeed(0x0000000500000003ull), RandomSource::StateOfSeed(6));
    EXPECT_EQ(RandomSource::FromSeed(42).State(), 0x172733c2u);
    EXPECT_EQ(RandomSource::FromSeed(42).NextDraw(), 16310);
}

TEST(RandomSource, ItsRawStateRepeatsTheDrawsFromThere) {
    RandomSource source = RandomSource::FromSeed(9);
    source.NextDraw();
    const std::uint32_t saved = source.State();
    // A braced list is evaluated from left to right, so draws[0] is surely the earlier draw; as
    // arguments of an ordinary function call the two could be taken in either order.
    const std::vector<std::int32_t> draws = {source.NextDraw(), source.NextDraw()};
    RandomSource copy;
    // SetState takes the state as it is, without the mix that FromSeed and Reseed apply, so a
    // value from State() must come back this way.
    copy.SetState(saved);
    EXPECT_EQ(copy.NextDraw(), draws[0]);
    EXPECT_EQ(copy.NextDraw(), draws[1]);
    // Reseed forgets the draws made so far: the state is that of a new source with the same seed.
    source.Reseed(9);
    EXPECT_EQ(source.State(), RandomSource::StateOfSeed(9));
}

TEST(RandomSource, TheThreadsSourceIsTheFreeFunctionsSource) {
    RandomSource& thread = ThreadRandomSource();
    const std::uint32_t state = thread.State();
    RandomSource copy;
    // The copy must be set before the free functions are called, since they move the thread's
    // source on.
    copy.SetState(state);
    EXPECT_EQ(NextRandomDraw(), copy.NextDraw());
    EXPECT_EQ(RandomRange(-2.0f, 5.0f), copy.Range(-2.0f, 5.0f));
    // Equal states show that both sides took the same number of draws, which equal results alone
    // wouldn't prove.
    EXPECT_EQ(thread.State(), copy.State());
}

TEST(EffectSceneRandom, TheSameSeededEffectBuiltTwiceOnOneThreadPlaysTheSameParticles) {
    const EffectDescription description =
        WithSeed(ReadEffectFile(ShippedEffect("fireworks.json")), 2024);
    EffectScene first(description);
    const std::vector<unsigned char> once = Play(first);
    ASSERT_GT(first.ParticleCount(), 0);
    // Had the particles been drawn from elsewhere, the scene's source would still be in the state
    // its seed gave it, and the equality below could hold for the wrong reason.
    EXPECT_NE(first.Random().State(), RandomSource::StateOfSeed(2024))
        << "the scene drew from its own source";
    EffectScene second(description);
    EXPECT_EQ(Play(second), once);
}

TEST(EffectSceneRandom, ASeedChoosesTheSequenceAndTheDefaultsSeedGivesTheDefault) {
    const EffectDescription description = ReadEffectFile(ShippedEffect("fountain.json"));
    EffectScene plain(description);
    const std::vector<unsigned char> unseeded = Play(plain);
    EffectScene seeded(WithSeed(description, 5));
    // Guards against a seed that is stored but never reaches the source.
    EXPECT_NE(Play(seeded), unseeded);
    EffectScene defaultSeed(WithSeed(description, 3333435854u));
    EXPECT_EQ(Play(defaultSeed), unseeded);
}

TEST(EffectSceneRandom, AnEmittersOwnSeedGivesItParticlesTheOthersDoNotChange) {
    EffectScene alone(ReadEffect(TwoEmitters(true, false), "alone.json"));
    EffectScene together(ReadEffect(TwoEmitters(true, true), "together.json"));
    // The top-level seed 8 applies to B, while A keeps its own 77.
    EffectScene seededScene(WithSeed(ReadEffect(TwoEmitters(true, true), "seeded.json"), 8));
    Play(alone);
    Play(together);
    Play(seededScene);
    // One emitter's records without the closing mark of Particles(), so that scenes with different
    // numbers of emitters can be compared through A alone.
    const auto bytes = [](const Emitter& emitter) {
        const auto* first = reinterpret_cast<const unsigned char*>(emitter.Particles());
        return std::vector<unsigned char>(first,
                                          first + sizeof(Particle) * emitter.ParticleCount());
    };
    // Two empty emitters would compare equal and prove nothing.
    ASSERT_GT(alone.EmitterAt(0).ParticleCount(), 0);
    EXPECT_EQ(bytes(together.EmitterAt(0)), bytes(alone.EmitterAt(0)));
    EXPECT_EQ(bytes(seededScene.EmitterAt(0)), bytes(alone.EmitterAt(0)))
        << "the top-level seed is the other emitters'";
    // Shows that the top-level seed did take effect, on the emitter that has none of its own.
    EXPECT_NE(bytes(seededScene.EmitterAt(1)), bytes(together.EmitterAt(1)));
    // Without its own seed, A shares the scene's source with B, and B's draws change A's.
    EffectScene shared(ReadEffect(TwoEmitters(false, true), "shared.json"));
    EffectScene sharedAlone(ReadEffect(TwoEmitters(false, false), "shared_alone.json"));
    Play(shared);
    Play(sharedAlone);
    EXPECT_NE(bytes(shared.EmitterAt(0)), bytes(sharedAlone.EmitterAt(0)));
    EXPECT_NE(shared.EmitterAt(0).GetRandomSource(), together.EmitterAt(0).GetRandomSource());
    // Compared by address: an emitter without a seed points at the scene's own source and doesn't
    // hold a copy, so its draws move the scene's state.
    EXPECT_EQ(shared.EmitterAt(0).GetRandomSource(), &shared.Random());
    EXPECT_NE(together.EmitterAt(0).GetRandomSource(), &together.Random());
}

// Every shipped effect: what a script does after Restart, on another thread even, is what it
// did from construction.
TEST(EffectSceneRandom, RestartThenReplayEqualsTheFirstPlayOfEveryShippedEffect) {
    for (const char* name :
         {"cup.json", "explosion.json", "fire.json", "fireworks.json", "fountain.json",
          "galaxy.json", "portal.json", "smoke.json", "snow.json", "sparks.json", "water.json"}) {
        // Both ways are needed, since Restart has to put back either the default state or the
        // state of the seed.
        for (const bool seeded : {false, true}) {
            EffectDescription description = ReadEffectFile(ShippedEffect(name));
            if (seeded) {
                description.seed = 99;
            }
            EffectScene scene(description);
            // A prewarmed effect starts with the particles of its prewarm steps.
            const std::int64_t atStart = scene.ParticleCount();
            const std::vector<unsigned char> first = PlayEverything(scene);
            scene.Restart();
            EXPECT_EQ(scene.ParticleCount(), atStart) << name;
            std::vector<unsigned char> again;
            // The new thread has a thread source of its own, so a draw that went there and not to
            // the scene's would show up as different particles. The join comes before again is
            // read, so the two threads never touch the scene or the vector at once.
            std::thread([&] { again = PlayEverything(scene); }).join();
            EXPECT_EQ(again, first) << name << (seeded ? " with a seed" : "");
        }
    }
}

TEST(EffectSceneRandom, RestartPutsBackWhatPlayMoves) {
    EffectScene scene(ReadEffectFile(ShippedEffect("water.json")));
    // A cast to a reference throws std::bad_cast if the effect's object has another type, so a
    // changed effect file fails here and not in a later check.
    auto& absorb = dynamic_cast<SW_PointAttractor&>(*scene.FindWarp("Absorb1"));
    auto& repel = dynamic_cast<SW_PointAttractor&>(*scene.FindWarp("Repel_IP"));
    auto& forces = dynamic_cast<SW_ParticleForces&>(*scene.FindWarp("PFR"));
    auto& water = dynamic_cast<SpotEmitter&>(*scene.FindEmitter("Water"));
    // Copies, not references: the objects move during the play, and these must keep the starting
    // values.
    const Vector2 absorbAt = absorb.Position();
    const Vector2 repelAt = repel.Position();
    const Vector2 waterAt = water.Position();
    const bool blend = water.Blend();
    PlayEverything(scene);  // toggles the blend five times
    // These three assertions make sure that the play changed something; otherwise the checks after
    // Restart would pass even if it did nothing.
    ASSERT_NE(repel.Position().x, repelAt.x) << "the particle forces moved their attractor";
    ASSERT_NE(absorb.Position().x, absorbAt.x);
    ASSERT_NE(water.Blend(), blend);
    scene.Restart();
    EXPECT_EQ(absorb.Position().x, absorbAt.x);
    EXPECT_EQ(absorb.Position().y, absorbAt.y);
    EXPECT_EQ(repel.Position().x, repelAt.x);
    EXPECT_EQ(repel.Position().y, repelAt.y);
    EXPECT_EQ(water.Position().x, waterAt.x);
    EXPECT_EQ(water.Position().y, waterAt.y);
    EXPECT_EQ(water.Blend(), blend);
    // Counters that decide what later steps do: left over from the first play, they would shift
    // the replay though the positions were right.
    EXPECT_EQ(forces.Phase(), 0);
    EXPECT_EQ(water.Schedule().StepsDone(), 0);
    // Holds for an effect that has no seed and draws nothing while it is being built; one whose
    // prewarm draws would already be past this state.
    EXPECT_EQ(scene.Random().State(), RandomSource::kDefaultState);
    // Restart resets objects in place, so the references taken at the top are still good to use
    // after it, as are pointers a program holds.
    EXPECT_EQ(&water, scene.FindEmitter("Water")) << "the objects keep their identity";
}

TEST(EffectSceneRandom, RestartWithASeedIsASceneBuiltWithIt) {
    const EffectDescription description = ReadEffectFile(ShippedEffect("sparks.json"));
    EffectScene built(WithSeed(description, 31));
    const std::vector<unsigned char> expected = PlayEverything(built);
    EffectScene scene(description);
    // The scene is played without the seed first, so Restart has moved particles, warps and a used
    // source to clear away, not a fresh scene.
    PlayEverything(scene);
    scene.Restart(31);
    // Restart with a seed also records it in the scene's description, so the description matches
    // what is playing.
    ASSERT_TRUE(scene.Description().seed.has_value());
    EXPECT_EQ(*scene.Description().seed, 31u);
    EXPECT_EQ(PlayEverything(scene), expected);
    // A 64-bit seed is kept folded: the same state.
    scene.Restart(0x0000000100000020ull);
    EXPECT_EQ(*scene.Description().seed, 0x21u);
    EXPECT_EQ(scene.Random().State(), RandomSource::StateOfSeed(0x0000000100000020ull));
}

TEST(EffectSceneRandom, SeedsReadAndWriteBack) {
    const EffectDescription read = ReadEffect(
        R"({"nimbrel_effect": 1, "seed": 4294967295, "emitters": [
            {"name": "A", "type": "spot", "capacity": 1, "lifetime": 1, "seed": 0}]})",
        "seeds.json");
    ASSERT_TRUE(read.seed.has_value());
    // The largest 32-bit value, which a signed 32-bit integer or a float on the way would not
    // keep.
    EXPECT_EQ(*read.seed, 4294967295u);
    // Seed 0 is a seed like any other and must not be taken for a missing key, so its presence is
    // checked apart from its value.
    ASSERT_NE(read.emitters[0].Find("seed"), nullptr);
    EXPECT_EQ(read.emitters[0].Find("seed")->integers[0], 0);
    const std::string written = WriteEffect(read);
    // Pins the decimal form and the key's place on a line of its own, indented by two spaces.
    EXPECT_NE(written.find("\n  \"seed\": 4294967295,\n"), std::string::npos) << written;
    EXPECT_EQ(ReadEffect(written, "again.json"), read);
    // The search covers the whole text, so an emitter's seed would be found as well as a top-level
    // one.
    EXPECT_EQ(WriteEffect(ReadEffectFile(ShippedEffect("fountain.json"))).find("seed"),
              std::string::npos)
        << "no seed given, none written";
    // In turn: below zero, one past 4294967295, a fraction, and a number given as a string. None
    // is rounded, wrapped or converted.
    for (const char* bad :
         {R"("seed": -1)", R"("seed": 4294967296)", R"("seed": 1.5)", R"("seed": "7")"}) {
        const std::string text = std::string(R"({"nimbrel_effect": 1, )") + bad +
                                 R"(, "emitters": [{"name": "A", "type": "spot", "capacity": 1,
                                 "lifetime": 1}]})";
        EXPECT_THROW(ReadEffect(text, "bad.json"), EffectError) << bad;
    }
}

}  // namespace
}  // namespace nimbrel
