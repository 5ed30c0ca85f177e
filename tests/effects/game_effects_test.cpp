// Effects as a game uses them: placed and carried (local and world space), chained on events,
// driven (stop, play, trigger) and pre-warmed; what the new keys read, save and refuse.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <nimbrel/effects/effect_error.h>
#include <nimbrel/effects/effect_reader.h>
#include <nimbrel/effects/effect_scene.h>
#include <nimbrel/effects/effect_writer.h>
#include <nimbrel/engine/warps/sw_deflector_line.h>
#include <nimbrel/render/camera.h>
#include <nimbrel/render/particle_vertices.h>
#include <nimbrel/render/pixel_buffer.h>

namespace nimbrel {
namespace {

std::string EffectPath(const char* name) {
    return std::string(NIMBREL_SOURCE_DIR) + "/effects/" + name;
}

// Starts inside out, with left at +infinity and right at -infinity, so that the first point sets
// all four sides. With no point added the box stays that way. top is the smallest y: y grows
// downwards.
struct Bounds {
    float left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    void Add(Vector2 p) {
        left = std::fmin(left, p.x);
        right = std::fmax(right, p.x);
        top = std::fmin(top, p.y);
        bottom = std::fmax(bottom, p.y);
    }
};

Bounds BoundsOf(const Emitter& emitter) {
    Bounds bounds;
    for (std::int32_t i = 0; i < emitter.ParticleCount(); ++i) {
        bounds.Add(emitter.Particles()[i].position);
    }
    return bounds;
}

// The particles of a scene as plain numbers: four floats by their bits and the age, five words a
// particle. Two scenes compare equal here only if each emitter holds the same particles in the
// same order; random sources and schedules are not included.
std::vector<std::uint32_t> Bits(const EffectScene& scene) {
    std::vector<std::uint32_t> bits;
    for (std::int32_t e = 0; e < scene.EmitterCount(); ++e) {
        const Emitter& emitter = scene.EmitterAt(e);
        for (std::int32_t i = 0; i < emitter.ParticleCount(); ++i) {
            const Particle& p = emitter.Particles()[i];
            for (float f : {p.position.x, p.position.y, p.velocity.x, p.velocity.y}) {
                bits.push_back(std::bit_cast<std::uint32_t>(f));
            }
            bits.push_back(static_cast<std::uint32_t>(p.age));
        }
        // Closes each emitter's list, so that a particle passing from the end of one emitter to
        // the start of the next changes the result.
        bits.push_back(0xffffffffu);
    }
    return bits;
}

TEST(GameEffects, ACarriedTorchKeepsItsFlamesAndLeavesItsSmokeBehind) {
    EffectScene torch(ReadEffectFile(EffectPath("torch.json")));
    const Emitter& flames = *torch.FindEmitter("Flames");
    const Emitter& smoke = *torch.FindEmitter("Smoke");
    // Carried 600 pixels to the right, leaning as it goes.
    for (int k = 0; k <= 150; ++k) {
        // x runs from 200 to 800 and the angle from 0 to 0.6. Placing comes before the step, so
        // each step runs with the torch already at its new place.
        torch.Place(Placement(static_cast<float>(200 + 4 * k), 500.0f, 0.004f * k, 1.0f));
        torch.Step();
    }
    ASSERT_GT(flames.ParticleCount(), 100);
    ASSERT_GT(smoke.ParticleCount(), 100);
    const Bounds around = BoundsOf(flames);
    // The torch ends at (800, 500): flames are held to 40 pixels on either side, 80 above and 20
    // below.
    EXPECT_GT(around.left, 800.0f - 40.0f);
    EXPECT_LT(around.right, 800.0f + 40.0f);
    EXPECT_GT(around.top, 500.0f - 80.0f);
    EXPECT_LT(around.bottom, 500.0f + 20.0f);
    const Bounds trail = BoundsOf(smoke);
    EXPECT_LT(trail.left, 400.0f);  // smoke of the start still hangs where it rose
    EXPECT_GT(trail.right, 760.0f);

    // A jump moves every flame rigidly with the torch; the smoke stays.
    const std::vector<Vector2> before = [&] {
        std::vector<Vector2> points;
        for (std::int32_t i = 0; i < flames.ParticleCount(); ++i) {
            points.push_back(flames.Particles()[i].position);
        }
        return points;
    }();
    const Vector2 smokeBefore = smoke.Particles()[0].position;
    const Placement was = torch.GetPlacement();
    // Angle and scale stay, so every flame moves by the same (-300, 100). No step follows: Place
    // itself has to move them.
    torch.Place(Placement(was.X() - 300.0f, was.Y() + 100.0f, was.Angle(), was.Scale()));
    for (std::size_t i = 0; i < before.size(); ++i) {
        // The moved flames go through float arithmetic, where neighbouring values of this size lie
        // up to about 0.00006 apart, so they get a tolerance; the smoke is not moved and must
        // match exactly.
        EXPECT_NEAR(flames.Particles()[i].position.x, before[i].x - 300.0f, 1e-3f);
        EXPECT_NEAR(flames.Particles()[i].position.y, before[i].y + 100.0f, 1e-3f);
    }
    EXPECT_EQ(smokeBefore.x, smoke.Particles()[0].position.x);
    EXPECT_EQ(smokeBefore.y, smoke.Particles()[0].position.y);
    // The stick, a wall of the file, went with it.
    const auto& stick = static_cast<const SW_DeflectorLine&>(*torch.FindWarp("Stick"));
    // With an angle of 0.6 this is 500 - 8 * sin(0.6), about 495.5, so the wall has to turn with
    // the torch and not merely shift.
    EXPECT_NEAR(stick.Start().x, was.X() - 300.0f - 8.0f * std::sin(was.Angle()), 1e-3f);
}

TEST(GameEffects, RainSplashesWhereItLands) {
    EffectScene rain(ReadEffectFile(EffectPath("rain.json")));
    const Emitter& drops = *rain.FindEmitter("Drops");
    const Emitter& splash = *rain.FindEmitter("Splash");
    const auto& ground = static_cast<const SW_DeflectorLine&>(*rain.FindWarp("Ground"));
    // A level ground lets a single y stand for it in the checks below.
    ASSERT_EQ(ground.Start().y, ground.End().y);
    const float groundY = ground.Start().y;
    std::int64_t splashes = 0;
    for (int s = 0; s < 300; ++s) {
        const std::int32_t had = splash.ParticleCount();
        rain.Step();
        // Set off at the ground after the drops' step, then stepped once by their own.
        for (std::int32_t i = had; i < splash.ParticleCount(); ++i) {
            // Age 1 picks the particles born in this step. Those that end up below the old count,
            // had, are not looked at, so splashes is a lower bound.
            if (splash.Particles()[i].age == 1) {
                ++splashes;
                EXPECT_GT(splash.Particles()[i].position.y, groundY - 50.0f);
                EXPECT_LT(splash.Particles()[i].position.y, groundY + 1.0f);
            }
        }
        // A drop that hit is retired: none stays on the ground or falls through it.
        EXPECT_LT(BoundsOf(drops).bottom, groundY);
    }
    EXPECT_GT(splashes, 1000);
    EXPECT_LT(drops.ParticleCount(), drops.ParticleCapacity());
    EXPECT_LT(splash.ParticleCount(), splash.ParticleCapacity());
}

TEST(GameEffects, APrewarmedFireIsTheFireSteppedThatManyTimes) {
    EffectDescription fire = ReadEffectFile(EffectPath("fire.json"));
    std::vector<std::uint32_t> stepped;
    std::vector<std::uint32_t> prewarmed;
    // Built before prewarmSteps is set below. It takes 60 steps on top of any prewarm the file
    // asks for, so the comparison needs fire.json to ask for none.
    EffectScene scene(fire);
    for (int s = 0; s < 60; ++s) {
        scene.Step();
    }
    stepped = Bits(scene);
    fire.prewarmSteps = 60;
    // Not stepped by hand: building the scene runs the 60 steps, and the bits match only if both
    // scenes draw the same random numbers.
    prewarmed = Bits(EffectScene(fire));
    EXPECT_GT(stepped.size(), 1000u);
    EXPECT_EQ(stepped, prewarmed);
}

TEST(GameEffects, ARestartedExplosionPlaysTheSameParticlesWhereItStood) {
    EffectScene explosion(ReadEffectFile(EffectPath("explosion.json")));
    // Set on the running scene and not in the file, so Restarted has to carry both the placement
    // and the neighbour search over to the new scene.
    explosion.Place(Placement(-100.0f, 50.0f, 0.25f, 0.5f));
    explosion.SetNeighbourSearch(NeighbourSearch::Plain);
    const auto play = [](EffectScene& scene) {
        for (int s = 0; s < 40; ++s) {
            scene.Step();
        }
        return Bits(scene);
    };
    const std::vector<std::uint32_t> first = play(explosion);
    const std::unique_ptr<EffectScene> again = explosion.Restarted();
    EXPECT_EQ(0, again->ParticleCount());
    EXPECT_TRUE(again->GetPlacement().SameAs(explosion.GetPlacement()));
    EXPECT_EQ(NeighbourSearch::Plain, again->EmitterAt(0).GetNeighbourSearch());
    // Keeps the comparison from passing on two nearly empty lists: at five words a particle, 1000
    // words are about 200 particles.
    EXPECT_GT(first.size(), 1000u);
    EXPECT_EQ(first, play(*again));
}

// Restart in place and Restarted() are one restart: the same state and the same steps after,
// whatever the scene went through (placing, local space, events, traits, pointer followers,
// particle forces, prewarm, a stop and a blend toggle).
TEST(GameEffects, ARestartInPlaceIsTheRestartedScene) {
    for (const char* name :
         {"torch.json", "rain.json", "fire.json", "explosion.json", "cup.json", "water.json"}) {
        SCOPED_TRACE(name);
        EffectDescription description = ReadEffectFile(EffectPath(name));
        // Overrides the file's own number, so both kinds of restart have a prewarm to run again.
        description.prewarmSteps = 7;
        EffectScene scene(description);
        scene.Place(Placement(30.0f, -20.0f, 0.5f, 1.5f));
        for (int s = 0; s < 30; ++s) {
            scene.FollowPointer(200 + s, 150 - s, 0, 0);
            scene.Emit();
            scene.Step();
        }
        // Stopped and with blending toggled: a restart must play again, and both kinds must treat
        // the toggle alike.
        scene.Stop();
        scene.ToggleBlend();
        scene.Step();
        // Restart works on the emitters in place: the address must not change, so a pointer held
        // to one stays good.
        const Emitter* first = &scene.EmitterAt(0);
        const std::unique_ptr<EffectScene> rebuilt = scene.Restarted();
        scene.Restart();
        EXPECT_EQ(first, &scene.EmitterAt(0));
        EXPECT_TRUE(scene.Playing());
        EXPECT_TRUE(scene.GetPlacement().SameAs(rebuilt->GetPlacement()));
        EXPECT_EQ(scene.StateHash(), rebuilt->StateHash());
        scene.Emit();  // cup and water emit only on demand
        rebuilt->Emit();
        for (int s = 0; s < 30; ++s) {
            scene.FollowPointer(100, 100, 0, 0);
            rebuilt->FollowPointer(100, 100, 0, 0);
            scene.Step();
            rebuilt->Step();
        }
        EXPECT_GT(scene.ParticleCount(), 0);
        // Bits compares the particles alone; SaveState also takes in what drives the next steps,
        // such as the schedules and the random source.
        EXPECT_EQ(Bits(scene), Bits(*rebuilt));
        EXPECT_EQ(scene.SaveState(), rebuilt->SaveState());
    }
}

TEST(GameEffects, StopLetsParticlesFinishAndTriggerFiresTheBursts) {
    // The gallery's earlier explosion, whose burst counts the numbers below follow.
    EffectScene explosion(
        ReadEffectFile(std::string(NIMBREL_SOURCE_DIR) + "/tests/effects/fixtures/explosion.json"));
    EXPECT_TRUE(explosion.HasBursts());
    // Stopped, the schedule does not advance: after five steps the step-0 burst is still to come,
    // and it goes off in the first step after Play.
    explosion.Stop();
    for (int s = 0; s < 5; ++s) {
        explosion.Step();
    }
    EXPECT_EQ(0, explosion.ParticleCount());  // the step-0 burst waits
    explosion.Play();
    explosion.Step();
    EXPECT_GT(explosion.ParticleCount(), 1360);
    explosion.Stop();
    // Long enough for the last particle to die, as nothing new is emitted while the scene is
    // stopped.
    for (int s = 0; s < 400; ++s) {
        explosion.Step();
    }
    EXPECT_EQ(0, explosion.ParticleCount());
    EXPECT_TRUE(explosion.Trigger());
    std::int64_t bursts = 0;  // emitters without bursts (the debris' rate) add nothing
    for (std::int32_t e = 0; e < explosion.EmitterCount(); ++e) {
        const EmissionSchedule& schedule = explosion.EmitterAt(e).Schedule();
        for (std::int32_t k = 0; k < schedule.BurstCount(); ++k) {
            // Each burst counts once, whatever its step and its repeats, just as Trigger fires it.
            bursts += schedule.BurstAt(k).count;
        }
    }
    EXPECT_EQ(1360, bursts);
    // No step lies between: Trigger itself emits, so the particles are there at once, and without
    // those of the rate.
    EXPECT_EQ(bursts, explosion.ParticleCount());
    EffectScene fountain(ReadEffectFile(EffectPath("fountain.json")));
    EXPECT_FALSE(fountain.Trigger());
}

// A picture of w by h pixels of the scene as a camera sees it.
std::vector<std::uint32_t> Picture(const EffectScene& scene, Camera camera) {
    constexpr std::int32_t kWidth = 320;
    constexpr std::int32_t kHeight = 240;
    std::vector<std::uint32_t> pixels(kWidth * kHeight, 0);
    // Draws straight into pixels, which starts at zero, so a pixel other than 0 was drawn on.
    // Sizes are in bytes: a row is 320 * 4 = 1280.
    PixelBuffer buffer(pixels.data(), pixels.size() * 4, kWidth, kHeight, kWidth * 4,
                       PixelFormat::BGRA8888);
    scene.Draw(buffer, camera);
    return pixels;
}

TEST(GameEffects, ACameraMovesEveryDrawnPixelAndVertexByItsOffset) {
    EffectScene torch(ReadEffectFile(EffectPath("torch.json")));
    torch.Place(Placement(160.0f, 150.0f, 0.3f, 1.0f));
    for (int s = 0; s < 60; ++s) {
        torch.Step();
    }
    const std::vector<std::uint32_t> plain = Picture(torch, Camera{});
    EXPECT_EQ(plain, Picture(torch, Camera{0, 0}));
    const Camera camera{37, -12};
    const std::vector<std::uint32_t> seen = Picture(torch, camera);
    int lit = 0;
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            // The camera's offset is the scene point at the picture's corner: pixel (0, 20) of the
            // moved picture shows (37, 8) of the plain one.
            const int sx = x + camera.x;
            const int sy = y + camera.y;
            // Only where the pictures overlap, 283 by 228 pixels; the rest of the moved picture
            // shows what lay outside the plain one.
            if (sx >= 0 && sx < 320 && sy >= 0 && sy < 240) {
                ASSERT_EQ(plain[sy * 320 + sx], seen[y * 320 + x]) << x << ", " << y;
                lit += seen[y * 320 + x] != 0 ? 1 : 0;
            }
        }
    }
    EXPECT_GT(lit, 200);  // flames, smoke and the stick

    const Emitter& flames = *torch.FindEmitter("Flames");
    // Room for four vertices a particle, one quad each; FillParticleVertices returns how many
    // quads it wrote.
    std::vector<ParticleVertex> still(4 * flames.ParticleCount());
    std::vector<ParticleVertex> moved(still.size());
    const std::int32_t quads = FillParticleVertices(flames, still);
    ASSERT_EQ(quads, FillParticleVertices(flames, moved, camera));
    ASSERT_GT(quads, 10);
    for (std::int32_t k = 0; k < 4 * quads; ++k) {
        // The camera is subtracted: x loses 37, and the -12 in y comes out as +12.
        EXPECT_EQ(still[k].x - 37.0f, moved[k].x);
        EXPECT_EQ(still[k].y + 12.0f, moved[k].y);
    }
    std::vector<ParticleVertex> wall(4 * 200);
    std::vector<ParticleVertex> wallMoved(wall.size());
    const std::int64_t pixels = torch.FillWallVertices(wall, 320, 240);
    EXPECT_EQ(pixels, torch.FillWallVertices(wallMoved, 320, 240, Camera{-5, 3}));
    EXPECT_GT(pixels, 50);
    EXPECT_EQ(wall[0].x + 5.0f, wallMoved[0].x);
    EXPECT_EQ(wall[0].y - 3.0f, wallMoved[0].y);
}

TEST(GameEffects, NewKeysSaveAndLoadBackAndBadOnesAreRefusedWhereTheyStand) {
    // A names itself in on_hit, so an emitter may set itself off. retire stands in on_hit, where
    // it is allowed; the last of the bad cases puts it in on_death, where it is an unknown key.
    const char* const text = R"({
  "nimbrel_effect": 1,
  "prewarm_steps": 12,
  "emitters": [
    {"name": "A", "type": "spot", "capacity": 4, "lifetime": 3, "space": "local",
     "on_death": {"emitter": "B", "count": 2, "velocity_share": 0.25},
     "on_hit": {"emitter": "A", "retire": true}},
    {"name": "B", "type": "line", "capacity": 4, "lifetime": 3, "span": [1, 0]}
  ]
})";
    const EffectDescription first = ReadEffect(text, "keys.json");
    EXPECT_EQ(12, first.prewarmSteps);
    const std::string saved = WriteEffect(first);
    EXPECT_EQ(first, ReadEffect(saved, "keys.json"));
    EXPECT_NE(saved.find("\"prewarm_steps\": 12"), std::string::npos);

    struct Case {
        std::string text;
        const char* path;
        const char* message;
    };
    // Left open after the required keys: a case that uses it adds its own key and closes the
    // brackets.
    const std::string emitter = R"({"name": "A", "type": "spot", "capacity": 1, "lifetime": 1, )";
    // The second case stays within 100000 steps and is refused for the work of 100 steps at a
    // capacity of 10000000. The third adds up to 180000000 + 48000000 = 228000000, the number its
    // message must show.
    const Case cases[] = {
        {R"({"nimbrel_effect": 1, "prewarm_steps": 100001, "emitters": [)" + emitter +
             R"("blend": false}]})",
         "/prewarm_steps", "out of range (0 to 100000)"},
        {R"({"nimbrel_effect": 1, "prewarm_steps": 100, "emitters": [)"
         R"({"name": "A", "type": "spot", "capacity": 10000000, "lifetime": 1}]})",
         "/prewarm_steps", "for prewarm_steps"},
        // 10,000,000 * (9 + 9) + 8 * 6,000,000 units for A alone: the event's share counts.
        {R"({"nimbrel_effect": 1, "emitters": [)"
         R"({"name": "A", "type": "spot", "capacity": 10000000, "lifetime": 1, )"
         R"("on_death": {"emitter": "B"}}, )"
         R"({"name": "B", "type": "spot", "capacity": 6000000, "lifetime": 1}]})",
         "/emitters/0", "a step may cost 228000000 units"},
        {R"({"nimbrel_effect": 1, "emitters": [)" + emitter + R"("space": "lokal"}]})",
         "/emitters/0/space", "did you mean `local`?"},
        {R"({"nimbrel_effect": 1, "emitters": [)" + emitter + R"("on_hit": {"emitter": "C"}}]})",
         "/emitters/0/on_hit/emitter", "C"},
        {R"({"nimbrel_effect": 1, "emitters": [)" + emitter + R"("on_death": {"count": 1}}]})",
         "/emitters/0/on_death/emitter", "missing required key `emitter`"},
        {R"({"nimbrel_effect": 1, "emitters": [)" + emitter +
             R"("on_death": {"emitter": "A", "retire": true}}]})",
         "/emitters/0/on_death/retire", "unknown key"},
    };
    for (const Case& c : cases) {
        try {
            ReadEffect(c.text, "bad.json");
            ADD_FAILURE() << c.text << ": accepted";
        } catch (const EffectError& error) {
            EXPECT_EQ(c.path, error.Where().path) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

}  // namespace
}  // namespace nimbrel
